#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace tarvio {

// The system's long time, short date and decimal separator. Log records, the
// status bar clock and printed values use these, so tests fix them.
class Formats {
 public:
  virtual ~Formats() = default;
  virtual QString LongTime(const QTime& time) const = 0;
  virtual QString ShortDate(const QDate& date) const = 0;
  virtual QChar DecimalSeparator() const = 0;
};

// The formats of the system locale. The long time format loses its time zone:
// the program's times are local times and Qt's formats add a zone name. A
// short date that is not all numbers (the C locale's "6 Dec 2026", the default
// of many Linux systems) gives way to dd.MM.yyyy: tables and log records are
// compared and sorted by it.
class SystemFormats : public Formats {
 public:
  explicit SystemFormats(const QLocale& locale = QLocale::system());
  QString LongTime(const QTime& time) const override;
  QString ShortDate(const QDate& date) const override;
  QChar DecimalSeparator() const override;

  static QString StripTimeZone(QString format);
  // The format itself when it writes the month and day as numbers, else a
  // numeric one with a four-digit year.
  static QString NumericShortDate(const QString& format);

 private:
  QString timeFormat_;
  QString dateFormat_;
  QChar decimal_;
};

class FixedFormats : public Formats {
 public:
  explicit FixedFormats(QString timeFormat = "HH:mm:ss", QString dateFormat = "dd.MM.yyyy",
                        QChar decimal = '.')
      : timeFormat_(std::move(timeFormat)), dateFormat_(std::move(dateFormat)), decimal_(decimal) {}
  QString LongTime(const QTime& time) const override { return time.toString(timeFormat_); }
  QString ShortDate(const QDate& date) const override { return date.toString(dateFormat_); }
  QChar DecimalSeparator() const override { return decimal_; }

 private:
  QString timeFormat_;
  QString dateFormat_;
  QChar decimal_;
};

}  // namespace tarvio

#include "core/Formats.h"

#include <QLocale>
#include <QRegularExpression>

namespace tarvio {

SystemFormats::SystemFormats(const QLocale& locale) {
  timeFormat_ = StripTimeZone(locale.timeFormat(QLocale::LongFormat));
  dateFormat_ = NumericShortDate(locale.dateFormat(QLocale::ShortFormat));
  const QString dec = locale.decimalPoint();
  decimal_ = dec.isEmpty() ? QChar('.') : dec.front();
}

QString SystemFormats::StripTimeZone(QString format) {
  // Removes every unquoted run of 't' together with the white space before it.
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == 't') {
      while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
      continue;
    }
    out.append(c);
  }
  return out.trimmed();
}

QString SystemFormats::NumericShortDate(const QString& format) {
  // Three or more M or d name the month or the weekday in words.
  bool quoted = false;
  int run = 0;
  QChar last;
  for (const QChar c : format) {
    if (c == '\'') quoted = !quoted;
    run = (!quoted && (c == 'M' || c == 'd') && c == last) ? run + 1 : 1;
    last = quoted ? QChar() : c;
    if (!quoted && (c == 'M' || c == 'd') && run >= 3) return QStringLiteral("dd.MM.yyyy");
  }
  return format;
}

QString SystemFormats::LongTime(const QTime& time) const {
  return time.toString(timeFormat_);
}

QString SystemFormats::ShortDate(const QDate& date) const {
  return date.toString(dateFormat_);
}

QChar SystemFormats::DecimalSeparator() const {
  return decimal_;
}

}  // namespace tarvio

#pragma once

#include <QString>

#include <stdexcept>

namespace tarvio {

// An error of the kind that ends the running handler and is shown to the user
// in a message box by the general error handler (a file that cannot be
// written, a text that is not a number, a failing serial call). Nothing of the
// core throws anything else on purpose.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& Text() const { return text_; }

 private:
  QString text_;
};

// The framework's text for a number that does not convert.
inline Error ConversionError(const QString& text) {
  return Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

}  // namespace tarvio

#pragma once

#include "core/Text.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The meter corpus beside the checkout (TARVIO_CORPUS_DIR, set by the tests
// that read it).
namespace tarvio::test {

inline QString CorpusDir() {
  return QStringLiteral(TARVIO_CORPUS_DIR);
}

// The bytes of a frame file of the corpus (hex text); empty when it cannot
// be read.
inline QByteArray FrameOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseHexArgs({QString::fromLatin1(file.readAll())}).value_or(QByteArray());
}

}  // namespace tarvio::test

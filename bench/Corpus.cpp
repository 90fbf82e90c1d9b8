/*
 * Loads the meter corpus: each .hex file of the test-frames folder, in name order, parsed into one
 * frame; files that fail to open or parse are skipped.
 */
#include "FullDecode.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>

namespace tarvio {

std::vector<QByteArray> LoadCorpus() {
  std::vector<QByteArray> frames;
  const QDir dir(QStringLiteral(TARVIO_CORPUS_DIR) + "/test-frames");
  for (const QString& name : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (auto frame = ParseHexArgs({QString::fromLatin1(file.readAll())})) frames.push_back(*frame);
  }
  return frames;
}

}  // namespace tarvio

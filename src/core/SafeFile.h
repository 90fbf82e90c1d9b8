#pragma once

#include <QByteArray>
#include <QString>

namespace tarvio {

// Writes `bytes` as the new content of the file `path`, replacing any file of
// that name only once the new content is complete (a temporary file renamed
// over it), so a failure never leaves a damaged or shortened file behind. An
// existing target that is not a regular file (a device) is written directly.
// Returns false, with the system's reason in `reason`, when the file cannot
// be created; throws Error when writing fails after it was created.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

}  // namespace tarvio

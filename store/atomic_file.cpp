/*
 * Saves and removes files for KeptText, handing a failure back as one line of text, so that the
 * caller decides whether to report it.
 */
#include "store/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace store {

QString writeAtomically(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("%1: cannot make its folder").arg(path);
    }
    QSaveFile file(path);
    // Nothing reaches `path` before commit(): a failed open or a short write skips it, and
    // QSaveFile's destructor then drops the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    return {};
}

QString stateDirectory() {
    // XDG base directories: a relative XDG_STATE_HOME counts as unset.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir(base).filePath(QStringLiteral("veltarin"));
}

QString removeFile(const QString& path) {
    QFile file(path);
    // A file already missing counts as removed.
    if (!file.exists() || file.remove()) {
        return {};
    }
    return QStringLiteral("%1: %2").arg(path, file.errorString());
}

} // namespace store

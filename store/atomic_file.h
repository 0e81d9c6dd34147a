// A file replaced whole or not at all: what a crash, a kill or a power cut leaves is the last
// whole content, never a mix, and never an empty file.
#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// Writes `bytes` to a file beside `path`, syncs it to disk and renames it over `path`, making the
// folder when missing. An empty string when done, else why not, in one line (the file at `path`
// is then as it was).
QString writeAtomically(const QString& path, const QByteArray& bytes);

// Where a program keeps what it restores at its next start: $XDG_STATE_HOME/veltarin, by default
// ~/.local/state/veltarin.
QString stateDirectory();

// Removes the file at `path`, if any; an empty string when it is gone, else why not.
QString removeFile(const QString& path);

} // namespace store

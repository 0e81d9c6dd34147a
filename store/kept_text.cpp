/*
 * Reads, writes and removes a window's kept text, comparing each new text with m_held so that only
 * a change touches the disk. read() leaves m_held alone, so the caller passes restored text to
 * holds().
 */
#include "store/kept_text.h"

#include "store/atomic_file.h"

#include <QFile>

#include <cstdio>

namespace store {

std::optional<std::string> KeptText::read() const {
    QFile file(m_path);
    if (m_path.isEmpty() || !file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("%1: %2").arg(m_path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

void KeptText::keep(const std::string& text) {
    if (m_path.isEmpty() || text == m_held) {
        return;
    }
    const QString error = text.empty() ? removeFile(m_path)
                                       : writeAtomically(m_path, QByteArray::fromStdString(text));
    if (!error.isEmpty()) {
        if (!m_failing) {
            say(error);
        }
        // m_held stays as it was, so the next keep() with this text tries again, silently while
        // m_failing is set.
        m_failing = true;
        return;
    }
    m_failing = false;
    m_held = text;
}

void KeptText::complain(const QString& why) const {
    say(QStringLiteral("%1: %2").arg(m_path, why));
}

void KeptText::say(const QString& line) const {
    std::fprintf(stderr, "%s: %s\n", qPrintable(m_program), qPrintable(line));
}

} // namespace store

// The one text a window keeps across its runs in a file of its own (its game in progress): read
// at the start, written whole (atomic_file.h) after each change that alters it, removed when
// there is nothing left to keep. It never stops a game: a file that cannot be read or written
// costs a line on standard error, "PROGRAM: why", and a save that keeps failing says so once,
// not after every shot, until one succeeds.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <utility>

namespace store {

class KeptText {
public:
    // `program` begins each line on standard error.
    explicit KeptText(QString program) : m_program(std::move(program)) {}

    // The file; empty, as until this is called: nothing is read or kept.
    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }

    // The file's text; nothing without a path or a file, or (with a line on standard error) when
    // it cannot be read.
    std::optional<std::string> read() const;
    // The file holds `text`, as read for a restored game: it is not written again until it
    // changes.
    void holds(std::string text) { m_held = std::move(text); }
    // What the file is to hold now: written when it differs from what the file holds, the file
    // removed when `text` is empty.
    void keep(const std::string& text);
    // A line on standard error about the file: "PROGRAM: PATH: why".
    void complain(const QString& why) const;

private:
    void say(const QString& line) const;

    QString m_program;
    QString m_path;
    std::string m_held;     // what the file holds, as far as this knows
    bool m_failing = false; // the last write failed, and said so
};

} // namespace store

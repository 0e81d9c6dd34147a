// What the tests of both windows' game keeping share: a game file read and written, a path that
// cannot be written, and one saved game two shots each way in, with both boards' paint.
#pragma once

#include "tests/support/fleets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

namespace testing {

// A file's bytes; empty when it cannot be read.
inline QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` to `path`, its folder made first.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A path in `dir` whose folder is a file, so that a game file there can be neither read nor
// written.
inline QString unwritablePath(const QTemporaryDir& dir, const QString& name) {
    writeFile(dir.filePath(QStringLiteral("blocker")), "x");
    return dir.filePath(QStringLiteral("blocker/") + name);
}

// Whose game a file keeps: the client window's, or the host window's (the server's side).
enum class KeptSide : std::uint8_t { Client, Host };

// A game two shots each way in, as the window of `side` writes it before its own lines, `tail`:
// its fleet is ClassicBoard, the other's OtherBoard; it sank the single at (10, 1) and missed
// (2, 2), the other side hit its (1, 1) and missed (5, 2). The client fired first, so each side
// lists the shots in the order they came.
inline QByteArray twoShotsGame(KeptSide side, const QByteArray& tail) {
    const QByteArray ours = "ours 10 1\n"
                            "ours 2 2\n";
    const QByteArray theirs = "theirs 5220312c2031\n"  // R 1, 1
                              "theirs 4e20352c2032\n"; // N 5, 2
    const QByteArray fleet(ClassicBoard.data(), qsizetype(ClassicBoard.size()));
    const QByteArray board(OtherBoard.data(), qsizetype(OtherBoard.size()));
    const QByteArray boards = "fleet " + fleet + "\nboard " + board.toHex() + '\n';
    return side == KeptSide::Client ? "veltarin client game 1\n" + boards + ours + theirs + tail
                                    : "veltarin server game 1\n" + boards + theirs + ours + tail;
}

// The paint of the window's own board in that game, and of the other side's.
inline const QByteArray OwnBoardAfterTwoShots = "xsss.sss.."
                                                "....o....."
                                                "sss.ss.ss."
                                                ".........."
                                                "ss.s.s.s.s"
                                                ".........."
                                                ".........."
                                                ".........."
                                                ".........."
                                                "..........";
inline const QByteArray OtherBoardAfterTwoShots = ".........x"
                                                  ".o........"
                                                  ".........."
                                                  ".........."
                                                  ".........."
                                                  ".........."
                                                  ".........."
                                                  ".........."
                                                  ".........."
                                                  "..........";

} // namespace testing

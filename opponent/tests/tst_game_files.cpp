// The opponent's games on disk, real files in a temporary folder: a game saved comes back whole
// with its client's address; what is not a whole game of ours costs one line and is left alone; a
// write cut off by a kill leaves nothing behind; at most the newest games are read back; a game
// that ends or was flooded leaves no file, and an unchanged one is not written again.
#include "opponent/game_files.h"
#include "opponent/session.h"
#include "tests/support/fleets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

using opponent::GameFiles;
using opponent::Session;

namespace {

const std::string ClassicBoard(testing::ClassicBoard);

// A game of level `level` after its opening, the client's shot and our answer to it.
std::unique_ptr<Session> midGame(std::uint64_t seed, int level = 2) {
    auto session = std::make_unique<Session>(seed, ai::forLevel(level), level);
    session->open();
    session->receive(ClassicBoard);
    session->receive("N 10, 10");
    while (session->pending() == opponent::Wake::Think) {
        session->wake();
    }
    session->receive("R 1, 1");
    return session;
}

QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestGameFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() {
        for (const QString& name : entriesOf(m_dir.path())) {
            QFileInfo info(m_dir.filePath(name));
            if (info.isDir() && !info.isSymLink()) {
                QDir(info.filePath()).removeRecursively();
            } else {
                QFile::remove(info.filePath());
            }
        }
    }

    // A game saved by one run is read back by the next, as it stood: counts, level, fleet and
    // the client's address, under its number; new games take numbers past it.
    void savedGameComesBack_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("IPv4") << "127.0.0.7";
        QTest::newRow("IPv6") << "::1";
    }
    void savedGameComesBack() {
        QFETCH(QString, address);
        std::unique_ptr<Session> game = midGame(8, 3);
        {
            GameFiles files(m_dir.filePath("opponent"));
            game->setNumber(5);
            files.save(*game, *net::IpAddress::parse(address));
        }
        QCOMPARE(entriesOf(m_dir.filePath("opponent")), QStringList{"5.game"});

        GameFiles files(m_dir.filePath("opponent"));
        QSignalSpy warned(&files, &GameFiles::warned);
        std::vector<GameFiles::Restored> back = files.load(64, ai::forLevel);
        QCOMPARE(warned.size(), 0);
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(back[0].address.toString(), address);
        const Session& restored = *back[0].game;
        QCOMPARE(restored.number(), std::uint64_t(5));
        QCOMPARE(restored.level(), 3);
        QCOMPARE(restored.fleet(), game->fleet());
        QCOMPARE(restored.game().shotsFired(), game->game().shotsFired());
        QCOMPARE(restored.game().playerShots(), 2);
        QCOMPARE(restored.game().fleetCellsHit(), game->game().fleetCellsHit());
        QVERIFY(!restored.game().playerConnected());
        QCOMPARE(files.nextNumber(), std::uint64_t(6));
    }

    // Whatever in the folder is not a whole game of ours costs one line naming it, and is left
    // as it is; the game beside it comes back all the same.
    void strangersCostALine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a name of another program's") << "notes.txt"
                                                     << "game";
        QTest::newRow("a number with a leading zero") << "02.game"
                                                      << "game";
        QTest::newRow("no game in it") << "2.game"
                                       << "junk";
        QTest::newRow("empty") << "2.game"
                               << "empty";
        QTest::newRow("larger than any game") << "2.game"
                                              << "large";
        QTest::newRow("no address") << "2.game"
                                    << "no address";
        QTest::newRow("an address that is none") << "2.game"
                                                 << "bad address";
        QTest::newRow("a link to a game") << "2.game"
                                          << "link";
        QTest::newRow("a folder") << "2.game"
                                  << "folder";
    }
    void strangersCostALine() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString directory = m_dir.filePath("opponent");
        {
            GameFiles files(directory);
            std::unique_ptr<Session> game = midGame(3);
            game->setNumber(1);
            files.save(*game, net::IpAddress::loopbackV4());
        }
        const QString path = QDir(directory).filePath(name);
        const QByteArray game = contentOf(QDir(directory).filePath("1.game"));
        QByteArray withoutAddress = game;
        withoutAddress.replace("address 127.0.0.1\n", "");
        if (kind == "game") {
            QVERIFY(writeFile(path, game));
        } else if (kind == "junk") {
            QVERIFY(writeFile(path, "veltarin server game 1\nfleet 0101\n"));
        } else if (kind == "empty") {
            QVERIFY(writeFile(path, ""));
        } else if (kind == "large") {
            QVERIFY(writeFile(path, game + "note " + QByteArray(int(GameFiles::MaxFileBytes), 'x') +
                                        '\n'));
        } else if (kind == "no address") {
            QVERIFY(writeFile(path, withoutAddress));
        } else if (kind == "bad address") {
            QVERIFY(writeFile(path, withoutAddress + "address 300.1.1.1\n"));
        } else if (kind == "link") {
            QVERIFY(writeFile(m_dir.filePath("elsewhere.game"), game));
            QVERIFY(QFile::link(m_dir.filePath("elsewhere.game"), path));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        }

        GameFiles files(directory);
        QSignalSpy warned(&files, &GameFiles::warned);
        const std::vector<GameFiles::Restored> back = files.load(64, ai::forLevel);
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(back[0].game->number(), std::uint64_t(1));
        QCOMPARE(warned.size(), 1);
        const QString line = warned.at(0).at(0).toString();
        QVERIFY2(line.contains(path) && !line.contains('\n'), qPrintable(line));
        QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        // Its number is never given to a new game.
        if (name == "2.game") {
            QCOMPARE(files.nextNumber(), std::uint64_t(3));
        }
    }

    // A write cut off by a kill leaves the new content beside the file, under a name of its
    // own: the game as it stood before comes back, and the leftover goes without a word.
    void cutOffWriteLeavesNothing() {
        const QString directory = m_dir.filePath("opponent");
        std::unique_ptr<Session> game = midGame(4);
        game->setNumber(1);
        GameFiles(directory).save(*game, net::IpAddress::loopbackV4());
        QVERIFY(writeFile(QDir(directory).filePath("1.game.Xy12Ab"), "veltarin server ga"));

        GameFiles files(directory);
        QSignalSpy warned(&files, &GameFiles::warned);
        QCOMPARE(files.load(64, ai::forLevel).size(), std::size_t(1));
        QCOMPARE(warned.size(), 0);
        QCOMPARE(entriesOf(directory), QStringList{"1.game"});
    }

    // Beyond the bound, the games changed longest ago go, whatever their numbers, and their files
    // with them; the rest come back oldest first, as the kept games take them.
    void onlyTheNewestComeBack() {
        const QString directory = m_dir.filePath("opponent");
        GameFiles writer(directory);
        const QDateTime now = QDateTime::currentDateTime();
        for (int number = 1; number <= 5; ++number) {
            std::unique_ptr<Session> game = midGame(std::uint64_t(number));
            game->setNumber(std::uint64_t(number));
            writer.save(*game, net::IpAddress::loopbackV4());
            // Game 1 changed last, game 5 first.
            QFile file(writer.pathOf(std::uint64_t(number)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-60 * number), QFileDevice::FileModificationTime));
        }
        GameFiles files(directory);
        QSignalSpy warned(&files, &GameFiles::warned);
        const std::vector<GameFiles::Restored> back = files.load(3, ai::forLevel);
        QCOMPARE(back.size(), std::size_t(3));
        QCOMPARE(back[0].game->number(), std::uint64_t(3));
        QCOMPARE(back[1].game->number(), std::uint64_t(2));
        QCOMPARE(back[2].game->number(), std::uint64_t(1));
        QCOMPARE(entriesOf(directory), (QStringList{"1.game", "2.game", "3.game"}));
        QCOMPARE(warned.size(), 1);
    }

    // A file goes with its game: at the end, after a flood that leaves nothing to save, and for
    // every game but those still played or kept.
    void filesGoWithTheirGames() {
        const QString directory = m_dir.filePath("opponent");
        GameFiles files(directory);
        std::vector<std::unique_ptr<Session>> games;
        for (int number = 1; number <= 4; ++number) {
            games.push_back(midGame(std::uint64_t(number)));
            games.back()->setNumber(std::uint64_t(number));
            files.save(*games.back(), net::IpAddress::loopbackV4());
        }
        QCOMPARE(entriesOf(directory).size(), 4);

        // Game 1 ends: the client hits every cell of our fleet.
        for (const game::Cell& cell : testing::cellsOf(protocol::BoardMessage(games[0]->fleet()))) {
            games[0]->receive(protocol::ShotMessage('R', cell.X, cell.Y));
        }
        QCOMPARE(games[0]->result(), opponent::Result::Lost);
        files.save(*games[0], net::IpAddress::loopbackV4());
        // Game 2's client floods it with reports.
        for (int i = 0; i < 2000; ++i) {
            games[1]->receive("N 10, 10");
        }
        files.save(*games[1], net::IpAddress::loopbackV4());
        QCOMPARE(entriesOf(directory), (QStringList{"3.game", "4.game"}));

        files.keepOnly({4});
        QCOMPARE(entriesOf(directory), QStringList{"4.game"});
    }

    // A game whose text has not changed is not written again (a flood past the log's limit, a
    // "Ready", a close): the file removed behind its back stays gone until the game changes.
    void unchangedGameNotWrittenAgain() {
        const QString directory = m_dir.filePath("opponent");
        GameFiles files(directory);
        std::unique_ptr<Session> game = midGame(6);
        game->setNumber(1);
        files.save(*game, net::IpAddress::loopbackV4());
        QVERIFY(QFile::remove(files.pathOf(1)));
        game->close();
        game->open();
        files.save(*game, net::IpAddress::loopbackV4());
        QVERIFY(!QFileInfo::exists(files.pathOf(1)));
        game->receive(ClassicBoard);
        game->receive("N 9, 9");
        files.save(*game, net::IpAddress::loopbackV4());
        QVERIFY(QFileInfo::exists(files.pathOf(1)));
    }

    // A folder that cannot be written: one line, not one a shot; the games play on.
    void unwritableFolderSaysOnce() {
        const QString blocker = m_dir.filePath("blocker");
        QVERIFY(writeFile(blocker, "a file where the folder should be"));
        GameFiles files(blocker + "/opponent");
        QSignalSpy warned(&files, &GameFiles::warned);
        std::unique_ptr<Session> game = midGame(7);
        game->setNumber(1);
        for (const char* report : {"N 9, 9", "N 9, 8", "N 9, 7"}) {
            game->receive(report);
            files.save(*game, net::IpAddress::loopbackV4());
        }
        QCOMPARE(warned.size(), 1);
        QVERIFY(warned.at(0).at(0).toString().contains(blocker));
        QCOMPARE(files.load(64, ai::forLevel).size(), std::size_t(0));
    }

    // An empty folder name keeps nothing, and a folder not made yet holds nothing to read.
    void nothingKept() {
        GameFiles none{QString()};
        QVERIFY(!none.keeps());
        std::unique_ptr<Session> game = midGame(9);
        none.save(*game, net::IpAddress::loopbackV4());
        QCOMPARE(none.load(64, ai::forLevel).size(), std::size_t(0));
        GameFiles fresh(m_dir.filePath("not yet"));
        QSignalSpy warned(&fresh, &GameFiles::warned);
        QCOMPARE(fresh.load(64, ai::forLevel).size(), std::size_t(0));
        QCOMPARE(warned.size(), 0);
        QCOMPARE(entriesOf(m_dir.path()), QStringList());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestGameFiles)
#include "tst_game_files.moc"

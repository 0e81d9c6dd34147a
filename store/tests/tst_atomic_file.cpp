// A file replaced atomically: a writer killed at any instant leaves the last whole content, and
// a file that cannot be written keeps what it held and says why.
#include "store/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether `bytes` is one whole content of atomic_writer: one letter, 256 KiB and whole pages.
bool whole(const QByteArray& bytes) {
    if (bytes.size() < 256 * 1024 || (bytes.size() - 256 * 1024) % 4096 != 0) {
        return false;
    }
    return bytes.count(bytes.front()) == bytes.size();
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    // The writer killed (SIGKILL) at twenty random instants of its saving: each time the file
    // holds one whole content.
    void killedWriterLeavesAWholeFile() {
        const QString path = m_dir.filePath("state/game");
        for (int kill = 0; kill < 20; ++kill) {
            QProcess writer;
            writer.start(VELTARIN_ATOMIC_WRITER_PATH, {path});
            QVERIFY(writer.waitForReadyRead(30'000));
            QCOMPARE(writer.readAllStandardOutput(), QByteArray("ready\n"));
            QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(1, 40)));
            writer.kill();
            QVERIFY(writer.waitForFinished(30'000));
            const QByteArray bytes = contentOf(path);
            QVERIFY2(whole(bytes), qPrintable(QString("after kill %1: %2 bytes starting with %3")
                                                  .arg(kill)
                                                  .arg(bytes.size())
                                                  .arg(QString::fromLatin1(bytes.left(1)))));
        }
    }

    // The folder is made; a second write replaces the first whole.
    void writesReplaceWhole() {
        const QString path = m_dir.filePath("a/b/c.game");
        QCOMPARE(store::writeAtomically(path, "first, a longer content"), QString());
        QCOMPARE(store::writeAtomically(path, "second"), QString());
        QCOMPARE(contentOf(path), QByteArray("second"));
        QCOMPARE(store::removeFile(path), QString());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(store::removeFile(path), QString()); // gone already: nothing to say
    }

    // A path whose folder is a file: the reason, naming the path, and nothing changed.
    void unwritablePathSaysWhy() {
        const QString blocker = m_dir.filePath("blocker");
        QCOMPARE(store::writeAtomically(blocker, "kept"), QString());
        const QString path = blocker + "/game";
        const QString error = store::writeAtomically(path, "lost");
        QVERIFY2(error.contains(path) && !error.contains('\n'), qPrintable(error));
        QCOMPARE(contentOf(blocker), QByteArray("kept"));
    }

    // The state folder follows XDG_STATE_HOME when it is absolute, else ~/.local/state.
    void stateDirectoryFollowsTheStateHome_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        QTest::addRow("set") << QByteArray("/tmp/somewhere") << "/tmp/somewhere/veltarin";
        QTest::addRow("unset") << QByteArray() << QDir::homePath() + "/.local/state/veltarin";
        QTest::addRow("relative: ignored")
            << QByteArray("here") << QDir::homePath() + "/.local/state/veltarin";
    }
    void stateDirectoryFollowsTheStateHome() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateHome);
        const QString directory = store::stateDirectory();
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(directory, expected);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"

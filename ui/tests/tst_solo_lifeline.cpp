// The computer opponent never outlives the windows that started it: the window for playing the
// computer, in a process of its own (solo_window), starts the real opponent and client programs;
// killed however, the opponent goes on while either window lives, and ends with the last of them,
// leaving its port free.
#include "tests/support/loopback.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int LongWaitMs = 30'000;
// How soon the opponent ends after the last window: the game's promise.
constexpr int EndMs = 2000;

// Whether the process is gone: no longer in the table, or a zombie its new parent has not reaped.
bool gone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 || line.mid(name + 2, 1) == "Z";
}

// Whether something listens on the loopback port: a listener of our own cannot take it then.
bool served(quint16 port) {
    QTcpServer probe;
    return !probe.listen(QHostAddress::LocalHost, port);
}

} // namespace

class TestSoloLifeline : public QObject {
    Q_OBJECT

private slots:
    // The window and the client are killed in turn or together (SIGKILL, as a crash or the end of
    // a session does it): while the client lives its game goes on; once both are gone, so is the
    // opponent, within two seconds, and nothing serves the port.
    void opponentEndsWithTheLastWindow_data() {
        QTest::addColumn<bool>("windowFirst"); // the window dies while the client goes on
        QTest::addColumn<int>("clientSignal");
        QTest::addRow("window, then client killed") << true << int(SIGKILL);
        QTest::addRow("window killed, then client closed") << true << int(SIGTERM);
        QTest::addRow("both killed at once") << false << int(SIGKILL);
    }
    void opponentEndsWithTheLastWindow() {
        QFETCH(bool, windowFirst);
        QFETCH(int, clientSignal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
            environment.insert(name, dir.filePath(name));
        }

        QProcess window;
        window.setProcessEnvironment(environment);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const quint16 port = testing::freePort();
        window.start(VELTARIN_SOLO_WINDOW_PATH, {QString::number(port), dir.filePath("solo.ini")});
        QVERIFY(window.waitForStarted(LongWaitMs));
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += window.readAllStandardOutput();
                return said.count('\n') >= 2 || window.state() == QProcess::NotRunning;
            },
            LongWaitMs));
        const QList<QByteArray> lines = said.split('\n');
        QVERIFY2(lines.size() >= 2 && lines[0].startsWith("opponent ") &&
                     lines[1].startsWith("client "),
                 said.constData());
        const qint64 opponent = lines[0].mid(9).toLongLong();
        const qint64 client = lines[1].mid(7).toLongLong();
        const auto cleanUp = qScopeGuard([&] {
            for (qint64 pid : {client, opponent}) {
                if (!gone(pid)) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                }
            }
        });
        QVERIFY(served(port));

        if (windowFirst) {
            window.kill();
            QVERIFY(window.waitForFinished(LongWaitMs));
            // The client's game goes on against the opponent.
            QTest::qWait(300);
            QVERIFY(!gone(opponent));
            QVERIFY(served(port));
            QVERIFY(::kill(static_cast<pid_t>(client), clientSignal) == 0);
        } else {
            QVERIFY(::kill(static_cast<pid_t>(client), clientSignal) == 0);
            window.kill();
            QVERIFY(window.waitForFinished(LongWaitMs));
        }
        QVERIFY(QTest::qWaitFor([&] { return gone(client); }, LongWaitMs));
        QVERIFY2(QTest::qWaitFor([&] { return gone(opponent); }, EndMs),
                 "the opponent outlived its windows");
        QVERIFY(!served(port));
    }
};

QTEST_MAIN(TestSoloLifeline)
#include "tst_solo_lifeline.moc"

// The computer opponent never outlives the windows that started it: the window for playing the
// computer, in a process of its own (solo_window), starts the real opponent and client programs;
// killed however, the opponent goes on while either window lives, and ends with the last of them,
// leaving its port free.
#include "tests/support/loopback.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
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

// The window in its own process, with XDG folders of its own, once it has started the opponent
// and the client; the pids are 0 when it did not get so far.
struct Started {
    std::unique_ptr<QProcess> window;
    quint16 port = 0;
    qint64 opponent = 0;
    qint64 client = 0;
    QByteArray said;
    // Kills what is left when the test ends however.
    ~Started() {
        for (const qint64 pid : {client, opponent}) {
            if (pid != 0 && !gone(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        }
    }
};

void startWindow(Started& s, const QTemporaryDir& dir, const QProcessEnvironment& display) {
    QProcessEnvironment environment = display;
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        environment.insert(name, dir.filePath(name));
    }
    s.window = std::make_unique<QProcess>();
    s.window->setProcessEnvironment(environment);
    s.window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.port = testing::freePort();
    s.window->start(VELTARIN_SOLO_WINDOW_PATH, {QString::number(s.port), dir.filePath("solo.ini")});
    if (!s.window->waitForStarted(LongWaitMs)) {
        return;
    }
    // The pids stay 0 when it does not get so far; the caller says so.
    [[maybe_unused]] const bool settled = QTest::qWaitFor(
        [&] {
            s.said += s.window->readAllStandardOutput();
            return s.said.count('\n') >= 2 || s.window->state() == QProcess::NotRunning;
        },
        LongWaitMs);
    const QList<QByteArray> lines = s.said.split('\n');
    if (lines.size() >= 2 && lines[0].startsWith("opponent ") && lines[1].startsWith("client ")) {
        s.opponent = lines[0].mid(9).toLongLong();
        s.client = lines[1].mid(7).toLongLong();
    }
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
        Started started;
        startWindow(started, dir, QProcessEnvironment::systemEnvironment());
        QVERIFY2(started.opponent != 0, started.said.constData());
        QProcess& window = *started.window;
        const quint16 port = started.port;
        const qint64 opponent = started.opponent;
        const qint64 client = started.client;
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

    // The display goes, as at logout: both windows lose their X server and end, and the opponent
    // with them.
    void opponentEndsWhenTheDisplayGoes() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            QSKIP("Xvfb is not installed");
        }
        QProcess display;
        display.start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        QVERIFY(display.waitForStarted(LongWaitMs));
        QByteArray number;
        QVERIFY(QTest::qWaitFor(
            [&] {
                number += display.readAllStandardOutput();
                return number.contains('\n') || display.state() == QProcess::NotRunning;
            },
            LongWaitMs));
        bool isNumber = false;
        number.trimmed().toInt(&isNumber);
        QVERIFY2(isNumber, number.constData());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
        environment.insert("QT_QPA_PLATFORM", "xcb");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Started started;
        startWindow(started, dir, environment);
        if (started.opponent == 0) {
            display.kill();
            display.waitForFinished();
            QFAIL(started.said.constData());
        }
        QVERIFY(served(started.port));
        display.terminate(); // the session ends
        QVERIFY(display.waitForFinished(LongWaitMs));
        QVERIFY(started.window->waitForFinished(LongWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return gone(started.client); }, LongWaitMs));
        QVERIFY2(QTest::qWaitFor([&] { return gone(started.opponent); }, EndMs),
                 "the opponent outlived its windows");
        QVERIFY(!served(started.port));
    }
};

QTEST_MAIN(TestSoloLifeline)
#include "tst_solo_lifeline.moc"

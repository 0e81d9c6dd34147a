// The command lines of the four programs: --help and --version answered on standard output with
// status 0 and no display, before any window or socket; a mistake named on standard error with
// status 1; and the window programs' own options and Qt's still reach the windows.
#include "ui/command_line.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int status = -1; // -1: crashed, or still running after the wait (it opened a window)
    QString out;
    QString err;
    QString calls; // the traced socket calls, one a line
};

const QString Strace = QStandardPaths::findExecutable(QStringLiteral("strace"));

// Runs `program` as from a shell with no desktop: no display, no Qt platform chosen. Traced by
// strace, so that a socket bound or listened on shows.
Run runWithoutDisplay(const QString& program, const QStringList& arguments,
                      const QString& traceFile) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // LeakSanitizer cannot run under a tracer; the sanitizer build's other checks still do.
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(Strace,
                  QStringList{"-f", "-qq", "-e", "trace=bind,listen", "-o", traceFile, program} +
                      arguments);
    Run run;
    if (!process.waitForFinished(20'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    }
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    QFile trace(traceFile);
    if (trace.open(QIODevice::ReadOnly)) {
        run.calls = QString::fromLocal8Bit(trace.readAll());
    }
    return run;
}

const QString Client = QStringLiteral(VELTARIN_CLIENT_PATH);
const QString Server = QStringLiteral(VELTARIN_SERVER_PATH);
const QString Solo = QStringLiteral(VELTARIN_SOLO_PATH);
const QString Opponent = QStringLiteral(VELTARIN_OPPONENT_PATH);

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (Strace.isEmpty()) {
            QSKIP("strace is not installed; it shows whether a program bound a socket");
        }
        QProcess probe;
        probe.start(Strace, {"-qq", "-o", "/dev/null", "true"});
        if (!probe.waitForFinished(10'000) || probe.exitCode() != 0) {
            QSKIP("strace cannot trace here (ptrace refused)");
        }
        QVERIFY(m_dir.isValid());
    }

    void answersWithoutDisplay_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("help"); // else the version
        const QList<std::pair<QString, QString>> programs{{Client, "veltarin-client"},
                                                          {Server, "veltarin-server"},
                                                          {Solo, "veltarin-solo"},
                                                          {Opponent, "veltarin-opponent"}};
        for (const auto& [path, name] : programs) {
            const QByteArray row = name.toLatin1();
            QTest::newRow(row + " --help") << path << QStringList{"--help"} << name << true;
            QTest::newRow(row + " -h") << path << QStringList{"-h"} << name << true;
            QTest::newRow(row + " --version") << path << QStringList{"--version"} << name << false;
        }
        // Qt's own options go on being taken, with the program's answer the same.
        for (const auto& [path, name] : {programs[0], programs[1], programs[2]}) {
            const QByteArray row = name.toLatin1();
            QTest::newRow(row + " -platform offscreen --help")
                << path << QStringList{"-platform", "offscreen", "--help"} << name << true;
            QTest::newRow(row + " -style=fusion --version")
                << path << QStringList{"-style=fusion", "--version"} << name << false;
        }
        QTest::newRow("client with an address, --help")
            << Client << QStringList{"10.0.0.2", "--help"} << "veltarin-client" << true;
    }

    // The answer on standard output, status 0, nothing on standard error, and no socket bound:
    // the host listens on nothing.
    void answersWithoutDisplay() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        QFETCH(bool, help);
        const Run run = runWithoutDisplay(program, arguments, m_dir.filePath("trace"));
        QVERIFY2(run.status != -1, "it did not end by itself, or crashed");
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        if (help) {
            const QString usage = run.out.section('\n', 0, 0);
            QVERIFY2(usage.startsWith("Usage: ") && usage.contains(name), qPrintable(run.out));
            QVERIFY2(run.out.contains("--help") && run.out.contains("--version"),
                     qPrintable(run.out));
        } else {
            QCOMPARE(run.out, name + " " VELTARIN_VERSION "\n");
        }
        QVERIFY2(!run.calls.contains("bind(") && !run.calls.contains("listen("),
                 qPrintable(run.calls));
    }

    void refusesMistakes_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // the start of its line on standard error
        QTest::newRow("client, unknown option")
            << Client << QStringList{"--bogus"} << "veltarin-client: Unknown option 'bogus'";
        QTest::newRow("client, two addresses") << Client << QStringList{"10.0.0.2", "10.0.0.3"}
                                               << "veltarin-client: one address at most";
        QTest::newRow("client, level 5")
            << Client << QStringList{"--level", "5"} << "veltarin-client: --level takes 1 to 4";
        QTest::newRow("client, level without its value")
            << Client << QStringList{"--level"} << "veltarin-client: Missing value after";
        QTest::newRow("server, unknown option")
            << Server << QStringList{"--port", "1001"} << "veltarin-server: Unknown option 'port'";
        QTest::newRow("server, an argument")
            << Server << QStringList{"10.0.0.2"} << "veltarin-server: unexpected argument";
        QTest::newRow("solo, unknown option")
            << Solo << QStringList{"-x"} << "veltarin-solo: Unknown option 'x'";
        QTest::newRow("solo, an argument")
            << Solo << QStringList{"4"} << "veltarin-solo: unexpected argument";
        QTest::newRow("opponent, unknown option")
            << Opponent << QStringList{"--bogus"} << "veltarin-opponent: Unknown option 'bogus'";
    }

    // A short line on standard error, nothing on standard output, status 1, and no window: it
    // ends by itself without a display.
    void refusesMistakes() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Run run = runWithoutDisplay(program, arguments, m_dir.filePath("trace"));
        QVERIFY2(run.status != -1, "it did not end by itself, or crashed");
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(!run.calls.contains("bind(") && !run.calls.contains("listen("),
                 qPrintable(run.calls));
    }

    void clientOptions_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("level"); // 0: none given
        QTest::newRow("nothing") << QStringList{} << "" << 0;
        QTest::newRow("an address") << QStringList{"10.0.0.2"} << "10.0.0.2" << 0;
        QTest::newRow("as playing alone starts it")
            << QStringList{"--level", "3", "127.0.0.1"} << "127.0.0.1" << 3;
        QTest::newRow("level after the address")
            << QStringList{"127.0.0.1", "--level=1"} << "127.0.0.1" << 1;
        QTest::newRow("among Qt's options")
            << QStringList{"-platform", "xcb", "-display", ":1", "host.local", "-reverse"}
            << "host.local" << 0;
    }

    // What the window is given, read before the application exists.
    void clientOptions() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, address);
        QFETCH(int, level);
        const ui::ClientCommandLine command =
            ui::clientCommandLine(QStringList{"veltarin-client"} + arguments);
        QCOMPARE(command.exit, std::nullopt);
        QCOMPARE(command.address, address);
        QCOMPARE(command.level.value_or(0), level);
    }

    void soloOptions() {
        const ui::SoloCommandLine named = ui::soloCommandLine(
            {"veltarin-solo", "--client", "/opt/a", "-platform", "offscreen", "--opponent=/opt/b"});
        QCOMPARE(named.exit, std::nullopt);
        QCOMPARE(named.client, "/opt/a");
        QCOMPARE(named.opponent, "/opt/b");
        // Empty: the window takes the programs installed beside it.
        const ui::SoloCommandLine plain = ui::soloCommandLine({"veltarin-solo"});
        QCOMPARE(plain.exit, std::nullopt);
        QVERIFY(plain.client.isEmpty() && plain.opponent.isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"

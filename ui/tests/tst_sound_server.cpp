// The sounds on a real PulseAudio server of the test's own with a null sink: a hit fired in the
// client window is heard on the sink's monitor, and after M nothing is, nor with the desktop's
// event sounds switched off in a real GSettings. And the client program without a sound server,
// or with that switch off: silent, and with --verbose one line says why.
#include "tests/support/sound_server.h"
#include "tests/support/window_and_server.h"
#include "ui/event_sounds.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Timeout = 5000;
// Longer than any of the sounds, with the null sink's own delay.
constexpr int HearingMs = 1500;
// A sample this loud is a sound; silence on a null sink is exactly 0.
constexpr int Audible = 1000;

// Sets GNOME's switch for event sounds with the real gsettings tool and the installed schema, in
// a keyfile of the test's own under its XDG_CONFIG_HOME (GSETTINGS_BACKEND=keyfile, which the
// window's player inherits); why it could not, or nothing.
QString setDesktopEventSounds(bool on) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty()) {
        return QStringLiteral("gsettings is not installed");
    }
    qputenv("GSETTINGS_BACKEND", "keyfile");
    QProcess set;
    set.start(tool, {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.sound"),
                     QStringLiteral("event-sounds"),
                     on ? QStringLiteral("true") : QStringLiteral("false")});
    if (!set.waitForFinished(Timeout) || set.exitStatus() != QProcess::NormalExit ||
        set.exitCode() != 0) {
        return QStringLiteral("gsettings cannot set org.gnome.desktop.sound event-sounds: ") +
               QString::fromLocal8Bit(set.readAllStandardError()).trimmed();
    }
    return {};
}

QByteArray loudness(const testing::SoundServer::Heard& heard) {
    return QStringLiteral("loudest sample %1 of %2").arg(heard.peak).arg(heard.samples).toUtf8();
}

} // namespace

class TestSoundServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hitHeardThenSilenceAfterM();
    void desktopSwitchDecides_data();
    void desktopSwitchDecides();
    void verboseSaysOnceWhyItIsSilent_data();
    void verboseSaysOnceWhyItIsSilent();

private:
    // The client window against a loopback server, its sound on and played by the build's player
    // on the test's server, the game opened: its sounds, or none when a step failed.
    ui::EventSounds* openGameWithSound();
    // What the sink played from just before `cell` is fired at until its sound is over; no
    // samples when the recorder could not start.
    testing::SoundServer::Heard heardFiring(game::Cell cell);

    testing::SoundServer server;
    bool serverUp = false;
    testing::WindowAndServer game;
    QTemporaryDir scratch;
};

void TestSoundServer::initTestCase() {
    QVERIFY(scratch.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    serverUp = server.start();
    if (serverUp) {
        // For the player the window starts, as a desktop session has it.
        qputenv("PULSE_SERVER", server.server().toUtf8());
    }
}

void TestSoundServer::cleanup() {
    game.close();
    qunsetenv("GSETTINGS_BACKEND");
    QFile::remove(scratch.filePath(QStringLiteral("config/glib-2.0/settings/keyfile")));
}

ui::EventSounds* TestSoundServer::openGameWithSound() {
    ui::setSoundSetting(true);
    if (!game.open()) {
        return nullptr;
    }
    auto* sounds = game.form->findChild<ui::EventSounds*>();
    if (sounds == nullptr) {
        return nullptr;
    }
    sounds->useFiles({QStringLiteral(VELTARIN_SOUND_PLAYER), QStringLiteral(VELTARIN_SOUNDS_DIR)});
    if (!QTest::qWaitFor([&] { return sounds->isReady(); }, Timeout)) {
        return nullptr;
    }
    return game.openGame() != nullptr ? sounds : nullptr;
}

testing::SoundServer::Heard TestSoundServer::heardFiring(game::Cell cell) {
    if (!server.startRecording()) {
        return {};
    }
    game.fire(cell);
    QTest::qWait(HearingMs);
    return server.stopRecording();
}

void TestSoundServer::hitHeardThenSilenceAfterM() {
    if (!serverUp) {
        QSKIP(qPrintable("no PulseAudio server: " + server.why()));
    }
    ui::EventSounds* sounds = openGameWithSound();
    QVERIFY(sounds);
    // The first cell of the opponent's four.
    const testing::SoundServer::Heard hit = heardFiring({1, 1});
    QVERIFY2(hit.peak >= Audible, loudness(hit));

    QTest::keyClick(game.form.get(), Qt::Key_M);
    QVERIFY(!sounds->isOn());
    const testing::SoundServer::Heard muted = heardFiring({2, 1}); // another hit, muted
    QVERIFY(muted.samples > 0);
    QVERIFY2(muted.peak < Audible, loudness(muted));
}

// The desktop's own switch for event sounds, read in a real GSettings: off, a hit is silence;
// on, through the same keyfile, it is heard.
void TestSoundServer::desktopSwitchDecides_data() {
    QTest::addColumn<bool>("eventSounds");
    QTest::newRow("switched on: heard") << true;
    QTest::newRow("switched off: silence") << false;
}

void TestSoundServer::desktopSwitchDecides() {
    QFETCH(bool, eventSounds);
    if (!serverUp) {
        QSKIP(qPrintable("no PulseAudio server: " + server.why()));
    }
    if (const QString why = setDesktopEventSounds(eventSounds); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    QVERIFY(openGameWithSound());
    const testing::SoundServer::Heard hit = heardFiring({1, 1});
    QVERIFY(hit.samples > 0);
    QVERIFY2((hit.peak >= Audible) == eventSounds, loudness(hit));
}

// The real client program, left a while after it shows. Without a sound server it prints one
// line with --verbose and nothing without it; with a server it prints nothing.
void TestSoundServer::verboseSaysOnceWhyItIsSilent_data() {
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<bool>("eventSounds"); // the desktop's switch
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("said"); // the line's start; none without one
    const QString noServer = QStringLiteral("veltarin-client: no sound: no sound server (");
    const QString switchedOff =
        QStringLiteral("veltarin-client: no sound: the desktop's event sounds are switched off");
    QTest::newRow("no server, --verbose") << false << true << true << noServer;
    QTest::newRow("no server") << false << true << false << QString();
    QTest::newRow("a server, --verbose") << true << true << true << QString();
    QTest::newRow("event sounds off, --verbose") << true << false << true << switchedOff;
    QTest::newRow("event sounds off") << true << false << false << QString();
}

void TestSoundServer::verboseSaysOnceWhyItIsSilent() {
    QFETCH(bool, withServer);
    QFETCH(bool, eventSounds);
    QFETCH(bool, verbose);
    QFETCH(QString, said);
    if (withServer && !serverUp) {
        QSKIP(qPrintable("no PulseAudio server: " + server.why()));
    }
    if (!eventSounds) {
        if (const QString why = setDesktopEventSounds(false); !why.isEmpty()) {
            QSKIP(qPrintable(why));
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"),
               withServer ? server.server()
                          : QStringLiteral("unix:") + scratch.filePath(QStringLiteral("none")));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(VELTARIN_CLIENT_PATH),
                 verbose ? QStringList{QStringLiteral("--verbose")} : QStringList{});
    QVERIFY(client.waitForStarted(Timeout));
    QTest::qWait(2500); // the player starts after the first paint, and answers at once
    client.terminate();
    QVERIFY(client.waitForFinished(Timeout));
    const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty()) {
        QVERIFY2(lines.first().startsWith(said), qPrintable(lines.first()));
    }
    QCOMPARE(QString::fromLocal8Bit(client.readAllStandardOutput()), QString());
}

QTEST_MAIN(TestSoundServer)
#include "tst_sound_server.moc"

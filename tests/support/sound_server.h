// A PulseAudio server of the test's own, with one null sink and no hardware, on a socket in a
// scratch folder; and a recorder of what the sink plays, through the sink's monitor. The server
// runs as whoever runs the test, root included (with its own home and runtime folders, and no
// system mode), and is stopped with the fixture.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testing {

class SoundServer {
public:
    SoundServer() = default;
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    ~SoundServer() { stop(); }

    // Starts the server and waits until it answers. False, with why(), when it cannot.
    bool start() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        m_recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
        const QString control = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (daemon.isEmpty() || m_recorder.isEmpty() || control.isEmpty()) {
            m_why = QStringLiteral("pulseaudio, parec or pactl is not installed");
            return false;
        }
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no scratch folder");
            return false;
        }
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("pulse")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(daemon,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--system=no"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                        QStringLiteral("--disallow-module-loading"),
                        QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--load=module-null-sink sink_name=null"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 "
                                       "socket=") +
                            m_socket});
        if (!m_daemon.waitForStarted(5000)) {
            m_why = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (m_daemon.state() != QProcess::Running) {
                m_why = QStringLiteral("pulseaudio ended: ") +
                        QString::fromLocal8Bit(m_daemon.readAll()).trimmed().split('\n').last();
                return false;
            }
            QProcess info;
            info.start(control, {QStringLiteral("-s"), server(), QStringLiteral("info")});
            if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit &&
                info.exitCode() == 0) {
                return true;
            }
            QTest::qWait(100);
        }
        m_why = QStringLiteral("pulseaudio did not answer within 10 s");
        return false;
    }

    void stop() {
        stopRecording();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished();
            }
        }
    }

    QString why() const { return m_why; }
    // The server's address, as PULSE_SERVER takes it.
    QString server() const { return QStringLiteral("unix:") + m_socket; }

    // Starts recording what the null sink plays, 16-bit mono at 44,100 Hz; true once the
    // recorder is under way.
    bool startRecording() {
        stopRecording();
        m_recording.setProgram(m_recorder);
        m_recording.setArguments({QStringLiteral("-s"), server(), QStringLiteral("-d"),
                                  QStringLiteral("null.monitor"), QStringLiteral("--raw"),
                                  QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                                  QStringLiteral("--rate=44100"),
                                  // Small pieces, so that what was played is read before the stop.
                                  QStringLiteral("--latency-msec=20")});
        m_recording.start();
        if (!m_recording.waitForStarted(5000)) {
            return false;
        }
        // Under way once the first (silent) samples come.
        return QTest::qWaitFor([this] { return m_recording.bytesAvailable() > 0; }, 5000);
    }

    // Stops the recorder, and gives the loudest sample it heard (0 to 32768) and how many it
    // heard in all.
    struct Heard {
        int peak = 0;
        std::size_t samples = 0;
    };
    Heard stopRecording() {
        Heard heard;
        if (m_recording.state() == QProcess::NotRunning) {
            return heard;
        }
        QByteArray raw = m_recording.readAllStandardOutput();
        m_recording.terminate();
        m_recording.waitForFinished(5000);
        raw += m_recording.readAllStandardOutput();
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2) {
            std::int16_t sample = 0;
            std::memcpy(&sample, raw.constData() + i, 2);
            heard.peak = std::max(heard.peak, std::abs(int{sample}));
            ++heard.samples;
        }
        return heard;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QString m_recorder;
    QString m_why;
    QProcess m_daemon;
    QProcess m_recording;
};

} // namespace testing

#include "ui/event_sounds.h"

#include "ui/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace ui {

namespace {

// After the window's first paint, so that starting the player takes nothing from the start-up.
constexpr int PlayerStartMs = 300;
// A player that has not said whether it reached a server by then is given up.
constexpr int PlayerAnswerMs = 5000;

const QString SoundKey = QStringLiteral("sound/on");

QSettings gameSettings() {
    return QSettings(QStringLiteral("veltarin"), QStringLiteral("veltarin"));
}

bool isMuteKey(const QKeyEvent& key) {
    return key.key() == Qt::Key_M &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::KeyboardModifiers{};
}

} // namespace

SoundFiles installedSoundFiles() {
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.absoluteFilePath(QStringLiteral("../libexec/veltarin/veltarin-sound")),
            here.absoluteFilePath(QStringLiteral("../share/veltarin/sounds"))};
}

bool soundSetting() {
    return gameSettings().value(SoundKey, true).toBool();
}

void setSoundSetting(bool on) {
    QSettings settings = gameSettings();
    settings.setValue(SoundKey, on);
    settings.sync();
}

EventSounds::EventSounds(QWidget* window, SoundFiles files)
    : QObject(window), m_files(std::move(files)), m_on(soundSetting()) {
    auto* mute = new QShortcut(QKeySequence(Qt::Key_M), window);
    mute->setContext(Qt::WindowShortcut);
    connect(mute, &QShortcut::activated, this, [this] { setOn(!m_on); });
    window->installEventFilter(this);
    // A text box takes M as a letter; the window's boxes hold addresses, in which M never
    // stands and a host name's is typed with Shift.
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        box->installEventFilter(this);
    }

    m_answer.setSingleShot(true);
    m_answer.setInterval(PlayerAnswerMs);
    connect(&m_answer, &QTimer::timeout, this, [this] {
        stopPlayer();
        goSilent(QStringLiteral("the sound player did not answer"));
    });
    m_player.setStandardErrorFile(QProcess::nullDevice());
    connect(&m_player, &QProcess::readyReadStandardOutput, this, &EventSounds::readPlayer);
    connect(&m_player, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            goSilent(
                QStringLiteral("cannot start %1 (%2)").arg(m_files.player, m_player.errorString()));
        }
    });
    connect(&m_player, &QProcess::finished, this, [this] {
        if (m_state == State::Starting || m_state == State::Ready) {
            readPlayer(); // its last words, "unavailable ..."
        }
        if (m_state == State::Starting || m_state == State::Ready) {
            goSilent(QStringLiteral("the sound player stopped"));
        }
    });
}

EventSounds::~EventSounds() {
    stopPlayer();
}

bool EventSounds::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isMuteKey(*static_cast<QKeyEvent*>(event)) &&
        qobject_cast<QLineEdit*>(watched)) {
        return true; // not taken by the box: the shortcut has it
    }
    if (event->type() == QEvent::Paint && !m_painted && watched == parent()) {
        m_painted = true;
        QTimer::singleShot(PlayerStartMs, this, [this] {
            if (m_state == State::Idle) {
                startPlayer();
            }
        });
    }
    return QObject::eventFilter(watched, event);
}

void EventSounds::setOn(bool on) {
    m_on = on;
    setSoundSetting(on);
    m_pending.reset();
    if (!on) {
        send("stop\n");
    }
}

void EventSounds::play(Sound sound) {
    if (!m_on) {
        return;
    }
    emit played(sound);
    switch (m_state) {
    case State::Idle:
        m_pending = sound;
        startPlayer();
        break;
    case State::Starting:
        m_pending = sound;
        break;
    case State::Ready:
        sendPlay(sound);
        break;
    case State::Silent:
        break;
    }
}

void EventSounds::useFiles(const SoundFiles& files) {
    stopPlayer();
    m_files = files;
    m_told = false;
    startPlayer();
}

void EventSounds::sendPlay(Sound sound) {
    send("play " + QDir(m_files.directory).filePath(QString::fromLatin1(fileOf(sound))).toUtf8() +
         '\n');
}

void EventSounds::startPlayer() {
    m_state = State::Starting;
    const auto* window = static_cast<const QWidget*>(parent());
    m_player.start(m_files.player, {window->windowTitle(), QGuiApplication::desktopFileName()});
    m_answer.start();
}

void EventSounds::stopPlayer() {
    m_answer.stop();
    m_state = State::Idle; // what the player does from here on is not news
    if (m_player.state() == QProcess::NotRunning) {
        return;
    }
    m_player.closeWriteChannel(); // its end of input: it stops
    if (!m_player.waitForFinished(1000)) {
        m_player.kill();
        m_player.waitForFinished(1000);
    }
}

void EventSounds::readPlayer() {
    while (m_state == State::Starting && m_player.canReadLine()) {
        const QByteArray line = m_player.readLine().trimmed();
        // "off": the desktop's event sounds are switched off. The player stays, and plays
        // again once they are switched on; until then it plays nothing.
        if (line == "ready" || line.startsWith("off ")) {
            if (line != "ready") {
                sayWhySilent(QString::fromUtf8(line.mid(sizeof "off").trimmed()));
            }
            m_state = State::Ready;
            emit settled();
            m_answer.stop();
            if (m_pending) {
                sendPlay(*m_pending);
                m_pending.reset();
            }
        } else if (line.startsWith("unavailable")) {
            goSilent(QStringLiteral("no sound server (%1)")
                         .arg(QString::fromUtf8(line.mid(sizeof "unavailable").trimmed())));
        }
    }
}

void EventSounds::send(const QByteArray& line) {
    if (m_state == State::Ready && m_player.state() == QProcess::Running) {
        m_player.write(line);
    }
}

void EventSounds::goSilent(const QString& why) {
    m_answer.stop();
    m_state = State::Silent;
    m_pending.reset();
    sayWhySilent(why);
    emit settled();
}

void EventSounds::sayWhySilent(const QString& why) {
    if (verbose() && !m_told) {
        m_told = true;
        std::fprintf(stderr, "%s: no sound: %s\n",
                     qPrintable(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                     qPrintable(why));
    }
}

} // namespace ui

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_event_sounds.cpp"

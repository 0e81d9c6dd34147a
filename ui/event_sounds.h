// The game's sounds in a window: a miss, a hit, a sunk ship, the win and the loss (the choice is
// ui/sound_choice.h's), played by veltarin-sound, a small program that the window starts a moment
// after it first paints, so the sound libraries never load in the window's own process. Without a
// sound server, without that program, or with the desktop's own event sounds switched off, the
// window is silent; --verbose says why in one line.
// M turns sound off and on, and the choice is kept for every window of the game.
#pragma once

#include "ui/sound_choice.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

class QWidget;

namespace ui {

// The sound player's program and the folder of the sound files.
struct SoundFiles {
    QString player;
    QString directory;
};

// Beside the running program, in the build tree as when installed:
// ../libexec/veltarin/veltarin-sound and ../share/veltarin/sounds.
SoundFiles installedSoundFiles();

// Whether sound is on, as the player last chose it in any of the game's windows; on at first.
bool soundSetting();
void setSoundSetting(bool on);

class EventSounds : public QObject {
    Q_OBJECT
public:
    // Plays for `window`, which owns it: M there (even in a text box, where Shift+M types the
    // letter) turns sound off and on.
    explicit EventSounds(QWidget* window, SoundFiles files = installedSoundFiles());
    ~EventSounds() override;

    bool isOn() const { return m_on; }
    // Turns sound on or off, stops a sound that plays, and keeps the choice.
    void setOn(bool on);
    void play(Sound sound);

    // For tests: plays from `files` from here on, with a player started anew.
    void useFiles(const SoundFiles& files);
    // For tests: the player has reached a sound server.
    bool isReady() const { return m_state == State::Ready; }

signals:
    // A sound played while sound is on, whether or not a sound server takes it.
    void played(ui::Sound sound);
    // The player has reached a sound server, or found that there is none.
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State : std::uint8_t { Idle, Starting, Ready, Silent };
    void startPlayer();
    void stopPlayer();
    void readPlayer();
    void sendPlay(Sound sound);
    void send(const QByteArray& line);
    // Goes silent for good, and says why as sayWhySilent() does.
    void goSilent(const QString& why);
    // Says once, with --verbose, why the game is silent.
    void sayWhySilent(const QString& why);

    SoundFiles m_files;
    QProcess m_player;
    QTimer m_answer; // the player's first line is due
    State m_state = State::Idle;
    bool m_on = true;
    bool m_painted = false;
    std::optional<Sound> m_pending; // asked for before the player was ready
    bool m_told = false;
};

} // namespace ui

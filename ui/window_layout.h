// The client area that the game's two windows share: the client (Form1) and the host
// (HostWindow) have the same controls in the same places with the same fonts, colours and frames.
// Each window builds itself with buildWindow and adds only what is its own.
#pragma once

#include <QString>
#include <Qt>

class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class BoardCanvas;

namespace ui::access {
class LineAnnouncer;
}

namespace ui {

class EventSounds;

// The window's client area in pixels at 96 dpi.
inline constexpr int ClientWidth = 383;
inline constexpr int ClientHeight = 401;

// A fixed single border with minimise and close buttons and no maximise button.
Qt::WindowFlags windowFlags();

// The game's window icon, the ship.
QIcon windowIcon();

// Every control of a window, by its designed name.
struct WindowControls {
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QFrame* Shape1 = nullptr;
    QFrame* Shape2 = nullptr;
    QLabel* lblGame = nullptr;
    QLabel* lblStatus = nullptr;
    BoardCanvas* pctMy = nullptr;
    BoardCanvas* pctHim = nullptr;
    QPushButton* cmdGame = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdDisconnect = nullptr;
    QLineEdit* txtRemoteIp = nullptr;
    // The game's sounds, which the window owns.
    EventSounds* sounds = nullptr;
    // The game's news to a screen reader (ui/line_announcer.h).
    access::LineAnnouncer* announcer = nullptr;
};

// What differs between the windows' controls: the caption, the address row and the middle
// button.
struct WindowTexts {
    QString title;         // the caption, also the application title that message boxes show
    QString addressLabel;  // Label1
    QString addressText;   // txtRemoteIp at start
    QString connectButton; // cmdConnect
};

// Builds the window on `window`: caption, application title, icon, fixed size, dialog font and
// every control at its designed place, stacked and in focus order, with the focus in the address
// box, and the window's sounds. lblStatus starts empty; cmdGame and pctHim start disabled,
// everything else enabled.
WindowControls buildWindow(QWidget* window, const WindowTexts& texts);

} // namespace ui

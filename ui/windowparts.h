// What the game's two windows share: the client (Form1) and the host (HostWindow) have the same
// client area, the same controls in the same places with the same fonts, colours and frames, and
// place their fleet by the same click handling. Each window builds itself with these parts and
// adds only what is its own.
#pragma once

#include "game/battle.h"

#include <QString>
#include <Qt>

#include <cstdint>

class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class BoardCanvas;

namespace ui {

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
// box. lblStatus starts empty; cmdGame and pctHim start disabled, everything else enabled.
WindowControls buildWindow(QWidget* window, const WindowTexts& texts);

// One click on the own board during placement, after the corner-contact rule.
enum class Placement : std::uint8_t {
    Refused,       // a ship cell would touch another at a corner: nothing changed
    Removed,       // a ship cell went back to water
    Placed,        // a ship cell was painted
    FleetComplete, // a ship cell was painted and it was the twentieth present
    Nothing,       // the point showed neither colour
};

// Applies a click at board point (x, y) to the own board and the count of its ship cells.
Placement placeShipCell(BoardCanvas& pctMy, std::int16_t& placedCount, float x, float y);

// The own board's click during placement, as both windows take it: placeShipCell, the
// bad-placement box captioned with the window's title when the rule refuses the cell, and on the
// twentieth cell cmdGame enabled and the game line saying so. True then: the window runs its
// game start, inside the same click.
bool placeOnClick(QWidget* window, const WindowControls& c, std::int16_t& placedCount, float x,
                  float y);

// A judged shot as both windows show it: its cell painted (a miss as a miss, a hit or a kill as a
// hit) and the game line's text. The opponent's shots land on pctMy; an outcome of no known
// letter shows nothing. Ours land on pctHim. The point is the report's own numbers: whole,
// fractional or off the board, it is painted where they say.
void showTheirShot(const WindowControls& c, float X, float Y, game::IncomingOutcome outcome);
void showOurShot(const WindowControls& c, float X, float Y, game::ShotOutcome outcome);

} // namespace ui

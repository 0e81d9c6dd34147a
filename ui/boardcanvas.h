// A 10 x 10 board surface: a persistent picture in board units with a grid drawn above it. It
// paints and reports clicks; the rules that decide what a click means live in game/.
// FillCell, ColorAt and MouseDown follow the window's naming convention for its controls
// (form1.h).
//
// The keyboard plays it too: while the board has the focus from the keyboard (Tab, or a key
// pressed on it) an aim outlines one cell above the picture, like the grid (never in the
// picture, so ColorAt never reads it); a mouse press hides it again, so a mouse player never
// sees it. The arrows move it one cell, Home and End to the row's ends, PageUp
// and PageDown to the column's ends, and Space or Return press the left button at the aimed
// cell's centre, exactly as a click there would.
//
// What is known of each cell (water, own ship, miss, hit, sunk, not fired at) the window tells the
// board beside its paint. The board names its cells from that to assistive technology (a table of
// 10 x 10 cells, ui/board_accessibility.h) and draws the shots' marks and the separators above
// the picture (ui/board_marks.h), so ColorAt reads the same pixels. Where its pixels lie:
// ui/board_pixels.h.
#pragma once

#include "game/battle.h"
#include "game/cell_state.h"
#include "game/colors.h"
#include "ui/board_marks.h"
#include "ui/board_pixels.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

class BoardCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int SizePx = ui::pixels::SizePx;
    static constexpr int Units = ui::pixels::Units;

    explicit BoardCanvas(QWidget* parent = nullptr);
    // A board of one side: the own fleet, or the opponent's board fired at. Without a side, the
    // own.
    explicit BoardCanvas(game::BoardSide side, QWidget* parent = nullptr);

    // Fills the square from board point (X - 1, Y - 1) to (X, Y) with an &H00BBGGRR colour; the
    // part off the surface is cut off. X and Y may be fractional, huge or not numbers at all.
    void FillCell(float X, float Y, std::int32_t colour);
    // The picture's &H00BBGGRR colour at board point (x, y); game::NoColor off the surface.
    std::int32_t ColorAt(float x, float y) const;
    // ColorAt as a reader for the rules in game/.
    game::ColorReader colorReader() const;
    // The persistent picture itself, without the grid.
    const QImage& picture() const { return m_picture; }

    // The first pixel column (row) of the cells right of (below) board line k, 0..10; the line
    // itself is drawn on that column, except line 10, which lies on the last column.
    static int cellStartPx(int k) { return ui::pixels::cellStartPx(k); }
    // The pixel column (row) of grid line k, 0..10.
    static int gridLinePx(int k) { return ui::pixels::gridLinePx(k); }
    // The board point that a mouse press on pixel (px, py) reports: the pixel's centre.
    static QPointF boardPointOfPixel(int px, int py) {
        return ui::pixels::boardPointOfPixel(px, py);
    }

    // The 16 x 16 aiming cursor's black pixels, row by row, bit c for column c.
    static constexpr std::uint16_t AimRows[16] = {
        0, 0, 0, 0, 0x0E70, 0x0810, 0x0990, 0x03C0, 0x03C0, 0x0990, 0x0810, 0x0E70, 0, 0, 0, 0,
    };
    static QCursor aimingCursor();

    // The cell the keyboard aims at: column and row, 0..9. It starts at the top left cell and
    // follows every press, of the mouse or of the keyboard.
    QPoint aim() const { return m_aim; }
    // Whether the aim is drawn now.
    bool aimShown() const { return m_keyboardAim && hasFocus(); }
    // The aim's colour: none of the four board colours nor the grid's, and clear on each of them.
    static constexpr QRgb AimRgb = 0xFF00C800;
    // The aim's outline, in pixels: its cell's square, grid lines included, two pixels thick.
    static QRect aimRect(QPoint cell) { return ui::pixels::aimRect(cell); }

    // What is known of each cell, as the window has told it.
    game::BoardSide side() const { return m_cells.side(); }
    const game::CellStates& cellStates() const { return m_cells; }
    // Records what cell (X, Y), 1..10, holds; a cell off the board is ignored.
    void setCellState(game::Cell cell, game::CellState state);
    // Records a judged shot whose square (X - 1, Y - 1)..(X, Y) the window painted: a miss, a hit,
    // or a kill, which sinks the hit cells of its ship. Numbers that name no whole cell of the
    // board (fractional, off it) record nothing, as no one cell was painted.
    void markShot(float X, float Y, game::ShotOutcome outcome);
    // Every cell back to the side's start: water, or not fired at.
    void clearCellStates();

    // Aims at `cell` (column and row, 0..9) and presses the left button at its centre, as Space
    // on the aimed cell does; nothing on a disabled board. A screen reader's press comes here.
    void pressCell(QPoint cell);

    // A grid line between two cells of (nearly) its own colour, where it would vanish.
    static constexpr QRgb SeparatorRgb = ui::marks::SeparatorRgb;
    // The inside of a cell, within the grid lines: 15 x 15 pixels.
    static QRect cellInsideRect(QPoint cell) { return ui::pixels::cellInsideRect(cell); }

signals:
    // A mouse button went down over the enabled board, at (x, y) in board units: `button` is
    // 1 left, 2 right, 4 middle; `shift` has 1 for Shift, 2 for Ctrl and 4 for Alt.
    void MouseDown(int button, int shift, float x, float y);
    // With the buttons `button` held since a press on the board, the pointer entered another cell,
    // at (x, y) in board units; `shift` as for MouseDown. A fast move reports each cell it crossed,
    // in order; a press and release on one cell reports none.
    void cellEntered(int button, int shift, float x, float y);
    // A shot was marked on `cell` (column and row, 0..9): its state is the shot's judgement.
    void shotMarked(QPoint cell);
    // A press of the aimed cell `cell` by a key or by assistive technology changed what the cell
    // holds; the player did not see it change.
    void aimedCellChanged(QPoint cell);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A double-click is one MouseDown: the second press is no press.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Reports a press of `button` on pixel (px, py) and aims at its cell.
    void press(int button, Qt::KeyboardModifiers mods, int px, int py);
    // Presses the left button at the aimed cell's centre.
    void pressAim(Qt::KeyboardModifiers mods);
    void moveAim(QPoint cell);
    void showAim(bool keyboard);
    // The cell's state changed: repaint its mark and tell assistive technology its new name.
    void cellChanged(game::Cell cell);

    QImage m_picture;
    game::CellStates m_cells;
    QPoint m_aim{0, 0};
    bool m_keyboardAim = false; // the keyboard, not the mouse, was used last on this board
    // The key that pressed the board and has not been seen to go up: only its repeats are one
    // press. 0: none.
    int m_heldKey = 0;
    // A mouse button is held since a press here: where the pointer was last, in pixels, and the
    // cell it was last reported in.
    bool m_dragging = false;
    QPoint m_dragPx;
    QPoint m_dragCell;
    // Where the focus went when disabling the board took it away, to come back from there when
    // the board is enabled again.
    QPointer<QWidget> m_focusParkedIn;
};

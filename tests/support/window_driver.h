// Tools of the tests that drive the client window as a player would: a cell's pixel and colour,
// the window's controls as the player finds them, and the fleet placed by clicks. Cells are as the
// window numbers them: X the column, Y the row, both 1..10.
#pragma once

#include "game/battle.h"
#include "game/colors.h"
#include "tests/support/fleets.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <vector>

namespace testing {

// The player's board text, ClassicBoard, as the bytes the window sends.
inline const QByteArray MyBoard(ClassicBoard.data(), qsizetype(ClassicBoard.size()));
// The other side's board text, OtherBoard, as the bytes it sends.
inline const QByteArray HisBoard(OtherBoard.data(), qsizetype(OtherBoard.size()));

// The pixel in the middle of a cell, by the board's own split of its pixels into cells.
inline QPoint centreOf(game::Cell c) {
    return {(BoardCanvas::cellStartPx(c.X - 1) + BoardCanvas::cellStartPx(c.X)) / 2,
            (BoardCanvas::cellStartPx(c.Y - 1) + BoardCanvas::cellStartPx(c.Y)) / 2};
}

// The colour a board paints in the middle of a cell.
inline std::int32_t colourOf(const BoardCanvas* board, game::Cell c) {
    return board->ColorAt(float(c.X) - 0.5f, float(c.Y) - 0.5f);
}

// A board's paint, one letter a cell, row by row from the top-left, as a test compares it whole
// and as a driver program prints it: '.' water, 's' ship (blue), 'x' hit (red), 'o' miss (black),
// '?' anything else.
inline QByteArray paintOf(const BoardCanvas* board) {
    QByteArray letters;
    for (int Y = 1; Y <= 10; ++Y) {
        for (int X = 1; X <= 10; ++X) {
            const std::int32_t colour = colourOf(board, {X, Y});
            letters += colour == game::ColorWater  ? '.'
                       : colour == game::ColorShip ? 's'
                       : colour == game::ColorHit  ? 'x'
                       : colour == game::ColorMiss ? 'o'
                                                   : '?';
        }
    }
    return letters;
}

// A shot's message on the wire.
inline QByteArray shotText(char letter, game::Cell c) {
    return QByteArray(1, letter) + ' ' + QByteArray::number(c.X) + ", " + QByteArray::number(c.Y);
}

// The controls a player uses, found by the names the window gives them.
struct Controls {
    // `connectName`: the middle button's name, «Слушать» (cmdListen) in the host window.
    static Controls of(const QWidget& window,
                       const QString& connectName = QStringLiteral("cmdConnect")) {
        return {window.findChild<BoardCanvas*>("pctMy"),
                window.findChild<BoardCanvas*>("pctHim"),
                window.findChild<QLabel*>("lblGame"),
                window.findChild<QLabel*>("lblStatus"),
                window.findChild<QPushButton*>(connectName),
                window.findChild<QPushButton*>("cmdDisconnect"),
                window.findChild<QLineEdit*>("txtRemoteIp"),
                window.findChild<QPushButton*>("cmdGame")};
    }
    bool complete() const {
        return pctMy && pctHim && lblGame && lblStatus && cmdConnect && cmdDisconnect &&
               txtRemoteIp;
    }

    BoardCanvas* pctMy = nullptr;
    BoardCanvas* pctHim = nullptr;
    QLabel* lblGame = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdConnect = nullptr;
    QPushButton* cmdDisconnect = nullptr;
    QLineEdit* txtRemoteIp = nullptr;
    QPushButton* cmdGame = nullptr;
};

// Clicks each cell of a fleet on the player's board, in order, with the left button.
inline void placeFleet(BoardCanvas* pctMy, const std::vector<game::Cell>& fleet = ClassicCells) {
    for (const game::Cell& c : fleet) {
        QTest::mouseClick(pctMy, Qt::LeftButton, {}, centreOf(c));
    }
}

// Shows the window, finds its controls and places the classic fleet by clicks: the window as a
// player has it ready to connect. The controls are not complete() when the window did not show.
inline Controls showWithFleet(Form1& form) {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        return {};
    }
    const Controls ui = Controls::of(form);
    if (ui.complete()) {
        placeFleet(ui.pctMy);
    }
    return ui;
}

} // namespace testing

// Tools of the tests that drive the client window as a player would: a cell's pixel, the window's
// controls as the player finds them, the fleet placed by clicks, and a hand that closes the
// message boxes the window opens.
#pragma once

#include "tests/support/loopback.h"
#include "ui/boardcanvas.h"
#include "ui/form1.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace window_driver {

// A cell as the window numbers it: X is the column, Y the row, both 1..10.
struct CellXY {
    int X;
    int Y;
    friend bool operator==(const CellXY&, const CellXY&) = default;
};

// The player's fleet, placed by clicks: ships of 4, 3, 3, 2, 2, 2 and four of 1 along rows 1, 3
// and 5, none touching another.
inline const std::vector<CellXY> MyFleet = {
    {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {1, 3}, {2, 3}, {3, 3},
    {5, 3}, {6, 3}, {8, 3}, {9, 3}, {1, 5}, {2, 5}, {4, 5}, {6, 5}, {8, 5}, {10, 5},
};
inline const QByteArray MyBoard = "1111011100"
                                  "0000000000"
                                  "1110110110"
                                  "0000000000"
                                  "1101010101"
                                  "0000000000"
                                  "0000000000"
                                  "0000000000"
                                  "0000000000"
                                  "0000000000";

// The pixel in the middle of a cell, by the board's own split of its pixels into cells.
inline QPoint centreOf(CellXY c) {
    return {(BoardCanvas::cellStartPx(c.X - 1) + BoardCanvas::cellStartPx(c.X)) / 2,
            (BoardCanvas::cellStartPx(c.Y - 1) + BoardCanvas::cellStartPx(c.Y)) / 2};
}

// The colour a board paints in the middle of a cell.
inline std::int32_t colourOf(const BoardCanvas* board, CellXY c) {
    return board->ColorAt(float(c.X) - 0.5f, float(c.Y) - 0.5f);
}

// A shot's message on the wire.
inline QByteArray shotText(char letter, CellXY c) {
    return QByteArray(1, letter) + ' ' + QByteArray::number(c.X) + ", " + QByteArray::number(c.Y);
}

using loopback::closedPort;

// The controls a player uses, found by the names the window gives them.
struct Controls {
    static Controls of(const Form1& form) {
        return {form.findChild<BoardCanvas*>("pctMy"),
                form.findChild<BoardCanvas*>("pctHim"),
                form.findChild<QLabel*>("lblGame"),
                form.findChild<QLabel*>("lblStatus"),
                form.findChild<QPushButton*>("cmdConnect"),
                form.findChild<QPushButton*>("cmdDisconnect"),
                form.findChild<QLineEdit*>("txtRemoteIp")};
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
};

// Clicks each cell of a fleet on the player's board, in order, with the left button.
inline void placeFleet(BoardCanvas* pctMy, const std::vector<CellXY>& fleet) {
    for (const CellXY& c : fleet) {
        QTest::mouseClick(pctMy, Qt::LeftButton, {}, centreOf(c));
    }
}

// What a message box showed.
struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
};

// Closes every message box that a handler opens with exec(), the way the player would, and
// remembers what each one showed. `whileOpen` runs first while each box is up, for what must
// happen behind a box.
class BoxCloser {
public:
    explicit BoxCloser(std::function<void()> whileOpen = {}) : m_whileOpen(std::move(whileOpen)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Held while this box is handled: `whileOpen` may spin the event loop with the box
            // still up.
            m_timer.stop();
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          box->buttons().size()});
            if (m_whileOpen) {
                m_whileOpen();
            }
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                    : box->reject();
            m_timer.start();
        });
        m_timer.start();
    }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

    QList<Box> boxes;

private:
    std::function<void()> m_whileOpen;
    QTimer m_timer;
};

} // namespace window_driver

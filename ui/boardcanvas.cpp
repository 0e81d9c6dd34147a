#include "ui/boardcanvas.h"

#include "ui/board_accessibility.h"
#include "ui/board_marks.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int LastPx = BoardCanvas::SizePx - 1;

QPoint aimOf(game::Cell cell) {
    return {cell.X - 1, cell.Y - 1};
}

} // namespace

BoardCanvas::BoardCanvas(QWidget* parent) : BoardCanvas(game::BoardSide::Own, parent) {}

BoardCanvas::BoardCanvas(game::BoardSide side, QWidget* parent)
    : QWidget(parent), m_picture(SizePx, SizePx, QImage::Format_RGB32), m_cells(side) {
    // Costs nothing until assistive technology asks for the board.
    ui::access::installBoardFactory();
    m_picture.fill(qColorOf(game::ColorWater));
    setFixedSize(SizePx, SizePx);
    // Everything is painted from the picture; nothing of the parent needs to show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Qt hands the focus on, with the Tab reason, when the control that had it is disabled (a
    // button that disables itself when clicked): no key of the player's, so no aim.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this && old != nullptr && !old->isEnabled()) {
            showAim(false);
        }
    });
}

QCursor BoardCanvas::aimingCursor() {
    // Two bytes a row, least significant bit first: bit c is column c, 1 is set.
    uchar bits[16 * 2];
    for (int row = 0; row < 16; ++row) {
        bits[2 * row] = static_cast<uchar>(AimRows[row] & 0xFFu);
        bits[2 * row + 1] = static_cast<uchar>(AimRows[row] >> 8);
    }
    const QBitmap shape = QBitmap::fromData(QSize(16, 16), bits, QImage::Format_MonoLSB);
    // The same bits as the mask: set pixels are black, all others transparent.
    return QCursor(shape, shape, 8, 8);
}

void BoardCanvas::FillCell(float X, float Y, std::int32_t colour) {
    if (std::isnan(X) || std::isnan(Y)) {
        return;
    }
    // Double precision keeps X - 1 exact for every float and cannot overflow.
    const int x0 = ui::pixels::edgePx(static_cast<double>(X) - 1.0);
    const int x1 = ui::pixels::edgePx(static_cast<double>(X));
    const int y0 = ui::pixels::edgePx(static_cast<double>(Y) - 1.0);
    const int y1 = ui::pixels::edgePx(static_cast<double>(Y));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const QRgb rgb = qColorOf(colour).rgb();
    for (int row = y0; row < y1; ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(row));
        std::fill(line + x0, line + x1, rgb);
    }
    // One pixel more to the right and below: the grid line there, which belongs to the next
    // cell, may change its colour with this one (SeparatorRgb).
    update(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

std::int32_t BoardCanvas::ColorAt(float x, float y) const {
    if (!ui::pixels::onSurface(x) || !ui::pixels::onSurface(y)) {
        return game::NoColor;
    }
    return bbggrrOf(m_picture.pixel(ui::pixels::pixelOf(x), ui::pixels::pixelOf(y)));
}

game::ColorReader BoardCanvas::colorReader() const {
    return [this](float x, float y) { return ColorAt(x, y); };
}

void BoardCanvas::setCellState(game::Cell cell, game::CellState state) {
    if (!game::Grid::onBoard(cell.X, cell.Y) || m_cells.at(cell) == state) {
        return;
    }
    m_cells.set(cell, state);
    cellChanged(cell);
}

void BoardCanvas::markShot(float X, float Y, game::ShotOutcome outcome) {
    if (const std::optional<game::Cell> cell = game::wholeCellOf(X, Y)) {
        for (const game::Cell changed : m_cells.recordShot(*cell, game::stateAfter(outcome))) {
            cellChanged(changed);
        }
        emit shotMarked(aimOf(*cell));
    }
}

void BoardCanvas::clearCellStates() {
    const game::CellStates before = m_cells;
    m_cells.clear();
    for (int Y = 1; Y <= Units; ++Y) {
        for (int X = 1; X <= Units; ++X) {
            if (before.at({X, Y}) != m_cells.at({X, Y})) {
                cellChanged({X, Y});
            }
        }
    }
}

void BoardCanvas::cellChanged(game::Cell cell) {
    // The separators read the picture, not the states, so only the mark needs repainting.
    update(aimRect(aimOf(cell)));
    ui::access::cellChanged(this, aimOf(cell));
}

void BoardCanvas::pressCell(QPoint cell) {
    if (!isEnabled()) {
        return;
    }
    cell = {std::clamp(cell.x(), 0, Units - 1), std::clamp(cell.y(), 0, Units - 1)};
    moveAim(cell);
    showAim(true);
    pressAim(Qt::NoModifier);
}

void BoardCanvas::pressAim(Qt::KeyboardModifiers mods) {
    const QPoint at = m_aim;
    const game::Cell cell{at.x() + 1, at.y() + 1};
    const game::CellState before = m_cells.at(cell);
    press(1, mods, (cellStartPx(at.x()) + cellStartPx(at.x() + 1)) / 2,
          (cellStartPx(at.y()) + cellStartPx(at.y() + 1)) / 2);
    if (m_cells.at(cell) != before) {
        emit aimedCellChanged(at);
    }
}

void BoardCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    // Always the active text colour: a disabled board must look the same as an enabled one.
    const QColor grid = palette().color(QPalette::Active, QPalette::WindowText);
    for (int k = 0; k <= Units; ++k) {
        painter.fillRect(gridLinePx(k), 0, 1, SizePx, grid);
        painter.fillRect(0, gridLinePx(k), SizePx, 1, grid);
    }
    ui::marks::drawSeparators(painter, m_picture, grid.rgb());
    ui::marks::drawMarks(painter, m_picture, m_cells);
    // Only a keyboard player needs the aim; a mouse player sees the board without it.
    if (aimShown()) {
        const QRect r = aimRect(m_aim);
        const QColor aim = QColor::fromRgb(AimRgb);
        painter.fillRect(r.left(), r.top(), r.width(), 2, aim);
        painter.fillRect(r.left(), r.bottom() - 1, r.width(), 2, aim);
        painter.fillRect(r.left(), r.top(), 2, r.height(), aim);
        painter.fillRect(r.right() - 1, r.top(), 2, r.height(), aim);
    }
}

namespace {

int shiftOf(Qt::KeyboardModifiers mods) {
    return (mods.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (mods.testFlag(Qt::ControlModifier) ? 2 : 0) | (mods.testFlag(Qt::AltModifier) ? 4 : 0);
}

QPoint cellOfPoint(QPointF board) {
    return {static_cast<int>(board.x()), static_cast<int>(board.y())};
}

} // namespace

void BoardCanvas::press(int button, Qt::KeyboardModifiers mods, int px, int py) {
    const QPointF board = boardPointOfPixel(px, py);
    moveAim(cellOfPoint(board));
    emit MouseDown(button, shiftOf(mods), static_cast<float>(board.x()),
                   static_cast<float>(board.y()));
}

void BoardCanvas::moveAim(QPoint cell) {
    cell = {std::clamp(cell.x(), 0, Units - 1), std::clamp(cell.y(), 0, Units - 1)};
    if (cell == m_aim) {
        return;
    }
    if (aimShown()) {
        update(aimRect(m_aim));
        update(aimRect(cell));
    }
    const QPoint from = m_aim;
    m_aim = cell;
    ui::access::aimMoved(this, from, cell);
}

void BoardCanvas::showAim(bool keyboard) {
    if (keyboard != m_keyboardAim) {
        m_keyboardAim = keyboard;
        update(aimRect(m_aim));
    }
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) {
        return;
    }
    showAim(false);
    const QPointF pos = event->position();
    const int px = static_cast<int>(std::floor(std::clamp(pos.x(), 0.0, double{LastPx})));
    const int py = static_cast<int>(std::floor(std::clamp(pos.y(), 0.0, double{LastPx})));
    m_dragging = true;
    m_dragPx = {px, py};
    m_dragCell = cellOfPoint(boardPointOfPixel(px, py));
    // Qt's left, right and middle buttons already carry the values 1, 2 and 4.
    press(static_cast<int>(event->button()) & 0x7, event->modifiers(), px, py);
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    const int buttons = static_cast<int>(event->buttons()) & 0x7;
    if (!m_dragging || buttons == 0 || !isEnabled()) {
        return;
    }
    const QPoint from = m_dragPx;
    const QPoint to{static_cast<int>(std::floor(event->position().x())),
                    static_cast<int>(std::floor(event->position().y()))};
    m_dragPx = to;
    // Every pixel of the way, so that no cell crossed between two events is left out; the part
    // of the way off the board reports nothing. A handler may end placement on the way.
    const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    for (int k = 1; k <= steps && m_dragging && isEnabled(); ++k) {
        const int px = from.x() + (to.x() - from.x()) * k / steps;
        const int py = from.y() + (to.y() - from.y()) * k / steps;
        if (px < 0 || py < 0 || px > LastPx || py > LastPx) {
            continue;
        }
        const QPointF board = boardPointOfPixel(px, py);
        const QPoint cell = cellOfPoint(board);
        if (cell == m_dragCell) {
            continue;
        }
        m_dragCell = cell;
        moveAim(cell);
        emit cellEntered(buttons, shiftOf(event->modifiers()), static_cast<float>(board.x()),
                         static_cast<float>(board.y()));
    }
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton) {
        m_dragging = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void BoardCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // QWidget's default handling would call mousePressEvent a second time.
    event->accept();
}

void BoardCanvas::keyPressEvent(QKeyEvent* event) {
    const QPoint at = m_aim;
    switch (event->key()) {
    case Qt::Key_Left:
        moveAim(at - QPoint(1, 0));
        break;
    case Qt::Key_Right:
        moveAim(at + QPoint(1, 0));
        break;
    case Qt::Key_Up:
        moveAim(at - QPoint(0, 1));
        break;
    case Qt::Key_Down:
        moveAim(at + QPoint(0, 1));
        break;
    case Qt::Key_Home:
        moveAim({0, at.y()});
        break;
    case Qt::Key_End:
        moveAim({Units - 1, at.y()});
        break;
    case Qt::Key_PageUp:
        moveAim({at.x(), 0});
        break;
    case Qt::Key_PageDown:
        moveAim({at.x(), Units - 1});
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key is one press, as a held mouse button is. A repeat counts as such only after
        // a press of that key here: the key that closed a box went up over the box, and the
        // window system may take the next press of it for a repeat.
        if (!event->isAutoRepeat() || m_heldKey != event->key()) {
            m_heldKey = event->key();
            pressAim(event->modifiers());
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    showAim(true);
    event->accept();
}

void BoardCanvas::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && event->key() == m_heldKey) {
        m_heldKey = 0;
    }
    QWidget::keyReleaseEvent(event);
}

void BoardCanvas::focusInEvent(QFocusEvent* event) {
    // Focus that comes back with the window or from a closed box keeps what was used last.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        m_keyboardAim = true;
    } else if (reason == Qt::MouseFocusReason) {
        m_keyboardAim = false;
    }
    update(aimRect(m_aim));
    QWidget::focusInEvent(event);
    ui::access::boardFocused(this);
}

void BoardCanvas::focusOutEvent(QFocusEvent* event) {
    m_heldKey = 0;      // its release goes elsewhere
    m_dragging = false; // and so does the button's, to the box that took the focus
    // Disabled with the focus: Qt has handed the focus on to the next control. A board locked
    // for the other side's move wants it back when the move returns.
    m_focusParkedIn = isEnabled() ? nullptr : QApplication::focusWidget();
    update(aimRect(m_aim));
    QWidget::focusOutEvent(event);
}

void BoardCanvas::changeEvent(QEvent* event) {
    // The grid follows the palette; the enabled state changes nothing that shows.
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
    if (event->type() == QEvent::EnabledChange && isEnabled() && m_focusParkedIn != nullptr) {
        // The focus comes back, aim and all, unless the player has taken it elsewhere meanwhile.
        if (QApplication::focusWidget() == m_focusParkedIn && window()->isActiveWindow()) {
            setFocus(Qt::OtherFocusReason);
        }
        m_focusParkedIn = nullptr;
    }
    QWidget::changeEvent(event);
}

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_boardcanvas.cpp"

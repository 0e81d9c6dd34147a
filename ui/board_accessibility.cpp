#include "ui/board_accessibility.h"

#include "ui/boardcanvas.h"
#include "ui/cell_name.h"
#include "ui/texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>

namespace ui::access {

namespace {

constexpr int Side = BoardCanvas::Units;
constexpr int CellCount = Side * Side;

int indexOf(QPoint cell) {
    return cell.y() * Side + cell.x();
}

QPoint cellOf(int index) {
    return {index % Side, index / Side};
}

game::Cell gameCellOf(QPoint cell) {
    return {cell.x() + 1, cell.y() + 1};
}

class BoardTable;

// The board's table, from any interface of its own: null once the board is gone.
BoardTable* tableOf(BoardCanvas* board);

// A column's or a row's header: «Б», «5». Not a child of the table, which has only its cells.
class BoardHeader : public QAccessibleInterface {
public:
    BoardHeader(BoardCanvas* board, Qt::Orientation orientation, int index)
        : m_board(board), m_orientation(orientation), m_index(index) {}

    bool isValid() const override { return !m_board.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_board ? m_board->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_board.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) {
            return {};
        }
        return m_orientation == Qt::Horizontal ? columnName(m_index + 1) : rowName(m_index + 1);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override {
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true; // the board draws no headers; they only name the lines
        return s;
    }

private:
    QPointer<BoardCanvas> m_board;
    Qt::Orientation m_orientation;
    int m_index;
};

// One cell: its name from what is known of it, its square on the screen, and the press.
class BoardCell : public QAccessibleInterface,
                  public QAccessibleTableCellInterface,
                  public QAccessibleActionInterface {
public:
    BoardCell(BoardCanvas* board, QPoint cell) : m_board(board), m_cell(cell) {}

    bool isValid() const override { return !m_board.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_board ? m_board->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !m_board) {
            return {};
        }
        const game::Cell cell = gameCellOf(m_cell);
        return cellName(cell, m_board->cellStates().at(cell));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!m_board) {
            return {};
        }
        const QRect square = BoardCanvas::aimRect(m_cell);
        return QRect(m_board->mapToGlobal(square.topLeft()), square.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!m_board) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool current = m_board->aim() == m_cell;
        s.selected = current;
        s.active = current;
        s.focused = current && m_board->hasFocus();
        s.disabled = !m_board->isEnabled();
        s.invisible = !m_board->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // The table cell.
    bool isSelected() const override { return m_board && m_board->aim() == m_cell; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return m_cell.x(); }
    int rowIndex() const override { return m_cell.y(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override {
        return QAccessible::queryAccessibleInterface(m_board.data());
    }

    // The press: a click on the cell, by the same path as Space on the aim. It runs from the
    // event loop, not inside the screen reader's call, since a press may open a message box
    // whose own loop would hold the reader's call unanswered until the box closes.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action != pressAction() || !m_board) {
            return;
        }
        QTimer::singleShot(0, m_board.data(), [board = m_board, cell = m_cell] {
            if (board) {
                board->pressCell(cell);
            }
        });
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QPointer<BoardCanvas> m_board;
    QPoint m_cell;
};

// The board: a table of its 100 cells, row by row, and a widget as any other.
class BoardTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit BoardTable(BoardCanvas* board) : QAccessibleWidget(board, QAccessible::Table) {
        m_cells.fill(0);
        m_columns.fill(0);
        m_rows.fill(0);
    }
    ~BoardTable() override {
        // The cells and headers are Qt's cache's, by id; they go with the board.
        for (QAccessible::Id id : m_cells) {
            removeFromCache(id);
        }
        for (QAccessible::Id id : m_columns) {
            removeFromCache(id);
        }
        for (QAccessible::Id id : m_rows) {
            removeFromCache(id);
        }
    }

    BoardCanvas* board() const { return static_cast<BoardCanvas*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString own = board()->accessibleName();
            if (!own.isEmpty()) {
                return own;
            }
            return board()->side() == game::BoardSide::Own ? texts::Label4 : texts::Label5;
        }
        if (t == QAccessible::Description && board()->accessibleDescription().isEmpty()) {
            return texts::access::BoardHint;
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return CellCount; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= CellCount) {
            return nullptr;
        }
        return cell(cellOf(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* c = dynamic_cast<const BoardCell*>(child);
        if (c == nullptr || c->table() != this) {
            return -1;
        }
        return indexOf({c->columnIndex(), c->rowIndex()});
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = board()->mapFromGlobal(QPoint(x, y));
        if (!board()->rect().contains(at)) {
            return nullptr;
        }
        const QPointF point = BoardCanvas::boardPointOfPixel(at.x(), at.y());
        return cell({static_cast<int>(point.x()), static_cast<int>(point.y())});
    }
    QAccessibleInterface* focusChild() const override {
        return board()->hasFocus() ? cell(board()->aim()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The table. Every row and column asked for gives a cell: the nearest, for one off the board.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return cell({std::clamp(column, 0, Side - 1), std::clamp(row, 0, Side - 1)});
    }
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override { return {cell(board()->aim())}; }
    QString columnDescription(int column) const override { return columnName(column + 1); }
    QString rowDescription(int row) const override { return rowName(row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Side; }
    int rowCount() const override { return Side; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // The cell at column and row 0..9, made on first use and kept by id.
    QAccessibleInterface* cell(QPoint at) const {
        return cached(m_cells[static_cast<std::size_t>(indexOf(at))],
                      [&] { return new BoardCell(board(), at); });
    }
    QAccessibleInterface* header(Qt::Orientation orientation, int index) const {
        auto& ids = orientation == Qt::Horizontal ? m_columns : m_rows;
        return cached(ids[static_cast<std::size_t>(std::clamp(index, 0, Side - 1))],
                      [&] { return new BoardHeader(board(), orientation, index); });
    }

private:
    // The interface kept under `id`, or a new one from `make`, registered in Qt's cache, which
    // owns it from then on.
    template <typename Make> static QAccessibleInterface* cached(QAccessible::Id& id, Make make) {
        if (id != 0) {
            if (QAccessibleInterface* kept = QAccessible::accessibleInterface(id)) {
                return kept;
            }
        }
        QAccessibleInterface* made = make();
        id = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    static void removeFromCache(QAccessible::Id id) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    mutable std::array<QAccessible::Id, CellCount> m_cells{};
    mutable std::array<QAccessible::Id, Side> m_columns{};
    mutable std::array<QAccessible::Id, Side> m_rows{};
};

BoardTable* tableOf(BoardCanvas* board) {
    return dynamic_cast<BoardTable*>(QAccessible::queryAccessibleInterface(board));
}

QList<QAccessibleInterface*> BoardCell::columnHeaderCells() const {
    BoardTable* t = tableOf(m_board.data());
    if (t == nullptr) {
        return {};
    }
    return {t->header(Qt::Horizontal, m_cell.x())};
}

QList<QAccessibleInterface*> BoardCell::rowHeaderCells() const {
    BoardTable* t = tableOf(m_board.data());
    if (t == nullptr) {
        return {};
    }
    return {t->header(Qt::Vertical, m_cell.y())};
}

QAccessibleInterface* boardFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("BoardCanvas") && object != nullptr && object->isWidgetType()) {
        // Qt's cache owns the interfaces that factories make.
        return new BoardTable(static_cast<BoardCanvas*>(object));
    }
    return nullptr;
}

// An event about a cell, by the board and the cell's index: nothing is made for it until someone
// listens and asks, so with assistive technology off it costs next to nothing.
void send(BoardCanvas* board, QPoint cell, QAccessible::Event type) {
    QAccessibleEvent event(board, type);
    event.setChild(indexOf(cell));
    QAccessible::updateAccessibility(&event);
}

} // namespace

void installBoardFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&boardFactory);
        return true;
    }();
    (void)installed;
}

void cellChanged(BoardCanvas* board, QPoint cell) {
    send(board, cell, QAccessible::NameChanged);
}

void aimMoved(BoardCanvas* board, QPoint from, QPoint to) {
    send(board, from, QAccessible::SelectionRemove);
    send(board, to, QAccessible::SelectionAdd);
    if (board->hasFocus()) {
        send(board, to, QAccessible::Focus);
    }
}

void boardFocused(BoardCanvas* board) {
    // QWidget tells of the board's own focus after its focus-in handler has run; the cell's
    // focus must come after that, or the reader would stay on the table.
    QTimer::singleShot(0, board, [guard = QPointer<BoardCanvas>(board)] {
        if (guard && guard->hasFocus()) {
            send(guard.data(), guard->aim(), QAccessible::Focus);
        }
    });
}

} // namespace ui::access

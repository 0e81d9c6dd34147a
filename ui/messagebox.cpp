#include "ui/messagebox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>

namespace ui {

namespace {

// The title bars of GNOME, KDE and Xfce use a 10 or 11 point face, most of them bold.
constexpr qreal TitlePointSize = 11;
// An application icon and up to four buttons (help, minimise, maximise, close) of about 28
// pixels each, and the bar's margins on both sides, at 96 dpi.
constexpr int DecorationPx = 5 * 28 + 2 * 8;

// A message box that opens centred on its window: left to itself it opens where the window system
// puts a new window, which may be the screen's corner, over other windows.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box to its text
        if (const QWidget* parent = parentWidget()) {
            move(parent->window()->frameGeometry().center() - rect().center());
        }
    }
};

} // namespace

int boxWidthForTitle(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), TitlePointSize));
    return QFontMetrics(font).horizontalAdvance(title) + DecorationPx;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    CentredBox box(icon, title, text, QMessageBox::Ok, parent);
    // A box that names a command lets the player copy it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A message box sizes itself from its text and overrides a minimum width set on it; a strut
    // across its whole grid is one more thing its size has to hold.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(boxWidthForTitle(title), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

} // namespace ui

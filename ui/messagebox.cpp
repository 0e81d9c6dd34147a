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

} // namespace

int boxWidthForTitle(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), TitlePointSize));
    return QFontMetrics(font).horizontalAdvance(title) + DecorationPx;
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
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

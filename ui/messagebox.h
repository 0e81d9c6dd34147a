// The windows' message boxes, built in one place so that every one holds its whole title.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ui {

// The least width of a box whose window manager shows all of `title` beside its buttons:
// `title` in a bold face of at least 11 points (the common desktops' title bars use 10 or 11;
// DejaVu Sans is wider than their faces), plus room for an icon and four buttons.
int boxWidthForTitle(const QString& title);

// Shows a modal box over `parent` with `title` (the window's own), `text`, `icon` and one OK
// button, at least boxWidthForTitle wide; returns once the player has closed it.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

} // namespace ui

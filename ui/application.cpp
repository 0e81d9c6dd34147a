#include "ui/application.h"

#include <QGuiApplication>

namespace ui {

void useDesktopEntry(DesktopEntry entry) {
    QGuiApplication::setDesktopFileName(entry == DesktopEntry::Host
                                            ? QStringLiteral(VELTARIN_SERVER_DESKTOP_ID)
                                            : QStringLiteral(VELTARIN_APP_ID));
}

} // namespace ui

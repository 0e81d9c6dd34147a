/*
 * Keeps one process-wide verbosity flag here and hands the other settings, the desktop file name
 * and the Russian translator, to Qt's application classes.
 */
#include "ui/application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace ui {

namespace {

// Starts false, so verbose() reports quiet until setVerbose(true) runs; a plain bool, with no
// locking between threads.
bool verboseOn = false;

} // namespace

void setVerbose(bool on) {
    verboseOn = on;
}

bool verbose() {
    return verboseOn;
}

void useDesktopEntry(DesktopEntry entry) {
    // With no default case, a value outside the three enumerators leaves the desktop file name as
    // it was.
    switch (entry) {
    case DesktopEntry::Client:
        QGuiApplication::setDesktopFileName(QStringLiteral(VELTARIN_APP_ID));
        break;
    case DesktopEntry::Host:
        QGuiApplication::setDesktopFileName(QStringLiteral(VELTARIN_SERVER_DESKTOP_ID));
        break;
    case DesktopEntry::Solo:
        QGuiApplication::setDesktopFileName(QStringLiteral(VELTARIN_SOLO_DESKTOP_ID));
        break;
    }
}

bool useRussianQtTexts() {
    auto translator = std::make_unique<QTranslator>();
    // Debian's qt6-translations-l10n installs qtbase_ru.qm into Qt's translations folder.
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The unique_ptr deletes the unloaded translator here, and nothing has been installed.
        return false;
    }
    // The application owns it from here, and uses it until it ends.
    translator->setParent(QCoreApplication::instance());
    // installTranslator takes no ownership, so release() must follow setParent; a unique_ptr still
    // holding the translator would delete it on return.
    return QCoreApplication::installTranslator(translator.release());
}

} // namespace ui

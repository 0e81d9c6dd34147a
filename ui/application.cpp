#include "ui/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ui {

void useDesktopEntry(DesktopEntry entry) {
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
        return false;
    }
    // The application owns it from here, and uses it until it ends.
    translator->setParent(QCoreApplication::instance());
    return QCoreApplication::installTranslator(translator.release());
}

ClientCommandLine clientCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Veltarin sea battle's window."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("The server's address, put in the address box "
                                                "(default: the box as it always starts)."),
                                 QStringLiteral("[ADDRESS]"));
    const QCommandLineOption level(
        QStringLiteral("level"),
        QStringLiteral("The level, 1 to 4, of the computer opponent at ADDRESS, for the record "
                       "of games (the window for playing the computer gives it)."),
        QStringLiteral("N"));
    parser.addOption(level);
    parser.process(arguments);
    const QStringList given = parser.positionalArguments();
    if (given.size() > 1) {
        std::fprintf(stderr, "%s: one address at most, not \"%s\"\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(given.join(' ')));
        std::exit(1);
    }
    ClientCommandLine command;
    command.address = given.isEmpty() ? QString() : given.first().trimmed();
    if (parser.isSet(level)) {
        bool ok = false;
        const int value = parser.value(level).toInt(&ok);
        if (!ok || value < 1 || value > 4) {
            std::fprintf(stderr, "%s: --level takes 1 to 4, not \"%s\"\n",
                         qPrintable(QCoreApplication::applicationName()),
                         qPrintable(parser.value(level)));
            std::exit(1);
        }
        command.level = value;
    }
    return command;
}

} // namespace ui

#include "ui/solo_setup.h"

#include "store/record.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

QStringList runOpponentAsForThisUser() {
    if (geteuid() != 0) {
        return {};
    }
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}

SoloSetup soloSetupFromCommandLine(const ui::SoloCommandLine& command) {
    const QDir here(QCoreApplication::applicationDirPath());
    SoloSetup setup;
    setup.client = command.client.isEmpty() ? here.filePath(QStringLiteral("veltarin-client"))
                                            : command.client;
    setup.opponent = command.opponent.isEmpty() ? here.filePath(QStringLiteral("veltarin-opponent"))
                                                : command.opponent;
    setup.port = protocol::ServerPort;
    setup.runOpponentAs = runOpponentAsForThisUser();
    setup.recordPath = store::defaultRecordPath();
    return setup;
}

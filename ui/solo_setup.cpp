/*
 * Works out what the solo window starts and prepares the folder for the opponent's games. Whether
 * the program runs as root decides both the user the opponent runs as and where that folder lies.
 * Failures with the folder come back as text in UserFolder, and soloSetupFromCommandLine prints
 * them and goes on.
 */
#include "ui/solo_setup.h"

#include "store/atomic_file.h"
#include "store/record.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList runOpponentAsForThisUser() {
    if (geteuid() != 0) {
        return {};
    }
    // Clearing the groups drops root's supplementary ones, which a new uid and gid alone would
    // leave. The last `--` ends setpriv's options, so that the opponent's path and options after
    // it are not read as its own.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
            QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}

UserFolder folderForUser(const QString& path, unsigned uid, unsigned gid) {
    const QByteArray name = QFile::encodeName(path);
    const auto failed = [&path](const QString& why) { return UserFolder{{}, path + ": " + why}; };
    // A folder left by an earlier run is no failure; it goes on to the checks below. The umask can
    // only take bits from 0700, and fchmod puts them back.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return failed(errno == ELOOP || errno == ENOTDIR
                          ? QStringLiteral("not a folder of its own (a link, or a file)")
                          : QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat seen {};
    // Filled at each failure before close(), which may change errno; still empty at the end, it
    // means success.
    QString why;
    // Each condition does its step and is true only when that fails, so success falls through to
    // the next. A folder of root's with mode 0755 is given to `uid` by fchown, whose 0 leads on to
    // fchmod, as 0755 is not 0700. The owner is checked before fchown, or another user's folder
    // would be taken over.
    if (::fstat(folder, &seen) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (seen.st_uid != uid && seen.st_uid != 0) {
        why = QStringLiteral("owned by another user (uid %1)").arg(seen.st_uid);
    } else if ((seen.st_uid != uid || seen.st_gid != gid) && ::fchown(folder, uid, gid) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if ((seen.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(folder);
    if (!why.isEmpty()) {
        return failed(why);
    }
    return {path, {}};
}

UserFolder opponentStateDirForThisUser() {
    if (geteuid() != 0) {
        return {QDir(store::stateDirectory()).filePath(QStringLiteral("opponent")), {}};
    }
    // The user and group runOpponentAsForThisUser() names.
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (nobody == nullptr || nogroup == nullptr) {
        return {{}, QStringLiteral("no user nobody or group nogroup")};
    }
    return folderForUser(QStringLiteral("/var/tmp/veltarin-opponent"), nobody->pw_uid,
                         nogroup->gr_gid);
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
    // Asks geteuid() as runOpponentAsForThisUser() does, so the folder belongs to the user the
    // opponent will run as.
    const UserFolder state = opponentStateDirForThisUser();
    // No reason to stop: the path is then empty, and the opponent plays without keeping its games.
    if (!state.why.isEmpty()) {
        std::fprintf(stderr, "veltarin-solo: %s; the computer's games are not kept\n",
                     qPrintable(state.why));
    }
    setup.opponentStateDir = state.path;
    return setup;
}

// What the window for playing the computer starts and where it keeps its things: the two
// programs, the user the opponent runs as, the port, and the files of the level and the record,
// and the folder where the opponent keeps its games.
#pragma once

#include "protocol/port.h"
#include "ui/command_line.h"

#include <QString>
#include <QStringList>

struct SoloSetup {
    QString client;   // the client window's program
    QString opponent; // the computer opponent's program
    // A command that runs the opponent as another user, given before its path (as root: setpriv
    // to nobody, since nothing that serves the port runs as root); empty: as this user.
    QStringList runOpponentAs;
    // The port the opponent listens on: the product passes protocol::ServerPort, tests a free one.
    quint16 port = protocol::ServerPort;
    // Given to the opponent after the level: tests quicken its pace.
    QStringList opponentOptions;
    // Where the opponent keeps its games across its runs (its --state-dir), a folder its user may
    // write; empty: nowhere.
    QString opponentStateDir;
    // Where the chosen level is kept; empty: the user's own settings.
    QString settingsFile;
    // The record of games the levels' lines and the statistics are read from; empty: none.
    QString recordPath;
};

// SoloSetup::runOpponentAs for the user this program runs as: setpriv to nobody for root, since
// the opponent reads whatever a peer sends and binds the port with the one right its file
// carries; nothing for anyone else.
QStringList runOpponentAsForThisUser();

// A folder at `path` that the user `uid` (group `gid`) alone may use, prepared by root for a
// program it runs as that user: made with mode 0700 and given to the user when missing. One
// already there is taken only when it is a folder itself, not a link, owned by that user (or by
// root, which had made it and not given it yet); it is then given to the user and set to 0700
// through the folder opened, never through its name, so that nothing can be swapped in between.
// Its path, or an empty path and why not in `why`.
struct UserFolder {
    QString path;
    QString why;
};
UserFolder folderForUser(const QString& path, unsigned uid, unsigned gid);

// Where the opponent started by this user keeps its games: the user's own state folder
// ($XDG_STATE_HOME/veltarin/opponent); for root, whose opponent runs as nobody and cannot reach
// root's home, a folder of nobody's in /var/tmp, which outlives a logout and a reboot.
UserFolder opponentStateDirForThisUser();

// The product's setup from veltarin-solo's command line (by default the programs installed beside
// it), port 1000. Needs the application, which knows where this program lies.
SoloSetup soloSetupFromCommandLine(const ui::SoloCommandLine& command);

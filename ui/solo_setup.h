// What the window for playing the computer starts and where it keeps its things: the two
// programs, the user the opponent runs as, the port, and the files of the level and the record.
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
    // Where the chosen level is kept; empty: the user's own settings.
    QString settingsFile;
    // The record of games the levels' lines and the statistics are read from; empty: none.
    QString recordPath;
};

// SoloSetup::runOpponentAs for the user this program runs as: setpriv to nobody for root, since
// the opponent reads whatever a peer sends and binds the port with the one right its file
// carries; nothing for anyone else.
QStringList runOpponentAsForThisUser();

// The product's setup from veltarin-solo's command line (by default the programs installed beside
// it), port 1000. Needs the application, which knows where this program lies.
SoloSetup soloSetupFromCommandLine(const ui::SoloCommandLine& command);

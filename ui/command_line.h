// The window programs' command lines, read before the application exists: --help and --version
// need no display and open no window, and a mistake ends the program before anything starts.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace ui {

// The arguments as the program was given them, its name first.
QStringList argumentList(int argc, char* argv[]);

// One program's parser: --help and --version, Qt's own options (-platform, -display, -style...)
// let through for the application, and the program's options and arguments added to parser().
class ProgramCommandLine {
public:
    ProgramCommandLine(const QString& program, const QString& description);

    QCommandLineParser& parser() { return m_parser; }

    // Reads `arguments`. Set when the program ends here, with the status to exit with: 0 after
    // the help or the version on standard output, 1 after a mistake on standard error.
    std::optional<int> read(const QStringList& arguments);

    // A mistake found in a value: "program: message" on standard error; the status, 1.
    int refuse(const QString& message) const;

private:
    QString m_program;
    QCommandLineParser m_parser;
};

// `veltarin-client [--verbose] [--level N] [ADDRESS]`: the address for «IP сервера», empty when
// none is given, and the level of the computer opponent that the window for playing the computer
// started for this game. --verbose sets ui::verbose(), as the host's does.
struct ClientCommandLine {
    QString address;
    std::optional<int> level;
    std::optional<int> exit; // set: end here with this status (see ProgramCommandLine::read)
};
ClientCommandLine clientCommandLine(const QStringList& arguments);

// `veltarin-server [--verbose]`: set when it ends here.
std::optional<int> hostCommandLine(const QStringList& arguments);

// `veltarin-solo [--client PROGRAM] [--opponent PROGRAM]`: the programs it starts, empty for the
// ones installed beside it.
struct SoloCommandLine {
    QString client;
    QString opponent;
    std::optional<int> exit; // set: end here with this status (see ProgramCommandLine::read)
};
SoloCommandLine soloCommandLine(const QStringList& arguments);

} // namespace ui

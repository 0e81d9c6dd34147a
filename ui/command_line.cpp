/*
 * Turns each window program's arguments into its settings or an exit status. The three functions
 * at the end share one path: build a ProgramCommandLine, add the program's own options through
 * parser(), call read(), and only when that leaves the exit status unset look at values and
 * positional arguments. The order matters, since an option added after read() would already have
 * been refused as unknown. Nothing here ends the process; a set status is handed back for the
 * caller to act on.
 */
#include "ui/command_line.h"

#include "ui/application.h"

#include <QCommandLineOption>

#include <cstdio>

namespace ui {
namespace {

// The converted bytes are a temporary that lives until fputs returns. The flush puts the text out
// even when the stream is redirected and buffered.
void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// QGuiApplication's and QApplication's own options, which the application takes out of the
// arguments itself; hidden from --help, since they are Qt's and not the program's.
const QStringList qtOptionsWithValue{
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "qmljsdebugger"};
// Options that take no value. One that does belongs in the list above, or its value would be left
// over as a positional argument.
const QStringList qtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Registered only so that parse() doesn't refuse them; their values are never read here. The value
// name is what makes an option consume the next argument: without it, the "offscreen" of
// "-platform offscreen" would be taken for the client's address, and the host would refuse it as
// unexpected.
void letQtOptionsThrough(QCommandLineParser& parser) {
    for (const QString& name : qtOptionsWithValue) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString& name : qtFlags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The windows' --verbose (ui::verbose()).
QCommandLineOption verboseOption() {
    // Built anew at each call. The parser looks options up by name, so the object passed to
    // isSet() need not be the one that was added.
    return {QStringLiteral("verbose"),
            QStringLiteral("Say on standard error, in one line, why the game is silent when no "
                           "sound server answers or the desktop's event sounds are switched off.")};
}

} // namespace

// The program's name has to stay in front: parse() skips the first entry, and would otherwise lose
// a real argument.
QStringList argumentList(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

ProgramCommandLine::ProgramCommandLine(const QString& program, const QString& description)
    : m_program(program) {
    m_parser.setApplicationDescription(description);
    // As Qt writes its own options: "-platform offscreen" is one option, not six letters.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // This adds --help-all as well as --help, and read() answers both.
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    letQtOptionsThrough(m_parser);
}

// Uses parse(), which only records what it finds, where process() would exit by itself. Mistakes
// come first: "--help --bogus" prints the error and gives 1, not the help.
std::optional<int> ProgramCommandLine::read(const QStringList& arguments) {
    if (!m_parser.parse(arguments)) {
        return refuse(m_parser.errorText() + QStringLiteral(" See --help."));
    }
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("help-all"))) {
        // Without an application the parser cannot know the program's name.
        QString help = m_parser.helpText();
        help.replace(QStringLiteral("<executable_name>"), m_program);
        // Hidden options are missing from helpText(), so they are listed here from the same two
        // lists that registered them.
        if (m_parser.isSet(QStringLiteral("help-all"))) {
            help += QStringLiteral("\nQt's own options, passed to Qt (see its documentation):\n");
            for (const QString& name : qtOptionsWithValue) {
                help += QStringLiteral("  -%1 <value>\n").arg(name);
            }
            for (const QString& name : qtFlags) {
                help += QStringLiteral("  -%1\n").arg(name);
            }
        }
        print(stdout, help);
        return 0;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        print(stdout, m_program + ' ' + QStringLiteral(VELTARIN_VERSION) + '\n');
        return 0;
    }
    return std::nullopt;
}

// Only prints and returns the status; the caller must pass it on and stop.
int ProgramCommandLine::refuse(const QString& message) const {
    print(stderr, m_program + QStringLiteral(": ") + message + '\n');
    return 1;
}

// Address and level count only while exit is unset. "--level 5 host" fills in the address "host"
// before the level is refused, and so returns both the address and status 1.
ClientCommandLine clientCommandLine(const QStringList& arguments) {
    ProgramCommandLine command(QStringLiteral("veltarin-client"),
                               QStringLiteral("The Veltarin sea battle's window."));
    QCommandLineParser& parser = command.parser();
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
    parser.addOption(verboseOption());
    ClientCommandLine result;
    result.exit = command.read(arguments);
    // Tests whether a status is there, not its value: the 0 after --help ends here too.
    if (result.exit) {
        return result;
    }
    setVerbose(parser.isSet(verboseOption()));
    const QStringList given = parser.positionalArguments();
    if (given.size() > 1) {
        result.exit =
            command.refuse(QStringLiteral("one address at most, not \"%1\"").arg(given.join(' ')));
        return result;
    }
    result.address = given.isEmpty() ? QString() : given.first().trimmed();
    if (parser.isSet(level)) {
        bool ok = false;
        const int value = parser.value(level).toInt(&ok);
        // Text such as "two" clears ok, and "5" fails the range; either way the message quotes
        // what was typed. When --level is repeated, the last one counts.
        if (!ok || value < 1 || value > 4) {
            result.exit = command.refuse(
                QStringLiteral("--level takes 1 to 4, not \"%1\"").arg(parser.value(level)));
            return result;
        }
        result.level = value;
    }
    return result;
}

std::optional<int> hostCommandLine(const QStringList& arguments) {
    ProgramCommandLine command(
        QStringLiteral("veltarin-server"),
        QStringLiteral("The Veltarin sea battle's host window: a friend's client connects to it "
                       "on TCP port 1000."));
    command.parser().addOption(verboseOption());
    if (const std::optional<int> exit = command.read(arguments)) {
        return exit;
    }
    setVerbose(command.parser().isSet(verboseOption()));
    // The parser accepts positional arguments even when none are declared, so they are refused
    // here.
    if (!command.parser().positionalArguments().isEmpty()) {
        return command.refuse(QStringLiteral("unexpected argument \"%1\"; see --help")
                                  .arg(command.parser().positionalArguments().first()));
    }
    return std::nullopt;
}

// Has no --verbose: given here, it is an unknown option and ends with status 1.
SoloCommandLine soloCommandLine(const QStringList& arguments) {
    ProgramCommandLine command(
        QStringLiteral("veltarin-solo"),
        QStringLiteral("Play the Veltarin sea battle against the computer, at a level you "
                       "choose."));
    QCommandLineParser& parser = command.parser();
    const QCommandLineOption client(
        QStringLiteral("client"),
        QStringLiteral("The client window's program (default: the one beside this program)."),
        QStringLiteral("PROGRAM"));
    const QCommandLineOption opponent(
        QStringLiteral("opponent"),
        QStringLiteral("The computer opponent's program (default: the one beside this program)."),
        QStringLiteral("PROGRAM"));
    parser.addOptions({client, opponent});
    SoloCommandLine result;
    result.exit = command.read(arguments);
    if (result.exit) {
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.exit = command.refuse(QStringLiteral("unexpected argument \"%1\"; see --help")
                                         .arg(parser.positionalArguments().first()));
        return result;
    }
    // Neither option has a default, so value() is empty when it wasn't given. The paths are not
    // checked here.
    result.client = parser.value(client);
    result.opponent = parser.value(opponent);
    return result;
}

} // namespace ui

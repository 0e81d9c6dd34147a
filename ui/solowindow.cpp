#include "ui/solowindow.h"

#include "store/record.h"
#include "ui/event_sounds.h"
#include "ui/statistics_window.h"
#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// A connection to the port on loopback is refused or taken at once; this only bounds a listener
// whose queue is full.
constexpr int AttemptMs = 2000;
// Between two tries of the port while the opponent starts.
constexpr int RetryMs = 50;
// Long enough for a start on a loaded machine; an opponent that has not answered by then will not.
constexpr int AnswerMs = 15000;
// The opponent stops within this of SIGTERM; after it, it is killed.
constexpr int StopMs = 3000;

const QString LevelKey = QStringLiteral("level");
// The opponent's levels, 1 to this, weakest first, as the texts list them.
constexpr int LevelCount = static_cast<int>(std::size(texts::solo::Levels));
static_assert(LevelCount == store::ComputerLevels, "a line of the record under every level");

// A fresh object for each use: it lives until the end of the caller's expression, and its
// destructor writes out what was set.
std::unique_ptr<QSettings> settingsOf(const SoloSetup& setup) {
    if (setup.settingsFile.isEmpty()) {
        return std::make_unique<QSettings>(QStringLiteral("veltarin"),
                                           QStringLiteral("veltarin-solo"));
    }
    return std::make_unique<QSettings>(setup.settingsFile, QSettings::IniFormat);
}

QString lastLine(const QString& text) {
    // Trimmed first, so that a closing line break does not count as an empty last line: "a\nb\n"
    // gives "b". Empty text gives an empty string.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

SoloWindow::SoloWindow(SoloSetup setup, QWidget* parent)
    : QWidget(parent, ui::windowFlags()), m_setup(std::move(setup)) {
    buildControls();
    connectProcesses();
    if (!m_setup.recordPath.isEmpty()) {
        // The summary beside the record, in the common case, costs a small file's read; a record
        // that must be read itself waits for the first paint.
        if (const std::optional<store::LevelSummaries> levels =
                store::readSummary(m_setup.recordPath)) {
            showRecord(*levels);
            m_recordAsked = true;
        }
    }
}

void SoloWindow::buildControls() {
    setWindowTitle(texts::solo::Title);
    setWindowIcon(ui::windowIcon());
    QApplication::setApplicationDisplayName(texts::solo::Title);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // grows and shrinks with what it says
    auto* choose = new QLabel(texts::solo::Choose, this);
    QFont bold = choose->font();
    bold.setBold(true);
    choose->setFont(bold);
    layout->addWidget(choose);

    m_levels = new QButtonGroup(this);
    constexpr int LineWidth = 380;
    constexpr int Indent = 24;
    for (int level = 1; level <= LevelCount; ++level) {
        const texts::solo::Level& text = texts::solo::Levels[level - 1];
        auto* option = new QRadioButton(text.name, this);
        option->setObjectName(QStringLiteral("level%1").arg(level));
        m_levels->addButton(option, level);
        auto* head = new QHBoxLayout;
        head->addWidget(option);
        head->addStretch(1);
        auto* shots = new QLabel(text.shots, this);
        shots->setForegroundRole(QPalette::PlaceholderText); // lighter than the name it follows
        head->addWidget(shots);
        layout->addLayout(head);
        auto* line = new QLabel(text.line, this);
        line->setWordWrap(true);
        line->setFixedWidth(LineWidth);
        line->setBuddy(option);
        auto* row = new QHBoxLayout;
        row->addSpacing(Indent); // under the button's text, not its circle
        row->addWidget(line);
        layout->addLayout(row);
        // What the record says of the level, filled in by showRecord() once a game against it
        // has been played.
        auto* played = new QLabel(this);
        played->setObjectName(QStringLiteral("record%1").arg(level));
        QFont italic = played->font();
        italic.setItalic(true);
        played->setFont(italic);
        played->hide();
        m_records.push_back(played);
        auto* recordRow = new QHBoxLayout;
        recordRow->addSpacing(Indent);
        recordRow->addWidget(played);
        layout->addLayout(recordRow);
        layout->addSpacing(4);
    }
    // The last level chosen; at first the strongest, as the opponent plays by default.
    const int saved = settingsOf(m_setup)->value(LevelKey, LevelCount).toInt();
    QAbstractButton* option = m_levels->button(saved);
    (option != nullptr ? option : m_levels->button(LevelCount))->setChecked(true);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setFixedWidth(LineWidth + Indent);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    layout->addWidget(m_message);

    auto* commandRow = new QHBoxLayout;
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setReadOnly(true);
    m_command->hide();
    m_copy = new QPushButton(texts::solo::Copy, this);
    m_copy->setAutoDefault(false);
    m_copy->hide();
    commandRow->addWidget(m_command, 1);
    commandRow->addWidget(m_copy);
    layout->addLayout(commandRow);

    auto* buttons = new QHBoxLayout;
    auto* sound = new QCheckBox(texts::solo::Sound, this);
    sound->setObjectName(QStringLiteral("sound"));
    sound->setChecked(ui::soundSetting());
    connect(sound, &QCheckBox::toggled, this, &ui::setSoundSetting);
    buttons->addWidget(sound);
    m_alone = new QPushButton(texts::solo::ClientAlone, this);
    m_alone->setObjectName(QStringLiteral("alone"));
    m_alone->setAutoDefault(false);
    m_alone->hide();
    m_statistics = new QPushButton(texts::solo::Statistics, this);
    m_statistics->setObjectName(QStringLiteral("statistics"));
    m_statistics->setAutoDefault(false);
    m_statistics->setVisible(!m_setup.recordPath.isEmpty());
    m_play = new QPushButton(texts::solo::Play, this);
    m_play->setObjectName(QStringLiteral("play"));
    m_play->setDefault(true);
    buttons->addWidget(m_statistics);
    buttons->addStretch(1);
    buttons->addWidget(m_alone);
    buttons->addWidget(m_play);
    layout->addLayout(buttons);
    // On the level checked: the arrows move from it, and Return plays it.
    m_levels->checkedButton()->setFocus();
}

void SoloWindow::connectProcesses() {
    connect(m_play, &QPushButton::clicked, this, &SoloWindow::play);
    connect(m_statistics, &QPushButton::clicked, this, &SoloWindow::showStatistics);
    connect(m_alone, &QPushButton::clicked, this, [this] {
        saveLevel();
        startClient();
    });
    connect(m_copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_command->text()); });

    m_opponent.setProcessChannelMode(QProcess::ForwardedOutputChannel); // its game lines are ours
    connect(&m_opponent, &QProcess::readyReadStandardError, this, [this] {
        m_opponentErrors += QString::fromLocal8Bit(m_opponent.readAllStandardError());
    });
    connect(&m_opponent, &QProcess::finished, this, &SoloWindow::opponentExited);
    connect(&m_opponent, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && m_stage == Stage::Waiting) {
            m_retry.stop();
            m_giveUp.stop();
            dropAttempt();
            report(Problem::Failed, m_opponent.errorString());
        }
    });
    m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_client, &QProcess::started, this, &QWidget::hide);
    connect(&m_client, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                clientExited(status == QProcess::NormalExit ? exitCode : 1);
            });
    connect(&m_client, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            stopOpponent();
            report(Problem::ClientFailed);
        }
    });

    connect(&m_probe, &net::PortProbe::answered, this, &SoloWindow::portAnswered);
    connect(&m_probe, &net::PortProbe::silent, this, [this] {
        // Out of the probe's own signal before it is used again; an attempt made since then has
        // its own answer coming.
        QTimer::singleShot(0, this, [this, attempt = m_attempts] {
            if (attempt == m_attempts) {
                portSilent();
            }
        });
    });
    m_attempt.setSingleShot(true);
    m_attempt.setInterval(AttemptMs);
    connect(&m_attempt, &QTimer::timeout, this, [this] {
        // A connection that hangs counts as no answer.
        dropAttempt();
        portSilent();
    });
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &SoloWindow::tryPort);
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(AnswerMs);
    connect(&m_giveUp, &QTimer::timeout, this, [this] {
        m_retry.stop();
        dropAttempt();
        m_stage = Stage::Idle; // before the stop, whose exit is not a failure to bind
        stopOpponent();
        report(Problem::NoAnswer);
    });
}

SoloWindow::~SoloWindow() {
    // After a finished game this returns at once, since clientExited() has already stopped the
    // opponent; it matters when the window goes earlier.
    stopOpponent();
    if (m_client.state() != QProcess::NotRunning) {
        // Without this the wait below would deliver finished() to clientExited(), which would emit
        // this window's own signal during its destruction.
        m_client.disconnect(this);
        m_client.terminate();
        if (!m_client.waitForFinished(StopMs)) {
            m_client.kill();
            m_client.waitForFinished();
        }
    }
}

void SoloWindow::keyPressEvent(QKeyEvent* event) {
    // While a start is under way the button is disabled and the key goes to the base class, so
    // Return cannot begin a second start.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_play->isEnabled()) {
        m_play->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

int SoloWindow::level() const {
    return m_levels->checkedId();
}

void SoloWindow::saveLevel() {
    settingsOf(m_setup)->setValue(LevelKey, level());
}

void SoloWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_recordAsked) {
        // After the window is on the screen: reading the record loads SQLite, which would cost
        // the start a tenth of a bare window's memory.
        m_recordAsked = true;
        QTimer::singleShot(0, this, &SoloWindow::readRecord);
    }
}

void SoloWindow::readRecord() {
    if (m_setup.recordPath.isEmpty()) {
        return;
    }
    QString error;
    const store::LevelSummaries levels = store::summarizeRecord(m_setup.recordPath, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "veltarin-solo: %s\n", qPrintable(error));
    }
    showRecord(levels);
}

void SoloWindow::showRecord(const store::LevelSummaries& levels) {
    for (int level = 1; level <= LevelCount; ++level) {
        const store::LevelSummary& summary = levels[static_cast<std::size_t>(level - 1)];
        QLabel* played = m_records[static_cast<std::size_t>(level - 1)];
        played->setText(summary.games == 0 ? QString()
                                           : texts::solo::record(summary.games, summary.wins,
                                                                 summary.bestWin.value_or(0)));
        played->setVisible(summary.games > 0);
    }
}

void SoloWindow::showStatistics() {
    QString error;
    const std::vector<store::FinishedGame> games = store::readGames(m_setup.recordPath, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "veltarin-solo: %s\n", qPrintable(error));
    }
    auto* statistics = new ui::StatisticsWindow(games, this); // deletes itself when closed
    statistics->setObjectName(QStringLiteral("statisticsWindow"));
    statistics->show();
}

void SoloWindow::play() {
    saveLevel();
    // Clears the last problem with its command and extra button. It also enables play and sets
    // Idle, so the lines that undo this must come after it.
    report(Problem::None);
    m_play->setEnabled(false);
    m_message->setText(texts::solo::Starting);
    m_message->show();
    m_stage = Stage::Before;
    tryPort();
}

void SoloWindow::dropAttempt() {
    m_attempt.stop();
    m_probe.abort();
    ++m_attempts; // after the abort: whatever it says belongs to the try it ended
}

void SoloWindow::tryPort() {
    dropAttempt();
    m_probe.tryPort(m_setup.port);
    m_attempt.start();
}

void SoloWindow::portAnswered() {
    // The connection only tested the port and is closed at once, before the client makes its own.
    dropAttempt();
    switch (m_stage) {
    case Stage::Before:
    case Stage::AfterExit:
        report(Problem::PortServed);
        break;
    case Stage::Waiting:
        // Left running, this timer would stop the opponent in the middle of the game and report
        // that it never answered.
        m_giveUp.stop();
        startClient();
        break;
    case Stage::Idle:
    case Stage::Playing:
        break;
    }
}

void SoloWindow::portSilent() {
    // A refusal arrives with this timer still running; left alone, it could count the same try as
    // silent a second time.
    m_attempt.stop();
    switch (m_stage) {
    case Stage::Before:
        startOpponent();
        break;
    case Stage::Waiting:
        // Goes on until m_giveUp ends it: with 50 ms between tries and 15000 ms in all, at most
        // about 300 tries.
        m_retry.start();
        break;
    case Stage::AfterExit:
        // Nothing holds the port, yet the bind failed. Port 1000 is below 1024 and gives NoRight;
        // port 5000 gives Failed with the opponent's last error line.
        if (m_setup.port < 1024) {
            report(Problem::NoRight);
        } else {
            report(Problem::Failed, lastLine(m_opponentErrors));
        }
        break;
    case Stage::Idle:
    case Stage::Playing:
        break;
    }
}

void SoloWindow::startOpponent() {
    m_stage = Stage::Waiting;
    m_opponentErrors.clear();
    if (!openLifeline()) {
        report(Problem::Failed, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QStringList arguments = m_setup.runOpponentAs.mid(1);
    if (!m_setup.runOpponentAs.isEmpty()) {
        arguments << m_setup.opponent;
    }
    arguments << QStringLiteral("--listen") << QStringLiteral("127.0.0.1")
              << QStringLiteral("--port") << QString::number(m_setup.port)
              << QStringLiteral("--level") << QString::number(level())
              << QStringLiteral("--lifeline") << QString::number(m_lifelineRead)
              << QStringLiteral("--state-dir") << m_setup.opponentStateDir
              << m_setup.opponentOptions;
    // Only the read end crosses to the opponent: a write end there would keep its own pipe open.
    m_opponent.setChildProcessModifier([read = m_lifelineRead] { ::fcntl(read, F_SETFD, 0); });
    m_opponent.start(m_setup.runOpponentAs.isEmpty() ? m_setup.opponent
                                                     : m_setup.runOpponentAs.first(),
                     arguments);
    closeLifeline(m_lifelineRead);
    m_giveUp.start();
    m_retry.start();
}

void SoloWindow::opponentExited(int exitCode, QProcess::ExitStatus status) {
    if (m_stage != Stage::Waiting) {
        return; // stopped by us, or gone while the game is on: the client shows the lost link
    }
    // Both timers and any try under way end here, so that nothing left from the wait acts on an
    // opponent that is gone.
    m_retry.stop();
    m_giveUp.stop();
    dropAttempt();
    if (status == QProcess::NormalExit && exitCode == 2) {
        // Its "cannot bind": whether something answers there now tells a taken port from a
        // missing right.
        m_stage = Stage::AfterExit;
        tryPort();
        return;
    }
    report(Problem::Failed, lastLine(m_opponentErrors));
}

void SoloWindow::startClient() {
    m_stage = Stage::Playing;
    // The client holds the opponent's pipe open too, so that its game goes on if this window dies.
    m_client.setChildProcessModifier([write = m_lifelineWrite] {
        if (write >= 0) {
            ::fcntl(write, F_SETFD, 0);
        }
    });
    // The level for the record of games, when the opponent is the one this window started.
    QStringList arguments;
    if (m_lifelineWrite >= 0) {
        arguments << QStringLiteral("--level") << QString::number(level());
    }
    m_client.start(m_setup.client, arguments << QStringLiteral("127.0.0.1"));
}

void SoloWindow::clientExited(int exitCode) {
    m_stage = Stage::Idle;
    stopOpponent();
    // Emitted last, with the opponent already stopped, since a receiver may end the program on it.
    emit finished(exitCode);
}

bool SoloWindow::openLifeline() {
    closeLifeline(m_lifelineRead);
    closeLifeline(m_lifelineWrite);
    int ends[2];
    // Close-on-exec, so that no other program this one starts holds it by chance.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    m_lifelineRead = ends[0];
    m_lifelineWrite = ends[1];
    return true;
}

void SoloWindow::closeLifeline(int& end) {
    if (end >= 0) {
        ::close(end);
        end = -1;
    }
}

void SoloWindow::stopOpponent() {
    closeLifeline(m_lifelineRead);
    closeLifeline(m_lifelineWrite);
    if (m_opponent.state() == QProcess::NotRunning) {
        return;
    }
    m_opponent.terminate();
    if (!m_opponent.waitForFinished(StopMs)) {
        m_opponent.kill();
        m_opponent.waitForFinished();
    }
}

void SoloWindow::report(Problem problem, const QString& detail) {
    m_stage = Stage::Idle;
    if (problem != Problem::None) {
        closeLifeline(m_lifelineRead); // no opponent of ours runs: a client alone needs none
        closeLifeline(m_lifelineWrite);
    }
    m_problem = problem;
    m_play->setEnabled(true);
    const int port = m_setup.port;
    QString message;
    switch (problem) {
    case Problem::None:
        break;
    case Problem::PortServed:
        message = texts::solo::portServed(port);
        break;
    case Problem::NoRight:
        message = texts::solo::noRight(port);
        break;
    case Problem::Failed:
        message = texts::solo::failed(detail);
        break;
    case Problem::NoAnswer:
        message = texts::solo::NoAnswer;
        break;
    case Problem::ClientFailed:
        message = texts::solo::ClientFailed;
        break;
    }
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    const bool command = problem == Problem::NoRight;
    m_command->setText(
        command ? QStringLiteral("sudo setcap cap_net_bind_service=+ep ") +
                      texts::host::shellQuoted(QFileInfo(m_setup.opponent).absoluteFilePath())
                : QString());
    m_command->setCursorPosition(0);
    m_command->setVisible(command);
    m_copy->setVisible(command);
    m_alone->setVisible(problem != Problem::None && problem != Problem::ClientFailed);
    QWidget::show();
}
// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_solowindow.cpp"

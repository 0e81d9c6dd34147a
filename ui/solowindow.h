// The window for playing the computer: the player chooses a level and presses «Играть»; the
// window starts the computer opponent on loopback at that level, then the client window with
// 127.0.0.1 in its address box, and hides. When the client window closes, it stops the opponent
// and reports the client's exit status through finished().
//
// Whether the opponent listens is told without reading its words: the port is tried before it
// starts (a connection there means another program serves it already); then it is tried again
// and again until it answers, or the opponent exits. An exit with status 2 is its "cannot bind";
// a port that then answers was taken meanwhile, and one that does not, below 1024, lacked the
// right to bind.
//
// The opponent never outlives the two windows: it watches the read end of a pipe whose write end
// this window and the client window hold, and stops once both are gone, however they end.
#pragma once

#include "net/port_probe.h"
#include "protocol/port.h"
#include "store/record.h"
#include "ui/solo_setup.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QButtonGroup;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class SoloWindow : public QWidget {
    Q_OBJECT
public:
    // What the window says below the levels.
    enum class Problem : std::uint8_t {
        None,         // nothing: the levels and «Играть»
        PortServed,   // another program serves the port
        NoRight,      // the opponent may not bind a port below 1024
        Failed,       // the opponent did not start for another reason
        NoAnswer,     // the opponent runs but does not answer on the port
        ClientFailed, // the client window's program did not start
    };

    explicit SoloWindow(SoloSetup setup, QWidget* parent = nullptr);
    ~SoloWindow() override;

    // The level chosen, 1 to 4.
    int level() const;
    Problem problem() const { return m_problem; }
    // For tests: the two programs as started (their programs and arguments).
    const QProcess& opponentProcess() const { return m_opponent; }
    const QProcess& clientProcess() const { return m_client; }

protected:
    // Return and Enter press «Играть» wherever the focus is, as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    // The first paint asks for the record's lines under the levels.
    void paintEvent(QPaintEvent* event) override;

signals:
    // The client window closed (its exit status; 1 when it could not start): the opponent has
    // been stopped, and the program should end.
    void finished(int clientStatus);

private:
    void buildControls();
    // The buttons, the two programs, the tries of the port and their timers.
    void connectProcesses();
    void play();
    void startOpponent();
    void tryPort();
    // Ends the try of the port under way, if any; an answer to it that is still to come is ignored.
    void dropAttempt();
    void portAnswered();
    void portSilent();
    void opponentExited(int exitCode, QProcess::ExitStatus status);
    void startClient();
    void clientExited(int exitCode);
    void stopOpponent();
    // The pipe the opponent watches; closes any copy still open here.
    bool openLifeline();
    void closeLifeline(int& end);
    // Says `problem` (with the opponent's own `detail` for Failed), offers what to do, and shows
    // the window again.
    void report(Problem problem, const QString& detail = {});
    void saveLevel();
    // Reads the record and opens the chart of the wins.
    void showStatistics();
    // Reads the record itself (rewriting its summary) and shows what it says.
    void readRecord();
    // The line under each level played.
    void showRecord(const store::LevelSummaries& levels);

    // Where a connection attempt to the port stands.
    enum class Stage : std::uint8_t {
        Idle,      // before «Играть», or after a problem
        Before,    // tried before the opponent starts: does something serve the port already?
        Waiting,   // the opponent starts: does it answer yet?
        AfterExit, // the opponent exited with "cannot bind": does something else answer?
        Playing,   // the client window is open
    };

    SoloSetup m_setup;
    QButtonGroup* m_levels = nullptr;
    QLabel* m_message = nullptr;
    QLineEdit* m_command = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_alone = nullptr;
    QPushButton* m_statistics = nullptr;
    std::vector<QLabel*> m_records; // under each level, weakest first
    bool m_recordAsked = false;
    QProcess m_opponent;
    QProcess m_client;
    net::PortProbe m_probe;
    QTimer m_attempt;   // one try of the port that has not been answered yet
    int m_attempts = 0; // tries so far, so that a late answer to an earlier one is told apart
    QTimer m_retry;     // the next try of the port while the opponent starts
    QTimer m_giveUp;    // the opponent has had long enough to answer
    Stage m_stage = Stage::Idle;
    Problem m_problem = Problem::None;
    QString m_opponentErrors;
    // The pipe's read end, given to the opponent only, and its write end, kept here and given to
    // the client; -1 when closed.
    int m_lifelineRead = -1;
    int m_lifelineWrite = -1;
};

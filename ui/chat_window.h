// «Вельтарин - Чат»: the conversation with the opponent, in a small window of its own beside the
// game's, whose layout stays as it is. Ctrl+T in the game's window opens it while a channel is up
// (net/chat_channel.h), and the game's status line says why not otherwise. It holds the
// conversation of this channel only, and nothing of it is kept once the windows close.
//
// A message of the opponent's opens the window without taking the focus from the board; the
// game's status line says «Новое сообщение от противника» until the window is activated, and a
// screen reader hears the message through the game window's notification (ui/line_announcer.h).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace net {
class ChatLink;
}

namespace ui {

class ChatWindow : public QWidget {
    Q_OBJECT
public:
    // A window of `gameWindow`'s, which it closes with, over `link`. `statusLine` is the game's;
    // `unavailable` gives the text it shows for Ctrl+T without a channel.
    ChatWindow(QWidget* gameWindow, QLabel* statusLine, net::ChatLink& link,
               std::function<QString()> unavailable);

    // Ctrl+T: the window, active and ready for typing, or the reason in the status line.
    void open();

    // For tests: the conversation as shown, one line a message, and the line typed in (null
    // until the first channel opens or Ctrl+T shows the window).
    QString conversation() const;
    QLineEdit* input() const { return m_input; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void onOpened();
    void onReceived(const QString& text);
    void onClosed();
    void sendTyped();
    void placeBesideTheGame();
    // The conversation and the line, made when a channel first opens or the window first shows:
    // a game window that never chats never loads the text editor's code.
    void buildControls();

    QWidget* m_gameWindow;
    QLabel* m_statusLine;
    net::ChatLink& m_link;
    std::function<QString()> m_unavailable;
    QPlainTextEdit* m_conversation = nullptr;
    QLineEdit* m_input = nullptr;
    QString m_statusBeforeNotice; // what the status line said before «Новое сообщение…»
    // A message showed the window while the game's window was active, and the focus at
    // m_focusBefore goes back there should the window system activate this one.
    bool m_givingFocusBack = false;
    QPointer<QWidget> m_focusBefore;
    bool m_placed = false;
};

} // namespace ui

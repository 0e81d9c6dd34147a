#include "ui/chat_window.h"

#include "net/chat_channel.h"
#include "protocol/chat.h"
#include "protocol/peer_text.h"
#include "ui/line_announcer.h"
#include "ui/texts.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

// Room for a few lines of conversation beside the game's window.
constexpr int ChatWidth = 320;
constexpr int ChatHeight = 260;
// Between the game's window and this one.
constexpr int Gap = 8;
// How long after a show the window system's own activation of the window is waited for.
constexpr int ActivationWaitMs = 500;

} // namespace

ChatWindow::ChatWindow(QWidget* gameWindow, QLabel* statusLine, net::ChatLink& link,
                       std::function<QString()> unavailable)
    : QWidget(gameWindow, Qt::Window), m_gameWindow(gameWindow), m_statusLine(statusLine),
      m_link(link), m_unavailable(std::move(unavailable)) {
    setObjectName(QStringLiteral("chatWindow"));
    setWindowTitle(texts::chat::Title);
    resize(ChatWidth, ChatHeight);

    connect(&m_link, &net::ChatLink::opened, this, &ChatWindow::onOpened);
    connect(&m_link, &net::ChatLink::received, this, &ChatWindow::onReceived);
    connect(&m_link, &net::ChatLink::closed, this, &ChatWindow::onClosed);
    auto* openKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), gameWindow);
    connect(openKey, &QShortcut::activated, this, &ChatWindow::open);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

void ChatWindow::buildControls() {
    if (m_conversation != nullptr) {
        return;
    }
    m_conversation = new QPlainTextEdit(this);
    m_input = new QLineEdit(this);
    m_conversation->setObjectName(QStringLiteral("chatConversation"));
    m_conversation->setReadOnly(true);
    m_conversation->setAccessibleName(texts::chat::ConversationName);
    m_input->setObjectName(QStringLiteral("chatInput"));
    m_input->setAccessibleName(texts::chat::InputName);
    // Counted in UTF-16 units, so never more characters than a message may hold.
    m_input->setMaxLength(static_cast<int>(protocol::chat::MaxMessageChars));
    m_input->setEnabled(m_link.isOpen());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_conversation);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    connect(m_input, &QLineEdit::returnPressed, this, &ChatWindow::sendTyped);
}

void ChatWindow::open() {
    if (!m_link.isOpen()) {
        m_statusLine->setText(m_unavailable());
        return;
    }
    buildControls();
    placeBesideTheGame();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    m_givingFocusBack = false;
    show();
    raise();
    activateWindow();
    m_input->setFocus(Qt::ShortcutFocusReason);
}

QString ChatWindow::conversation() const {
    return m_conversation != nullptr ? m_conversation->toPlainText() : QString();
}

void ChatWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (m_givingFocusBack) {
            // Activated by the show alone: the player was on the game's window.
            m_givingFocusBack = false;
            m_gameWindow->activateWindow();
            if (m_focusBefore) {
                m_focusBefore->setFocus(Qt::ActiveWindowFocusReason);
            }
        } else if (m_statusLine->text() == texts::chat::NewMessage) {
            m_statusLine->setText(m_statusBeforeNotice);
        }
    }
    QWidget::changeEvent(event);
}

void ChatWindow::onOpened() {
    buildControls();
    // A new channel, a new conversation.
    m_conversation->clear();
    m_input->setEnabled(true);
}

void ChatWindow::onReceived(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return;
    }
    buildControls();
    const QString line = texts::chat::Theirs + text;
    m_conversation->appendPlainText(line);
    if (auto* announcer = m_gameWindow->findChild<access::LineAnnouncer*>()) {
        announcer->say(line);
    }
    if (!isVisible()) {
        // Shown, but the focus stays where the player has it: on the board, mid-aim.
        placeBesideTheGame();
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        // Some window systems activate a window shown all the same; then the game's window
        // takes the activation back at once.
        m_givingFocusBack = m_gameWindow->isActiveWindow();
        m_focusBefore = QApplication::focusWidget();
        show();
        QTimer::singleShot(ActivationWaitMs, this, [this] { m_givingFocusBack = false; });
    }
    if (!isActiveWindow()) {
        if (m_statusLine->text() != texts::chat::NewMessage) {
            m_statusBeforeNotice = m_statusLine->text();
        }
        m_statusLine->setText(texts::chat::NewMessage);
    }
}

void ChatWindow::onClosed() {
    buildControls();
    m_input->setEnabled(false);
    m_conversation->appendPlainText(texts::chat::Closed);
}

void ChatWindow::sendTyped() {
    const QString typed = m_input->text();
    if (typed.trimmed().isEmpty() || !m_link.send(typed)) {
        return;
    }
    // Shown as the opponent will see it: one line.
    m_conversation->appendPlainText(
        texts::chat::Ours +
        QString::fromStdString(protocol::isolatedPeerText(typed.toStdString())));
    m_input->clear();
}

void ChatWindow::placeBesideTheGame() {
    if (m_placed) {
        return;
    }
    m_placed = true;
    const QRect game = m_gameWindow->frameGeometry();
    move(game.right() + Gap, game.top());
}

} // namespace ui

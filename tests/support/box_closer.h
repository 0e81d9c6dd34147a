// A hand that closes the message boxes a window opens, the way the player would.
#pragma once

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace testing {

// What a message box showed.
struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
    QPoint centre;       // of the box, on the screen
    QPoint windowCentre; // of the window it belongs to
};

// Closes every message box that a handler opens with exec(), the way the player would, and
// remembers what each one showed. `whileOpen` runs first while each box is up, for what must
// happen behind a box.
class BoxCloser {
public:
    explicit BoxCloser(std::function<void()> whileOpen = {}) : m_whileOpen(std::move(whileOpen)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Held while this box is handled: `whileOpen` may spin the event loop with the box
            // still up.
            m_timer.stop();
            const QWidget* window =
                box->parentWidget() != nullptr ? box->parentWidget()->window() : box;
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                          box->buttons().size(), box->frameGeometry().center(),
                          window->frameGeometry().center()});
            if (m_whileOpen) {
                m_whileOpen();
            }
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                    : box->reject();
            m_timer.start();
        });
        m_timer.start();
    }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

    QList<Box> boxes;

private:
    std::function<void()> m_whileOpen;
    QTimer m_timer;
};

} // namespace testing

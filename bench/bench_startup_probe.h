// What the start-up probes share: report on stdout the moment the window has been shown
// and painted once, then quit. The parent (bench_startup) times the start until that byte.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class ShownProbe : public QObject {
public:
    explicit ShownProbe(QWidget& window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            // Once the first paint has been delivered and flushed, the window is on screen.
            QTimer::singleShot(0, [] {
                std::fputc('S', stdout);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

// What the start-up probes share: report on stdout the moment the window has been shown and
// painted once, then stay for the settling time (VELTARIN_PROBE_SETTLE_MS, 0 by default), so that
// what the window loads after it shows is loaded too, and quit. The parent (bench_startup) times
// the start by the window's MapNotify on an X server, or by that byte on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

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
                const char* settle = std::getenv("VELTARIN_PROBE_SETTLE_MS");
                QTimer::singleShot(settle != nullptr ? std::atoi(settle) : 0, &QApplication::quit);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

// Counts the paint events a widget gets: install it as the widget's event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace testing {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

} // namespace testing

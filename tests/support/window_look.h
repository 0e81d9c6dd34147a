// Checks of a window's look that the client window and the host window share: finding a control
// by the name the window gives it, and whether a text fits inside the control that shows it.
#pragma once

#include <QFontMetrics>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <QtGlobal>

namespace testing {

// The child of `window` called `name`; a missing control ends the test program, since every
// check after it would be about nothing.
template <typename T> T* controlOf(const QWidget& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) {
        qFatal("no control %s", name);
    }
    return w;
}

// Why `text` would not fit inside the control `name` of `window`, empty where it fits. A button
// holds it on one line inside its frame; a label holds it wrapped, the game line in at most two
// lines of its font, every other label in one.
inline QString misfit(const QWidget& window, const QString& name, const QString& text) {
    const auto* w = window.findChild<QWidget*>(name);
    if (w == nullptr) {
        return "no control " + name;
    }
    const QFontMetrics metrics(w->font());
    if (qobject_cast<const QPushButton*>(w) != nullptr) {
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const int needed = metrics.horizontalAdvance(text) + 2 * frame + 4;
        return needed <= w->width() ? QString() : QString("%1 wide").arg(needed);
    }
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, w->width(), 1000), Qt::TextWordWrap, text);
    if (needed.width() > w->width()) {
        return QString("%1 wide").arg(needed.width());
    }
    if (needed.height() > w->height()) {
        return QString("%1 high").arg(needed.height());
    }
    const int lines = needed.height() / metrics.lineSpacing();
    if (lines > (name == QLatin1String("lblGame") ? 2 : 1)) {
        return QString("%1 lines").arg(lines);
    }
    return {};
}

} // namespace testing

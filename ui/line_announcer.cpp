#include "ui/line_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QTimer>

namespace ui::access {

namespace {

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(LineAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<const LineAnnouncer*>(object())->announcement();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* announcerFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ui::access::LineAnnouncer") && object != nullptr) {
        // Qt's cache owns the interfaces that factories make.
        return new AnnouncerAccessible(static_cast<LineAnnouncer*>(object));
    }
    return nullptr;
}

} // namespace

LineAnnouncer::LineAnnouncer(QWidget* window, const QList<QLabel*>& lines) : QWidget(window) {
    static const bool installed = [] {
        QAccessible::installFactory(&announcerFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("lineAnnouncer"));
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QLabel* line : lines) {
        m_lines.append(line);
        m_said.append(line->text());
        m_changed.append(false);
        line->installEventFilter(this);
    }
}

bool LineAnnouncer::eventFilter(QObject* watched, QEvent* event) {
    // A label has no signal for a new text; it repaints as the text changes, so the new text is
    // looked at as it is about to show.
    if (event->type() == QEvent::Paint) {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i] == watched && m_lines[i]->text() != m_said[i]) {
                m_said[i] = m_lines[i]->text();
                m_changed[i] = true;
                // The lines that change together are said together, in their order: a reader
                // would cut the first short to say the second.
                if (!m_pending) {
                    m_pending = true;
                    QTimer::singleShot(0, this, &LineAnnouncer::announce);
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LineAnnouncer::announce() {
    m_pending = false;
    QStringList news;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_changed[i] && !m_said[i].isEmpty()) {
            // Each line a sentence of its own: the status line ends in no stop.
            const QChar last = m_said[i].back();
            const bool stopped =
                last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
            news << (stopped ? m_said[i] : m_said[i] + QLatin1Char('.'));
        }
        m_changed[i] = false;
    }
    if (news.isEmpty()) {
        return;
    }
    m_announcement = news.join(QLatin1Char(' '));
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    // A reader speaks a notification as it shows, and takes a second show without a hide between
    // for the same news (Orca does): hidden, then shown.
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace ui::access

#include "ui/line_announcer.h"

#include "ui/boardcanvas.h"
#include "ui/cell_name.h"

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

LineAnnouncer::LineAnnouncer(QWidget* window, const QList<QLabel*>& lines,
                             const QList<BoardCanvas*>& boards)
    : QWidget(window) {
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
    for (BoardCanvas* board : boards) {
        // A cell that a key changed is said as a shot's is, once when it was a shot.
        const auto sayCell = [this, board](QPoint cell) {
            const game::Cell c{cell.x() + 1, cell.y() + 1};
            const QString name = cellName(c, board->cellStates().at(c));
            if (!m_cells.contains(name)) {
                m_cells << name;
            }
            schedule();
        };
        connect(board, &BoardCanvas::shotMarked, this, sayCell);
        connect(board, &BoardCanvas::aimedCellChanged, this, sayCell);
    }
}

void LineAnnouncer::say(const QString& news) {
    m_notes << news;
    schedule();
}

bool LineAnnouncer::eventFilter(QObject* watched, QEvent* event) {
    // A label has no signal for a new text; it repaints as the text changes, so the new text is
    // looked at as it is about to show.
    if (event->type() == QEvent::Paint) {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i] == watched && m_lines[i]->text() != m_said[i]) {
                schedule();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LineAnnouncer::schedule() {
    if (!m_pending) {
        m_pending = true;
        QTimer::singleShot(0, this, &LineAnnouncer::announce);
    }
}

void LineAnnouncer::takeChangedLines() {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i] && m_lines[i]->text() != m_said[i]) {
            m_said[i] = m_lines[i]->text();
            m_changed[i] = true;
        }
    }
}

void LineAnnouncer::announce() {
    m_pending = false;
    takeChangedLines();
    // Each piece a sentence of its own; the status line and a cell's name end in no stop.
    const auto sentence = [](const QString& text) {
        const QChar last = text.back();
        const bool stopped =
            last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
        return stopped ? text : text + QLatin1Char('.');
    };
    // What the player did, the game line, then where the shot landed, then the other lines.
    QStringList news;
    for (const QString& note : std::as_const(m_notes)) {
        news << sentence(note);
    }
    m_notes.clear();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_changed[i] && !m_said[i].isEmpty()) {
            news << sentence(m_said[i]);
        }
        m_changed[i] = false;
        if (i == 0) {
            for (const QString& cell : std::as_const(m_cells)) {
                news << sentence(cell);
            }
            m_cells.clear();
        }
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

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_line_announcer.cpp"

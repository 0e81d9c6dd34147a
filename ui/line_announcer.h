// The game line and the status line to a screen reader wherever its focus is. Both labels tell of
// each new text as a name change, but a reader speaks the name change only of the object it has
// the focus on (Orca does so), and the player's focus is on a board or a button, never on them.
// So each new text, once it shows, is also given to a notification, which readers speak
// wherever the focus is: after a shot the player hears «Вы ранили противника…», after the
// opponent's «Противник промазал. Ваш ход».
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace ui::access {

// An empty child of the window, of no size, that screen readers see as a notification.
class LineAnnouncer : public QWidget {
    Q_OBJECT
public:
    // Watches `lines`, children of `window`, from their present texts on.
    LineAnnouncer(QWidget* window, const QList<QLabel*>& lines);

    // The last text said, the notification's name.
    QString announcement() const { return m_announcement; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announce();

    QList<QPointer<QLabel>> m_lines; // in the order their news is said
    QStringList m_said;
    QList<bool> m_changed;
    bool m_pending = false;
    QString m_announcement;
};

} // namespace ui::access

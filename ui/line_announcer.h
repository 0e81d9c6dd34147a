// The game's news to a screen reader wherever its focus is. The game line and the status line
// tell of each new text as a name change, but a reader speaks the name change only of the object
// it has the focus on (Orca does so), and the player's focus is on a board or a button, never on
// them; a board cell's new name it does not speak at all. So each new text, the cell each shot
// landed on and the cell a key changed, is also given to a notification, which readers speak
// wherever the focus is: after a shot the player hears «Вы ранили противника. Ходите еще раз! Б2:
// попадание.», after the opponent's «Противник промазал. Ваш ход. Д5: промах.».
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class BoardCanvas;
class QLabel;

namespace ui::access {

// An empty child of the window, of no size, that screen readers see as a notification.
class LineAnnouncer : public QWidget {
    Q_OBJECT
public:
    // Watches `lines`, children of `window`, from their present texts on, the first the game
    // line, and the shots marked on `boards`.
    LineAnnouncer(QWidget* window, const QList<QLabel*>& lines,
                  const QList<BoardCanvas*>& boards = {});

    // Says `news` with the next news, before the game line's: what the player's own act did
    // where no line changes to tell it.
    void say(const QString& news);

    // The last news said, the notification's name.
    QString announcement() const { return m_announcement; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What changed since the last news is said at once, from the event loop: a shot sets the
    // lines and marks its cell in one handler, and said apart, each would cut the other short.
    void schedule();
    void announce();
    void takeChangedLines();

    QList<QPointer<QLabel>> m_lines;
    QStringList m_said;
    QList<bool> m_changed;
    QStringList m_notes; // said before the lines (say)
    QStringList m_cells; // the cells shots landed on, named
    bool m_pending = false;
    QString m_announcement;
};

} // namespace ui::access

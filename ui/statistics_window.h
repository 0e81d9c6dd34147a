// The player's wins against the computer as a picture: the shots of each won game, in the order
// they were won, one series per level with its own colour and marker shape (so that no colour has
// to be told apart), and each level's mean as a dashed line of the same colour. Drawn with
// QPainter from the record of games, which the window for playing the computer reads when the
// player asks for it.
#pragma once

#include "store/record.h"

#include <QPointF>
#include <QWidget>

#include <vector>

namespace ui {

// One level's wins on the chart: x the win's place among all the wins, from 1, oldest first; y
// its shots.
struct WinSeries {
    int level = 0;
    std::vector<QPointF> wins;
    double mean = 0;
};

// The series of the levels that have a win, weakest level first: the client's won games against
// a level of the computer, in time order.
std::vector<WinSeries> winSeries(const std::vector<store::FinishedGame>& games);

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(const std::vector<store::FinishedGame>& games,
                              QWidget* parent = nullptr);

    const std::vector<WinSeries>& series() const { return m_series; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<WinSeries> m_series;
    int m_winCount = 0;
};

} // namespace ui

/*
 * Picks the player's wins out of the finished games, groups them by level and paints them as a
 * chart: shots upwards, the wins in order of time to the right. The constructor does the grouping
 * through winSeries and keeps the result in m_series and m_winCount, which the paint event only
 * reads. Each paint lays the chart out anew from the widget's size and font, downwards: heading,
 * legend, then the plot in the height that remains. Levels count from 1 and the tables from 0,
 * hence the `level - 1` at each lookup.
 */
#include "ui/statistics_window.h"

#include "ui/texts.h"
#include "ui/window_layout.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace ui {
namespace {

// The two tables below take their length from here: with a fifth level in the texts they would
// still compile, and that level would get black and a circle.
constexpr int LevelCount = static_cast<int>(std::size(texts::solo::Levels));

// A colour and a marker shape a level, told apart under the common kinds of colour blindness
// (the Okabe-Ito palette), and by shape without colour.
constexpr std::array<QRgb, LevelCount> LevelColours{0xE69F00, 0x56B4E9, 0x009E73, 0xCC2277};
enum class Marker : std::uint8_t { Circle, Square, Triangle, Diamond };
constexpr std::array<Marker, LevelCount> LevelMarkers{Marker::Circle, Marker::Square,
                                                      Marker::Triangle, Marker::Diamond};

// Draws with the painter's current pen and brush, so the caller sets both first. The triangle and
// the diamond reach beyond `radius` because they fill less of their box: the diamond's
// half-diagonal of 1.25 gives an area of 3.1 radius squared, about the circle's.
void drawMarker(QPainter& painter, QPointF at, Marker marker, double radius) {
    switch (marker) {
    case Marker::Circle:
        painter.drawEllipse(at, radius, radius);
        break;
    case Marker::Square:
        painter.drawRect(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius));
        break;
    case Marker::Triangle: {
        const std::array<QPointF, 3> corners{QPointF(at.x(), at.y() - radius * 1.2),
                                             QPointF(at.x() + radius * 1.1, at.y() + radius * 0.9),
                                             QPointF(at.x() - radius * 1.1, at.y() + radius * 0.9)};
        painter.drawPolygon(corners.data(), static_cast<int>(corners.size()));
        break;
    }
    case Marker::Diamond: {
        const double r = radius * 1.25;
        const std::array<QPointF, 4> corners{
            QPointF(at.x(), at.y() - r), QPointF(at.x() + r, at.y()), QPointF(at.x(), at.y() + r),
            QPointF(at.x() - r, at.y())};
        painter.drawPolygon(corners.data(), static_cast<int>(corners.size()));
        break;
    }
    }
}

// The step between two labelled ticks for `span` units in at most `ticks` steps: 1, 2 or 5 times
// a power of ten.
double tickStep(double span, int ticks) {
    // For a span of 45 in 10 steps, raw is 4.5 and power 1; 1 and 2 are too small, so the step is
    // 5. Raising raw to at least 1 before the logarithm keeps the step from falling below 1: 7
    // wins in 10 steps still get 1.
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10 * power;
}

// The Russian locale writes a decimal comma, 41.36 as "41,4"; the plot's right margin is measured
// for that form.
QString decimal(double value) {
    return QLocale(QLocale::Russian).toString(value, 'f', 1);
}

} // namespace

// A win's x is its place among the kept wins of all levels, so the series share one axis and no
// two points share an x. Wins at levels 2, 1, 2 with 40, 50 and 44 shots give level 1 the point
// (2, 50) and level 2 the points (1, 40) and (3, 44), mean 42. Levels without a win are left out;
// the rest come in rising order.
std::vector<WinSeries> winSeries(const std::vector<store::FinishedGame>& games) {
    std::vector<const store::FinishedGame*> wins;
    for (const store::FinishedGame& game : games) {
        // The optional level is tested before it is read, and its range is checked here because
        // the painting indexes the names, colours and markers with it unchecked.
        if (game.won && game.role == store::FinishedGame::Role::Client && game.level &&
            *game.level >= 1 && *game.level <= LevelCount) {
            wins.push_back(&game);
        }
    }
    // Stable, so wins with the same finishing time keep the order they have in `games`.
    std::stable_sort(wins.begin(), wins.end(),
                     [](const auto* a, const auto* b) { return a->finishedAt < b->finishedAt; });
    std::vector<WinSeries> series;
    for (int level = 1; level <= LevelCount; ++level) {
        WinSeries one;
        one.level = level;
        double sum = 0;
        for (std::size_t i = 0; i < wins.size(); ++i) {
            if (*wins[i]->level == level) {
                one.wins.emplace_back(static_cast<double>(i + 1), wins[i]->shots);
                sum += wins[i]->shots;
            }
        }
        if (!one.wins.empty()) {
            one.mean = sum / static_cast<double>(one.wins.size());
            series.push_back(std::move(one));
        }
    }
    return series;
}

StatisticsWindow::StatisticsWindow(const std::vector<store::FinishedGame>& games, QWidget* parent)
    : QWidget(parent, Qt::Window), m_series(winSeries(games)) {
    setWindowTitle(texts::solo::StatisticsTitle);
    setWindowIcon(ui::windowIcon());
    // Closing the window deletes it, so it must be created with new, and a pointer kept elsewhere
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(420, 300);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    for (const WinSeries& one : m_series) {
        // Each kept win is in exactly one series, so the sum is also the x of the last win, where
        // the horizontal axis ends.
        m_winCount += static_cast<int>(one.wins.size());
    }
    setAccessibleName(texts::solo::ChartHeading);
    QStringList description;
    for (const WinSeries& one : m_series) {
        description << texts::solo::chartLegend(texts::solo::Levels[one.level - 1].name,
                                                static_cast<int>(one.wins.size()),
                                                decimal(one.mean));
    }
    // The chart is only painted, so a screen reader gets the legend's text, with counts and means,
    // from here.
    setAccessibleDescription(m_series.empty() ? texts::solo::NoWinsYet
                                              : description.join(QStringLiteral("; ")));
}

QSize StatisticsWindow::sizeHint() const {
    return {680, 440};
}

void StatisticsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int margin = line;

    QFont heading = font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    painter.setFont(heading);
    painter.setPen(colours.color(QPalette::Text));
    const int headingHeight = QFontMetrics(heading).height();
    painter.drawText(QRect(margin, margin / 2, width() - 2 * margin, headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, texts::solo::ChartHeading);
    // Back to the widget's own font, the one `metrics` and `line` were measured with.
    painter.setFont(font());
    // The plot below needs at least one win: with none, the horizontal axis would have zero length
    // and toScreen would divide by it.
    if (m_series.empty()) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(margin, margin + headingHeight, -margin, -margin),
                         Qt::AlignCenter | Qt::TextWordWrap, texts::solo::NoWinsYet);
        return;
    }

    // The legend under the heading: a marker and a line a level, in two columns.
    const int legendTop = margin / 2 + headingHeight + line / 2;
    const int column = (width() - 2 * margin) / 2;
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        const WinSeries& one = m_series[i];
        const int x = margin + static_cast<int>(i % 2) * column;
        const int y = legendTop + static_cast<int>(i / 2) * line;
        // The table's values carry no alpha; QColor ignores that part of a QRgb and makes the
        // colour opaque.
        const QColor colour(LevelColours[one.level - 1]);
        painter.setPen(QPen(colour.darker(130), 1));
        painter.setBrush(colour);
        drawMarker(painter, QPointF(x + line / 2.0, y + line / 2.0), LevelMarkers[one.level - 1],
                   line / 4.0);
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(
            QRect(x + line + 4, y, column - line - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
            texts::solo::chartLegend(texts::solo::Levels[one.level - 1].name,
                                     static_cast<int>(one.wins.size()), decimal(one.mean)));
    }
    // Rounded up: three series take two rows.
    const int legendRows = static_cast<int>((m_series.size() + 1) / 2);

    // The plot: shots upwards, the wins in their order to the right.
    double low = 1e9;
    double high = 0;
    for (const WinSeries& one : m_series) {
        for (const QPointF& win : one.wins) {
            low = std::min(low, win.y());
            high = std::max(high, win.y());
        }
    }
    // Widens the range to whole tens with at least 2 shots to spare, but not below 0: wins from 38
    // to 57 shots give 30 to 60.
    low = std::max(0.0, std::floor((low - 2) / 10) * 10);
    high = std::ceil((high + 2) / 10) * 10;
    // Wins all of 45 shots would give 40 to 50; the range is stretched to 40 to 60, so small
    // differences don't look large.
    if (high - low < 20) {
        high = low + 20;
    }
    const int axisWidth = metrics.horizontalAdvance(QStringLiteral("000")) + line / 2;
    // Only the left, top and width count here; `area` adds the height, keeping two lines below for
    // the ticks' numbers and the axis title.
    const QRectF plot(margin + axisWidth, legendTop + legendRows * line + line * 2.5,
                      width() - 2 * margin - axisWidth - metrics.horizontalAdvance("00,0") - 6, 0);
    const QRectF area(plot.left(), plot.top(), plot.width(),
                      height() - plot.top() - margin - 2 * line);
    if (area.height() < 2 * line || area.width() < 4 * line) {
        return; // too small to read
    }
    // Half a place is left free at both ends, so the first and last markers stay off the edges and
    // a single win falls in the middle.
    const double first = 0.5;
    const double last = m_winCount + 0.5;
    const auto toScreen = [&](QPointF value) {
        // Screen y grows downwards, so the height is taken off the bottom edge.
        return QPointF(area.left() + (value.x() - first) / (last - first) * area.width(),
                       area.bottom() - (value.y() - low) / (high - low) * area.height());
    };

    // The grid and the axes' numbers.
    const QColor gridColour = colours.color(QPalette::Mid);
    painter.setPen(colours.color(QPalette::Text));
    painter.drawText(QRectF(margin, area.top() - line * 1.8, area.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, texts::solo::AxisShots);
    const double yStep = tickStep(high - low, 6);
    // From 30 to 60 the step is 5, which gives seven lines. The 0.01 keeps the top one if the
    // repeated addition ends slightly above `high`.
    for (double y = low; y <= high + 0.01; y += yStep) {
        const QPointF at = toScreen({first, y});
        painter.setPen(QPen(gridColour, 0.5));
        painter.drawLine(QPointF(area.left(), at.y()), QPointF(area.right(), at.y()));
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QRectF(margin, at.y() - line / 2.0, axisWidth - line / 3.0, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(y));
    }
    const double xStep = tickStep(m_winCount, 10);
    // Starts at the first win, not at 0: 25 wins have a step of 5 and the labels 1, 6, 11, 16 and
    // 21.
    for (double x = 1; x <= m_winCount; x += xStep) {
        const QPointF at = toScreen({x, low});
        painter.setPen(QPen(gridColour, 0.5));
        painter.drawLine(at, at + QPointF(0, line / 3.0));
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QRectF(at.x() - 2 * line, area.bottom() + line / 3.0, 4 * line, line),
                         Qt::AlignCenter, QString::number(x));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + line * 1.3, area.width(), line),
                     Qt::AlignCenter, texts::solo::AxisWins);
    painter.setPen(QPen(colours.color(QPalette::Text), 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());

    // The means' labels at the right, each at its line, moved apart where two would overlap.
    std::vector<std::pair<double, const WinSeries*>> labels;
    for (const WinSeries& one : m_series) {
        labels.emplace_back(toScreen({first, one.mean}).y(), &one);
    }
    // Sorted from the top down by y alone, as the next loop compares each label only with the one
    // before it.
    std::ranges::sort(labels, {}, &std::pair<double, const WinSeries*>::first);
    for (std::size_t i = 1; i < labels.size(); ++i) {
        // Labels only move down: with a line of 16, those at 100, 105 and 130 end at 100, 116 and
        // 132. The dashed lines stay at the true means.
        labels[i].first = std::max(labels[i].first, labels[i - 1].first + line);
    }
    for (const auto& [y, one] : labels) {
        painter.setPen(QColor(LevelColours[one->level - 1]).darker(140));
        painter.drawText(QRectF(area.right() + 4, y - line / 2.0, margin + 40, line),
                         Qt::AlignLeft | Qt::AlignVCenter, decimal(one->mean));
    }

    // Each level: its mean dashed across the plot, its wins joined by a thin line, then the
    // markers above.
    for (const WinSeries& one : m_series) {
        const QColor colour(LevelColours[one.level - 1]);
        const double meanY = toScreen({first, one.mean}).y();
        painter.setPen(QPen(colour, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), meanY), QPointF(area.right(), meanY));
        // A single win has nothing to join and gets its marker only.
        if (one.wins.size() > 1) {
            QPainterPath path(toScreen(one.wins.front()));
            for (std::size_t i = 1; i < one.wins.size(); ++i) {
                path.lineTo(toScreen(one.wins[i]));
            }
            painter.setPen(QPen(colour, 1.2));
            // Without this the path would be filled with the brush left from the legend or from
            // the previous level's markers.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        painter.setPen(QPen(colour.darker(150), 1));
        painter.setBrush(colour);
        for (const QPointF& win : one.wins) {
            drawMarker(painter, toScreen(win), LevelMarkers[one.level - 1], line / 4.0);
        }
    }
}

} // namespace ui

// Its own meta-object code, here rather than in the library's one file of them all, so that a
// program that uses this class links none of the others (the solo window: none of the LAN's, nor
// Avahi).
#include "moc_statistics_window.cpp"

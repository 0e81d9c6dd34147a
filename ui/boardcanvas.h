// A 10 x 10 board surface: a persistent picture in board units with a grid drawn above it. It
// paints and reports clicks; the rules that decide what a click means live in game/.
#pragma once

#include "game/colors.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class BoardCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int SizePx = 161;

    explicit BoardCanvas(QWidget* parent = nullptr);

    // Fills the square from board point (X - 1, Y - 1) to (X, Y) with an &H00BBGGRR colour; the
    // part off the surface is cut off. X and Y may be fractional, huge or not numbers at all.
    void FillCell(float X, float Y, std::int32_t colour);
    // The picture's &H00BBGGRR colour at board point (x, y); game::NoColor off the surface.
    std::int32_t ColorAt(float x, float y) const;
    // ColorAt as a reader for the rules in game/.
    game::ColorReader colorReader() const;

signals:
    // A mouse button went down over the enabled board, at (x, y) in board units.
    void MouseDown(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QImage m_picture;
};

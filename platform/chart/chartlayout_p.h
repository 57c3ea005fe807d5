#pragma once
// Where everything the chart draws lands, in whole widget pixels: worked out
// once per size and content, then read by the painting and by the queries
// (barRect, axisTicks, textRects, tooltips) so both always agree.
#include "platform/chart/chart.h"

#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace chartlayout {

// What the data asks of the value axis.
struct AxisDemand {
    int points = 0;                          // the most points of any series
    double lo = 0, hi = 0;                   // the data's range, always holding 0
    bool allIntegral = true;                 // whole numbers only: no fractional ticks
    bool marksUp = false, marksDown = false; // marks above positive bars, below negative ones
    int markSpace = 0;                       // rows a mark and its arrow need beyond the bar
};

// A value's pixel row inside the plot.
struct ValueToY {
    int top = 0, height = 0; // the plot's top row and the rows below it
    double lo = 0, hi = 1;   // the axis' ends
    int operator()(double v) const;
};

} // namespace chartlayout

struct TChart::Layout {
    QRect plot;
    std::vector<std::pair<QRect, QString>> titles;
    std::vector<std::pair<QRect, int>> legendSwatches; // swatch, series index
    std::vector<std::pair<QRect, QString>> legendTexts;
    QList<double> ticks;
    QStringList tickLabels;
    std::vector<int> tickY;
    std::vector<QRect> tickLabelRects;
    int zeroY = 0;
    std::vector<std::vector<QRect>> bars;  // per series, per point
    std::vector<std::vector<QRect>> marks; // empty rects when marks are hidden
    std::vector<std::pair<QRect, QString>> categories;

    // Lays the chart out at its current size, top to bottom.
    explicit Layout(const TChart &chart);

private:
    using AxisDemand = chartlayout::AxisDemand;
    using ValueToY = chartlayout::ValueToY;

    // Each step places its part and returns the first free row below it.
    int placeTitles(const QStringList &lines, const QFontMetrics &fm, int width);
    int placeLegend(const std::vector<TBarSeries *> &series, const QFontMetrics &fm, int width, int y);
    // Ticks and their labels on the left, then the plot to the right of them.
    ValueToY placeValueAxis(const AxisDemand &demand, const QFontMetrics &fm, int width, int plotTop,
                            int plotBottom);
    void placeBars(const std::vector<TBarSeries *> &series, int points, const QFontMetrics &markFm, int width,
                   const ValueToY &yOf);
    void placeCategories(const std::vector<TBarSeries *> &series, int points, const QFontMetrics &fm, int width);

    // The top and bottom rows of a bar of value v whose end falls on row yv.
    std::pair<int, int> barRows(double v, int yv) const;
    // Width of one point's slot along the plot.
    double slotWidth(int points) const;
};

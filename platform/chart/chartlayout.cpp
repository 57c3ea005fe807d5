// The chart's layout, in steps from the top: titles, legend, value axis (and
// with it the plot), bars with their marks, category labels.
#include "platform/chart/chartlayout_p.h"

#include "platform/core/numtext.h"

#include <algorithm>
#include <cmath>

namespace chartlayout {

namespace {

constexpr int kMarkPadX = 4;
constexpr int kMarkPadY = 2;

// 1, 2 or 5 times a power of ten, not below x.
double niceStep(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return 1;
    // For x = 176.4 the magnitude is 100 and f is 1.764, so the result is 200. The 1e-9 keeps
    // rounding noise in f from turning an exact 2 into a 5.
    const double mag = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / mag;
    const double nf = f <= 1 + 1e-9 ? 1 : f <= 2 + 1e-9 ? 2 : f <= 5 + 1e-9 ? 5 : 10;
    return nf * mag;
}

// Clamps before rounding, so a value far off the axis cannot overflow the int.
int clampPixel(double y) { return int(std::lround(std::clamp(y, -1.0e6, 1.0e6))); }

// The axis demand and the bars both go through this, so an infinite or NaN value counts as 0 in
// the scale and in the drawing alike.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

AxisDemand demandOf(const std::vector<TBarSeries *> &series, const QFontMetrics &markFm)
{
    AxisDemand d;
    for (const auto *s : series) {
        d.points = std::max(d.points, s->count());
        // The largest need of the series wins: arrow 8 and font height 14 give 8 + 14 + 4 + 3 = 29
        // rows, three of them spare.
        if (s->marksVisible())
            d.markSpace = std::max(d.markSpace, s->marksArrowLength() + markFm.height() + 2 * kMarkPadY + 3);
        for (int i = 0; i < s->count(); ++i) {
            const double v = finiteOr0(s->point(i).value);
            d.lo = std::min(d.lo, v);
            d.hi = std::max(d.hi, v);
            d.allIntegral = d.allIntegral && v == std::floor(v);
            if (s->marksVisible())
                (v < 0 ? d.marksDown : d.marksUp) = true;
        }
    }
    return d;
}

// Ticks at k * step for k from kLo to kHi; the axis runs from lo to hi.
struct RoundScale {
    double step = 1, lo = 0, hi = 1;
    double kLo = 0, kHi = 1;
};

// Round ticks spanning the data and zero, stretched until every mark fits
// between its bar and the plot's edge.
RoundScale roundScale(const AxisDemand &d, int plotH)
{
    // Aims for about one step per 40 rows: 300 rows give 7.
    const int tickCount = std::clamp(plotH / 40, 2, 10);
    // With nothing but zeros a short whole-number scale still reads as an axis.
    double wantLo = d.lo, wantHi = (d.lo == d.hi) ? 5.0 : d.hi;
    RoundScale r;
    // The room for marks depends on the scale and the scale on that room, so both are found by
    // repetition. For data from 0 to 1390 with 29 mark rows on a plot of 300, step 200 ends the
    // axis at 1400, but the mark needs about 1525; the next pass takes step 500 and ends at 2000,
    // which fits. The limit of 12 ends the loop when a plot is too short for its marks.
    for (int iter = 0; iter < 12; ++iter) {
        r.step = niceStep((wantHi - wantLo) / tickCount);
        if (d.allIntegral)
            r.step = std::max(r.step, 1.0);
        // The ends are whole multiples of the step; the 1e-9 stops a value lying on a tick from
        // adding one more step.
        r.kLo = std::floor(wantLo / r.step + 1e-9);
        r.kHi = std::ceil(wantHi / r.step - 1e-9);
        // Keeps hi above lo, since ValueToY divides by their difference.
        if (r.kHi <= r.kLo)
            r.kHi = r.kLo + 1;
        r.lo = r.kLo * r.step;
        r.hi = r.kHi * r.step;
        const double perPixel = (r.hi - r.lo) / std::max(1, plotH);
        const double needHi = d.marksUp ? d.hi + d.markSpace * perPixel : d.hi;
        const double needLo = d.marksDown ? d.lo - d.markSpace * perPixel : d.lo;
        const double slack = perPixel * 0.5;
        if (needHi <= r.hi + slack && needLo >= r.lo - slack)
            break;
        wantHi = std::max(wantHi, needHi);
        wantLo = std::min(wantLo, needLo);
    }
    return r;
}

// A mark's label box above a bar, or below a negative one, an arrow's length
// away and kept inside the widget.
QRect markBox(const QRect &bar, double v, const QString &text, int arrow, const QFontMetrics &fm, int width)
{
    const int mw = fm.horizontalAdvance(text) + 2 * kMarkPadX;
    const int mh = fm.height() + 2 * kMarkPadY;
    // The inner max keeps the clamp's bounds in order when the text is wider than the widget; the
    // box then starts at column 1 and runs over on the right.
    const int mx = std::clamp(bar.center().x() - mw / 2, 1, std::max(1, width - 2 - mw));
    // Both branches leave exactly arrow rows free between bar and box, which paintMark fills with
    // its line.
    if (v < 0)
        return QRect(mx, bar.bottom() + arrow + 1, mw, mh);
    return QRect(mx, bar.top() - arrow - mh, mw, mh);
}

} // namespace

// hi lands on top and lo on top + height: with top 40, height 300 and an axis from 0 to 1400, the
// value 700 falls on row 190.
int ValueToY::operator()(double v) const { return clampPixel(top + (hi - v) / (hi - lo) * height); }

} // namespace chartlayout

TChart::Layout::Layout(const TChart &chart)
{
    const int W = chart.width(), H = chart.height();
    const QFontMetrics tfm(chart.m_titleFont), afm(chart.m_axisFont), mfm(chart.m_markFont);
    const std::vector<TBarSeries *> &series = chart.m_series;

    int y = placeTitles(chart.m_titleLines, tfm, W);
    if (chart.m_legendVisible && !series.empty())
        y = placeLegend(series, afm, W, y);

    const int plotTop = y + (titles.empty() ? 10 : 4);
    // Leaves rows for the category labels, which placeCategories puts 6 below the plot's last row,
    // and a small margin under them. However low the widget is, the plot keeps its 10 rows.
    const int plotBottom = std::max(plotTop + 10, H - 1 - (afm.height() + 6 + 4));
    const AxisDemand demand = chartlayout::demandOf(series, mfm);
    const ValueToY yOf = placeValueAxis(demand, afm, W, plotTop, plotBottom);

    // Needs plot and zeroY, which placeValueAxis has just set.
    placeBars(series, demand.points, mfm, W, yOf);
    placeCategories(series, demand.points, afm, W);
}

// Title lines, centred; trailing empty lines take no room.
int TChart::Layout::placeTitles(const QStringList &lines, const QFontMetrics &fm, int width)
{
    int y = 6;
    int lastTitle = int(lines.size()) - 1;
    while (lastTitle >= 0 && lines.at(lastTitle).isEmpty())
        --lastTitle;
    for (int i = 0; i <= lastTitle; ++i) {
        titles.emplace_back(QRect(6, y, std::max(1, width - 12), fm.height()), lines.at(i));
        y += fm.height() + 1;
    }
    if (lastTitle >= 0)
        y += 4;
    return y;
}

// One swatch and name per series, the row centred.
int TChart::Layout::placeLegend(const std::vector<TBarSeries *> &series, const QFontMetrics &fm, int width, int y)
{
    const int sw = fm.height() - 3;
    int total = 0;
    std::vector<QString> names;
    for (const auto *s : series) {
        names.push_back(s->title().isEmpty() ? s->objectName() : s->title());
        total += sw + 4 + fm.horizontalAdvance(names.back()) + 14;
    }
    total -= 14;
    int x = std::max(6, (width - total) / 2);
    for (size_t i = 0; i < names.size(); ++i) {
        legendSwatches.emplace_back(QRect(x, y + 2, sw, sw), int(i));
        x += sw + 4;
        const int tw = fm.horizontalAdvance(names[i]);
        legendTexts.emplace_back(QRect(x, y, tw + 1, fm.height()), names[i]);
        x += tw + 14;
    }
    return y + fm.height() + 6;
}

chartlayout::ValueToY TChart::Layout::placeValueAxis(const AxisDemand &demand, const QFontMetrics &fm, int width,
                                                     int plotTop, int plotBottom)
{
    const int plotH = plotBottom - plotTop;
    const chartlayout::RoundScale scale = chartlayout::roundScale(demand, plotH);
    // Just enough digits for the step: 0.05 gives 2, 0.5 gives 1 and 200 gives 0.
    const int decimals = std::max(0, int(-std::floor(std::log10(scale.step) + 1e-9)));
    // Each tick is computed from its own k instead of by adding up steps, so rounding errors do
    // not pile up; the 0.5 makes sure the last tick is reached.
    for (double k = scale.kLo; k <= scale.kHi + 0.5 && ticks.size() < 60; k += 1) {
        const double v = (k == 0) ? 0.0 : k * scale.step;
        ticks << v;
        tickLabels << numtext::grouped(v, decimals);
    }

    int labelW = 0;
    for (const auto &t : tickLabels)
        labelW = std::max(labelW, fm.horizontalAdvance(t));
    // The widest label sets the left edge, so the labels have to be made before the plot can be
    // placed.
    const int plotLeft = 6 + labelW + 10;
    const int plotRight = std::max(plotLeft + 10, width - 12);
    plot = QRect(QPoint(plotLeft, plotTop), QPoint(plotRight, plotBottom));

    const ValueToY yOf{plotTop, plotH, scale.lo, scale.hi};
    zeroY = yOf(0);
    for (int i = 0; i < ticks.size(); ++i) {
        const int ty = yOf(ticks.at(i));
        tickY.push_back(ty);
        tickLabelRects.push_back(QRect(6, ty - fm.height() / 2, labelW, fm.height()));
    }
    return yOf;
}

double TChart::Layout::slotWidth(int points) const { return points > 0 ? double(plot.width()) / points : 0; }

std::pair<int, int> TChart::Layout::barRows(double v, int yv) const
{
    // At least two rows, beside the zero line and not on it: with zeroY 275 a tiny value still
    // fills rows 273 and 274.
    if (v > 0)
        return {std::min(yv, zeroY - 2), zeroY - 1};
    if (v < 0)
        return {zeroY + 1, std::max(yv, zeroY + 2)};
    // A thin mark across the zero line, kept inside the plot.
    const int top = std::clamp(zeroY - 1, plot.top(), std::max(plot.top(), plot.bottom() - 2));
    return {top, top + 2};
}

// Bars in equal slots; several series share a slot side by side.
void TChart::Layout::placeBars(const std::vector<TBarSeries *> &series, int points, const QFontMetrics &markFm,
                               int width, const ValueToY &yOf)
{
    const double slot = slotWidth(points);
    const int S = int(series.size());
    const double group = slot * (S > 1 ? 0.76 : 0.62);
    for (int si = 0; si < S; ++si) {
        const TBarSeries *s = series[size_t(si)];
        std::vector<QRect> seriesBars, seriesMarks;
        for (int i = 0; i < s->count(); ++i) {
            const double gx = plot.left() + i * slot + (slot - group) / 2;
            const double bw = group / S;
            const int x0 = int(std::lround(gx + si * bw));
            // Ends one column before the next bar's rounded start, so neighbours of normal width
            // neither overlap nor leave a gap: in a slot of 50 starting on a whole column, two
            // series take columns 6 to 24 and 25 to 43. A very narrow bar keeps one column.
            const int x1 = std::max(x0, int(std::lround(gx + (si + 1) * bw)) - 1);
            const double v = chartlayout::finiteOr0(s->point(i).value);
            const auto [top, bottom] = barRows(v, yOf(v));
            const QRect bar(QPoint(x0, top), QPoint(x1, bottom));
            seriesBars.push_back(bar);
            QRect mark;
            if (s->marksVisible())
                mark = chartlayout::markBox(bar, v, s->markText(i), s->marksArrowLength(), markFm, width);
            // Pushed even when empty, so marks and bars share their indices.
            seriesMarks.push_back(mark);
        }
        bars.push_back(std::move(seriesBars));
        marks.push_back(std::move(seriesMarks));
    }
}

// Category labels under the plot, thinned out when they would collide.
void TChart::Layout::placeCategories(const std::vector<TBarSeries *> &series, int points, const QFontMetrics &fm,
                                     int width)
{
    if (points <= 0)
        return;
    const double slot = slotWidth(points);
    QStringList texts;
    int widest = 0;
    for (int i = 0; i < points; ++i) {
        QString t;
        for (const auto *s : series)
            if (i < s->count() && !s->point(i).label.isEmpty()) {
                t = s->point(i).label;
                break;
            }
        texts << t;
        widest = std::max(widest, fm.horizontalAdvance(t));
    }
    // The widest label decides for the whole row: 40 plus a gap of 8 over a slot of 20 gives 2.4,
    // so every third label is kept.
    const int every = std::max(1, int(std::ceil((widest + 8) / std::max(1.0, slot))));
    for (int i = 0; i < points; i += every) {
        const int w = fm.horizontalAdvance(texts.at(i)) + 2;
        const int cx = int(std::lround(plot.left() + (i + 0.5) * slot));
        const int x = std::clamp(cx - w / 2, 1, std::max(1, width - 1 - w));
        categories.emplace_back(QRect(x, plot.bottom() + 6, w, fm.height()), texts.at(i));
    }
}

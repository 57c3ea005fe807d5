// A bar series: its points, colours, marks and tooltip texts. Where the
// bars land is the chart's layout; this only holds what they show.
#include "platform/chart/chart.h"

#include "platform/core/numtext.h"
#include "platform/forms/palette.h"

#include <algorithm>

// The chart is also the QObject parent and deletes the series with its other children, so m_chart
// stays valid meanwhile.
TBarSeries::TBarSeries(TChart *chart) : QObject(chart), m_chart(chart) {}

void TBarSeries::changed() { m_chart->seriesChanged(); }

void TBarSeries::clear()
{
    m_points.clear();
    changed();
}

void TBarSeries::add(double value, const QString &label, TColor color)
{
    m_points.push_back(Point{value, label, color});
    changed();
}

void TBarSeries::add(double value, const QString &label, TColor color, double exactValue)
{
    m_points.push_back(Point{value, label, color, exactValue, true});
    changed();
}

// Does not call changed(): the detail appears only in tooltipText, which reads it afresh. An index
// out of range throws from at().
void TBarSeries::setPointDetail(int index, double exactValue)
{
    auto &p = m_points.at(size_t(index));
    p.detail = exactValue;
    p.hasDetail = true;
}

void TBarSeries::setSeriesColor(TColor color) { m_seriesColor = color; changed(); }
void TBarSeries::setMarksVisible(bool visible) { m_marksVisible = visible; changed(); }
// A negative length would put the mark box over the bar, so it becomes 0 and the box touches the
// bar.
void TBarSeries::setMarksArrowLength(int length) { m_arrowLength = std::max(0, length); changed(); }
void TBarSeries::setTitle(const QString &title) { m_title = title; changed(); }

TColor TBarSeries::pointColor(int i) const
{
    const TColor c = point(i).color;
    // Resolved on each read, so a later setSeriesColor also recolours points added before it.
    return c == kSeriesColor ? m_seriesColor : c;
}

// The layout measures this text and the painting draws it, so the box fits what it holds.
QString TBarSeries::markText(int i) const
{
    const Point &p = point(i);
    if (!p.label.isEmpty())
        return p.label;
    return numtext::groupedExact(p.value);
}

QString TBarSeries::tooltipText(int i) const
{
    const Point &p = point(i);
    // Both arguments go in at once, so a label containing %2 is not filled in again. The flag
    // decides, not the number, so an exact figure of 0 still replaces the bar value.
    return m_tooltipFormat.arg(p.label, numtext::groupedExact(p.hasDetail ? p.detail : p.value));
}

QVariantList TBarSeries::valueList() const
{
    // Values as stored; only the layout turns non-finite ones into 0.
    QVariantList out;
    for (const auto &p : m_points)
        out << p.value;
    return out;
}

QStringList TBarSeries::labelList() const
{
    QStringList out;
    for (const auto &p : m_points)
        out << p.label;
    return out;
}

QStringList TBarSeries::colorList() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << colorName(pointColor(i), systemPalette());
    return out;
}

QVariantList TBarSeries::barRectList() const
{
    QVariantList out;
    for (int i = 0; i < count(); ++i)
        out << m_chart->barRect(this, i);
    return out;
}

QVariantList TBarSeries::markRectList() const
{
    QVariantList out;
    for (int i = 0; i < count(); ++i)
        out << m_chart->markRect(this, i);
    return out;
}

#include "chart.h"

#include <QPainter>

#include <algorithm>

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

void TBarSeries::setSeriesColor(TColor color) { m_seriesColor = color; changed(); }
void TBarSeries::setMarksVisible(bool visible) { m_marksVisible = visible; changed(); }
void TBarSeries::setMarksArrowLength(int length) { m_arrowLength = length; changed(); }

QVariantList TBarSeries::valueList() const
{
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
    for (const auto &p : m_points)
        out << colorName(p.color);
    return out;
}

QVariantList TBarSeries::barRectList() const
{
    QVariantList out;
    for (int i = 0; i < count(); ++i)
        out << m_chart->barRect(this, i);
    return out;
}

TChart::TChart(QWidget *parent) : QWidget(parent) {}
TChart::~TChart() = default;

void TChart::setTitleLines(const QStringList &lines)
{
    m_titleLines = lines;
    update();
}

void TChart::setTitleLine(int line, const QString &text)
{
    while (m_titleLines.size() <= line)
        m_titleLines.append(QString());
    m_titleLines[line] = text;
    update();
}

TBarSeries *TChart::addBarSeries(const QString &objectName)
{
    auto *s = new TBarSeries(this); // owned by the chart
    s->setObjectName(objectName);
    m_series.push_back(s);
    return s;
}

void TChart::seriesChanged() { update(); }

QRect TChart::barRect(const TBarSeries *series, int point) const
{
    if (!series || point < 0 || point >= series->count())
        return {};
    const QRect plot = rect().adjusted(40, 30, -10, -30);
    double lo = 0, hi = 0;
    for (int i = 0; i < series->count(); ++i) {
        lo = std::min(lo, series->point(i).value);
        hi = std::max(hi, series->point(i).value);
    }
    if (hi == lo)
        hi = lo + 1;
    const double slot = double(plot.width()) / series->count();
    auto y = [&](double v) { return plot.bottom() - int((v - lo) / (hi - lo) * plot.height()); };
    const int x0 = plot.left() + int(point * slot + slot * 0.2);
    const int x1 = plot.left() + int((point + 1) * slot - slot * 0.2);
    const int yv = y(series->point(point).value), yz = y(0);
    return QRect(QPoint(x0, std::min(yv, yz)), QPoint(x1, std::max(yv, yz)));
}

void TChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawText(rect().adjusted(0, 4, 0, 0), Qt::AlignHCenter | Qt::AlignTop, titleText());
    for (auto *s : m_series) {
        for (int i = 0; i < s->count(); ++i)
            p.fillRect(barRect(s, i), toQColor(s->point(i).color));
    }
}

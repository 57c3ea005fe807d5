#pragma once
// A bar chart painted with QPainter: title lines, background gradient, walls,
// a value axis, a category axis and bar series with per-point colours.
#include "tcolor.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <vector>

class TChart;

class TBarSeries : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList values READ valueList)
    Q_PROPERTY(QStringList labels READ labelList)
    Q_PROPERTY(QStringList colors READ colorList)
    Q_PROPERTY(QVariantList barRects READ barRectList)
public:
    explicit TBarSeries(TChart *chart);

    struct Point {
        double value = 0;
        QString label;
        TColor color = 0;
    };

    // Removes all points (bars, labels, colours).
    void clear();
    // Appends a point after the existing ones.
    void add(double value, const QString &label, TColor color);
    int count() const { return int(m_points.size()); }
    const Point &point(int i) const { return m_points.at(size_t(i)); }

    TColor seriesColor() const { return m_seriesColor; }
    void setSeriesColor(TColor color);
    bool marksVisible() const { return m_marksVisible; }
    void setMarksVisible(bool visible);
    int marksArrowLength() const { return m_arrowLength; }
    void setMarksArrowLength(int length);

    QVariantList valueList() const;
    QStringList labelList() const;
    QStringList colorList() const;     // "#rrggbb" per point
    QVariantList barRectList() const;  // QRect per point, in the chart's coordinates

private:
    void changed();

    TChart *m_chart;
    std::vector<Point> m_points;
    TColor m_seriesColor = tcolors::clRed;
    bool m_marksVisible = true;
    int m_arrowLength = 8;
};

class TChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString titleText READ titleText)
public:
    explicit TChart(QWidget *parent = nullptr);
    ~TChart() override;

    // Title lines; line 0 is what titleText reports.
    QStringList titleLines() const { return m_titleLines; }
    void setTitleLines(const QStringList &lines);
    void setTitleLine(int line, const QString &text); // replaces (or adds) one line
    QString titleText() const { return m_titleLines.value(0); }

    TBarSeries *addBarSeries(const QString &objectName);
    int seriesCount() const { return int(m_series.size()); }
    TBarSeries *series(int index) const { return m_series.at(size_t(index)); }

    // Walls and background, as the design sets them.
    void setBackWallColor(TColor color) { m_backWallColor = color; update(); }
    void setBackWallTransparent(bool clear) { m_backWallTransparent = clear; update(); }
    void setLeftWallColor(TColor color) { m_leftWallColor = color; update(); }
    void setGradientVisible(bool visible) { m_gradientVisible = visible; update(); }

    // Bar geometry of the last layout, in widget coordinates.
    QRect barRect(const TBarSeries *series, int point) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TBarSeries;
    void seriesChanged();

    QStringList m_titleLines;
    std::vector<TBarSeries *> m_series; // children of this widget
    TColor m_backWallColor = tcolors::clWhite;
    bool m_backWallTransparent = false;
    TColor m_leftWallColor = tcolors::clWhite;
    bool m_gradientVisible = false;
};

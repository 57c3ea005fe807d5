#include "chart.h"

#include "numtext.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Latin glyphs from Arial (or its metric twin), Chinese from a Ming font.
QFont chartFont(const QStringList &families, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(families.isEmpty() ? QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                                   QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL Mingti2L Big5")}
                                     : families);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Colours of the chart's own furniture.
const QColor kGradientTop(255, 255, 255);
const QColor kGradientBottom(221, 230, 241);
const QColor kTitleColor(31, 45, 77);
const QColor kFrameColor(150, 160, 174);
const QColor kGridColor(214, 221, 230);
const QColor kZeroColor(52, 60, 72);
const QColor kTextColor(40, 44, 52);
const QColor kMarkFill(255, 252, 232);
const QColor kMarkBorder(138, 148, 163);
const QColor kMarkShadow(0, 0, 0, 36);
const QColor kArrowColor(100, 112, 128);

constexpr int kMarkPadX = 4;
constexpr int kMarkPadY = 2;

// 1, 2 or 5 times a power of ten, not below x.
double niceStep(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return 1;
    const double mag = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / mag;
    const double nf = f <= 1 + 1e-9 ? 1 : f <= 2 + 1e-9 ? 2 : f <= 5 + 1e-9 ? 5 : 10;
    return nf * mag;
}

int clampPixel(double y) { return int(std::lround(std::clamp(y, -1.0e6, 1.0e6))); }

double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

void frameRect(QPainter &p, const QRect &r, const QColor &c)
{
    // Strips rather than a pen: exact pixels at any device pixel ratio.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

} // namespace

// ---------------------------------------------------------------- layout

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
};

const TChart::Layout &TChart::layout() const
{
    if (m_layout)
        return *m_layout;
    auto L = std::make_unique<Layout>();
    const int W = width(), H = height();
    const QFontMetrics tfm(m_titleFont), afm(m_axisFont), mfm(m_markFont);

    // Title lines, centred; trailing empty lines take no room.
    int y = 6;
    int lastTitle = int(m_titleLines.size()) - 1;
    while (lastTitle >= 0 && m_titleLines.at(lastTitle).isEmpty())
        --lastTitle;
    for (int i = 0; i <= lastTitle; ++i) {
        L->titles.emplace_back(QRect(6, y, std::max(1, W - 12), tfm.height()), m_titleLines.at(i));
        y += tfm.height() + 1;
    }
    if (lastTitle >= 0)
        y += 4;

    if (m_legendVisible && !m_series.empty()) {
        const int sw = afm.height() - 3;
        int total = 0;
        std::vector<QString> names;
        for (const auto *s : m_series) {
            names.push_back(s->title().isEmpty() ? s->objectName() : s->title());
            total += sw + 4 + afm.horizontalAdvance(names.back()) + 14;
        }
        total -= 14;
        int x = std::max(6, (W - total) / 2);
        for (size_t i = 0; i < names.size(); ++i) {
            L->legendSwatches.emplace_back(QRect(x, y + 2, sw, sw), int(i));
            x += sw + 4;
            const int tw = afm.horizontalAdvance(names[i]);
            L->legendTexts.emplace_back(QRect(x, y, tw + 1, afm.height()), names[i]);
            x += tw + 14;
        }
        y += afm.height() + 6;
    }

    const int plotTop = y + (lastTitle >= 0 ? 4 : 10);
    const int plotBottom = std::max(plotTop + 10, H - 1 - (afm.height() + 6 + 4));
    const int plotH = plotBottom - plotTop;

    // What the data asks of the value axis.
    int n = 0;
    double lo = 0, hi = 0;
    bool allIntegral = true, marksUp = false, marksDown = false;
    int markSpace = 0;
    for (const auto *s : m_series) {
        n = std::max(n, s->count());
        if (s->marksVisible())
            markSpace = std::max(markSpace, s->marksArrowLength() + mfm.height() + 2 * kMarkPadY + 3);
        for (int i = 0; i < s->count(); ++i) {
            const double v = finiteOr0(s->point(i).value);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            allIntegral = allIntegral && v == std::floor(v);
            if (s->marksVisible())
                (v < 0 ? marksDown : marksUp) = true;
        }
    }
    // Round ticks spanning the data and zero, stretched until every mark fits
    // between its bar and the plot's edge.
    const int tickCount = std::clamp(plotH / 40, 2, 10);
    // With nothing but zeros a short whole-number scale still reads as an axis.
    double wantLo = lo, wantHi = (lo == hi) ? 5.0 : hi;
    double step = 1, aLo = 0, aHi = 1;
    double kLo = 0, kHi = 1;
    for (int iter = 0; iter < 12; ++iter) {
        step = niceStep((wantHi - wantLo) / tickCount);
        if (allIntegral)
            step = std::max(step, 1.0);
        kLo = std::floor(wantLo / step + 1e-9);
        kHi = std::ceil(wantHi / step - 1e-9);
        if (kHi <= kLo)
            kHi = kLo + 1;
        aLo = kLo * step;
        aHi = kHi * step;
        const double perPixel = (aHi - aLo) / std::max(1, plotH);
        const double needHi = marksUp ? hi + markSpace * perPixel : hi;
        const double needLo = marksDown ? lo - markSpace * perPixel : lo;
        const double slack = perPixel * 0.5;
        if (needHi <= aHi + slack && needLo >= aLo - slack)
            break;
        wantHi = std::max(wantHi, needHi);
        wantLo = std::min(wantLo, needLo);
    }
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    for (double k = kLo; k <= kHi + 0.5 && L->ticks.size() < 60; k += 1) {
        const double v = (k == 0) ? 0.0 : k * step;
        L->ticks << v;
        L->tickLabels << formatNumber(v, decimals);
    }

    int labelW = 0;
    for (const auto &t : L->tickLabels)
        labelW = std::max(labelW, afm.horizontalAdvance(t));
    const int plotLeft = 6 + labelW + 10;
    const int plotRight = std::max(plotLeft + 10, W - 12);
    L->plot = QRect(QPoint(plotLeft, plotTop), QPoint(plotRight, plotBottom));

    auto yOf = [&](double v) {
        return clampPixel(plotTop + (aHi - v) / (aHi - aLo) * plotH);
    };
    L->zeroY = yOf(0);
    for (int i = 0; i < L->ticks.size(); ++i) {
        const int ty = yOf(L->ticks.at(i));
        L->tickY.push_back(ty);
        L->tickLabelRects.push_back(QRect(6, ty - afm.height() / 2, labelW, afm.height()));
    }

    // Bars in equal slots; several series share a slot side by side.
    const double slot = n > 0 ? double(L->plot.width()) / n : 0;
    const int S = int(m_series.size());
    const double group = slot * (S > 1 ? 0.76 : 0.62);
    for (int si = 0; si < S; ++si) {
        const TBarSeries *s = m_series[size_t(si)];
        std::vector<QRect> bars, marks;
        for (int i = 0; i < s->count(); ++i) {
            const double gx = plotLeft + i * slot + (slot - group) / 2;
            const double bw = group / S;
            const int x0 = int(std::lround(gx + si * bw));
            const int x1 = std::max(x0, int(std::lround(gx + (si + 1) * bw)) - 1);
            const double v = finiteOr0(s->point(i).value);
            const int yv = yOf(v);
            int top, bottom;
            if (v > 0) {
                top = std::min(yv, L->zeroY - 2);
                bottom = L->zeroY - 1;
            } else if (v < 0) {
                top = L->zeroY + 1;
                bottom = std::max(yv, L->zeroY + 2);
            } else { // a thin mark across the zero line, kept inside the plot
                top = std::clamp(L->zeroY - 1, plotTop, std::max(plotTop, plotBottom - 2));
                bottom = top + 2;
            }
            const QRect bar(QPoint(x0, top), QPoint(x1, bottom));
            bars.push_back(bar);
            QRect mark;
            if (s->marksVisible()) {
                const QString text = s->markText(i);
                const int mw = mfm.horizontalAdvance(text) + 2 * kMarkPadX;
                const int mh = mfm.height() + 2 * kMarkPadY;
                const int mx = std::clamp(bar.center().x() - mw / 2, 1,
                                          std::max(1, W - 2 - mw));
                const int arrow = s->marksArrowLength();
                if (v < 0)
                    mark = QRect(mx, bar.bottom() + arrow + 1, mw, mh);
                else
                    mark = QRect(mx, bar.top() - arrow - mh, mw, mh);
            }
            marks.push_back(mark);
        }
        L->bars.push_back(std::move(bars));
        L->marks.push_back(std::move(marks));
    }

    // Category labels under the plot, thinned out when they would collide.
    if (n > 0) {
        QStringList texts;
        int widest = 0;
        for (int i = 0; i < n; ++i) {
            QString t;
            for (const auto *s : m_series)
                if (i < s->count() && !s->point(i).label.isEmpty()) {
                    t = s->point(i).label;
                    break;
                }
            texts << t;
            widest = std::max(widest, afm.horizontalAdvance(t));
        }
        const int every = std::max(1, int(std::ceil((widest + 8) / std::max(1.0, slot))));
        for (int i = 0; i < n; i += every) {
            const int w = afm.horizontalAdvance(texts.at(i)) + 2;
            const int cx = int(std::lround(plotLeft + (i + 0.5) * slot));
            const int x = std::clamp(cx - w / 2, 1, std::max(1, W - 1 - w));
            L->categories.emplace_back(QRect(x, plotBottom + 6, w, afm.height()), texts.at(i));
        }
    }

    m_layout = std::move(L);
    return *m_layout;
}

// ---------------------------------------------------------------- chart

TChart::TChart(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("損益統計分析圖表"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setFontFamilies({});
}

TChart::~TChart() = default;

void TChart::invalidate()
{
    m_layout.reset();
    update();
}

void TChart::setTitleLines(const QStringList &lines)
{
    m_titleLines = lines;
    setAccessibleDescription(titleText());
    invalidate();
}

void TChart::setTitleLine(int line, const QString &text)
{
    if (line < 0)
        return;
    while (m_titleLines.size() <= line)
        m_titleLines.append(QString());
    m_titleLines[line] = text;
    setAccessibleDescription(titleText());
    invalidate();
}

TBarSeries *TChart::addBarSeries(const QString &objectName)
{
    auto *s = new TBarSeries(this); // owned by the chart
    s->setObjectName(objectName);
    m_series.push_back(s);
    invalidate();
    return s;
}

void TChart::seriesChanged() { invalidate(); }

void TChart::setBackWallColor(TColor color) { m_backWallColor = color; update(); }
void TChart::setBackWallTransparent(bool clear) { m_backWallTransparent = clear; update(); }
void TChart::setLeftWallColor(TColor color) { m_leftWallColor = color; update(); }
void TChart::setGradientVisible(bool visible) { m_gradientVisible = visible; update(); }
void TChart::setLegendVisible(bool visible) { m_legendVisible = visible; invalidate(); }

void TChart::setFontFamilies(const QStringList &families)
{
    m_titleFont = chartFont(families, 15, true);
    m_axisFont = chartFont(families, 11, false);
    m_markFont = m_axisFont; // one font, so its engine is looked up once
    invalidate();
}

static int seriesIndex(const std::vector<TBarSeries *> &all, const TBarSeries *s)
{
    const auto it = std::find(all.begin(), all.end(), s);
    return it == all.end() ? -1 : int(it - all.begin());
}

QRect TChart::barRect(const TBarSeries *series, int point) const
{
    const int si = seriesIndex(m_series, series);
    if (si < 0 || point < 0 || point >= series->count())
        return {};
    return layout().bars.at(size_t(si)).at(size_t(point));
}

QRect TChart::markRect(const TBarSeries *series, int point) const
{
    const int si = seriesIndex(m_series, series);
    if (si < 0 || point < 0 || point >= series->count())
        return {};
    return layout().marks.at(size_t(si)).at(size_t(point));
}

QRect TChart::plotRect() const { return layout().plot; }
QList<double> TChart::axisTicks() const { return layout().ticks; }
QStringList TChart::axisLabels() const { return layout().tickLabels; }
int TChart::zeroLineY() const { return layout().zeroY; }

QVariantList TChart::axisTickList() const
{
    QVariantList out;
    for (double t : layout().ticks)
        out << t;
    return out;
}

QList<QRect> TChart::textRects() const
{
    const Layout &L = layout();
    QList<QRect> out;
    for (const auto &t : L.titles)
        out << t.first;
    for (const auto &t : L.legendTexts)
        out << t.first;
    for (const auto &r : L.tickLabelRects)
        out << r;
    for (const auto &c : L.categories)
        out << c.first;
    for (const auto &marks : L.marks)
        for (const auto &m : marks)
            if (!m.isNull())
                out << m;
    return out;
}

QString TChart::toolTipAt(const QPoint &pos) const
{
    QRect unused;
    return toolTipAt(pos, unused);
}

QString TChart::toolTipAt(const QPoint &pos, QRect &area) const
{
    const Layout &L = layout();
    for (size_t si = 0; si < m_series.size(); ++si) {
        for (size_t i = 0; i < L.bars[si].size(); ++i) {
            QRect hit = L.bars[si][i];
            if (hit.height() < 7) // thin bars are still easy to point at
                hit.adjust(0, -(7 - hit.height()) / 2 - 1, 0, (7 - hit.height()) / 2 + 1);
            const QRect &mark = L.marks[si][i];
            if (hit.contains(pos) || mark.contains(pos)) {
                area = hit.contains(pos) ? hit : mark;
                return m_series[si]->tooltipText(int(i));
            }
        }
    }
    return {};
}

QString TChart::formatNumber(double value, int decimals)
{
    return numtext::grouped(value, decimals);
}

QString TChart::formatExact(double value)
{
    value = finiteOr0(value);
    if (value == 0)
        return QStringLiteral("0");
    const int intDigits = int(std::floor(std::log10(std::fabs(value)))) + 1;
    QString s = formatNumber(value, std::clamp(15 - intDigits, 0, 15));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QSize TChart::minimumSizeHint() const { return {160, 120}; }
QSize TChart::sizeHint() const { return {536, 364}; }

QImage TChart::toImage(qreal devicePixelRatio) const
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : devicePixelRatioF();
    QImage img(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    QPainter p(&img);
    paintChart(p);
    return img;
}

void TChart::copyToClipboard() const
{
    if (auto *cb = QGuiApplication::clipboard())
        cb->setImage(toImage());
}

bool TChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QRect area;
        const QString text = toolTipAt(help->pos(), area);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this, area); // hides on leaving the bar
        }
        return true;
    }
    return QWidget::event(event);
}

void TChart::resizeEvent(QResizeEvent *event)
{
    m_layout.reset();
    QWidget::resizeEvent(event);
}

void TChart::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("複製圖表"));
    connect(copy, &QAction::triggered, this, &TChart::copyToClipboard);
    menu.exec(event->globalPos());
}

void TChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChart(p);
}

void TChart::paintChart(QPainter &p) const
{
    const Layout &L = layout();
    const QRect all(0, 0, width(), height());

    if (m_gradientVisible) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, kGradientTop);
        g.setColorAt(1, kGradientBottom);
        p.fillRect(all, g);
    } else {
        p.fillRect(all, toQColor(tcolors::clBtnFace));
    }

    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(kTitleColor);
    p.setFont(m_titleFont);
    for (const auto &[r, text] : L.titles)
        p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);

    p.setFont(m_axisFont);
    for (const auto &[r, si] : L.legendSwatches) {
        p.fillRect(r, toQColor(m_series[size_t(si)]->seriesColor()));
        frameRect(p, r, kFrameColor);
    }
    p.setPen(kTextColor);
    for (const auto &[r, text] : L.legendTexts)
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);

    // Back wall, grid and value axis.
    const QRect &plot = L.plot;
    if (!m_backWallTransparent)
        p.fillRect(plot, toQColor(m_backWallColor));
    for (size_t i = 0; i < L.tickY.size(); ++i) {
        const int ty = L.tickY[i];
        if (ty != L.zeroY && ty > plot.top() && ty < plot.bottom())
            p.fillRect(QRect(plot.left() + 1, ty, plot.width() - 2, 1), kGridColor);
        p.fillRect(QRect(plot.left() - 4, ty, 4, 1), kFrameColor);
    }
    frameRect(p, plot, kFrameColor);
    p.setPen(kTextColor);
    for (int i = 0; i < L.tickLabels.size(); ++i)
        p.drawText(L.tickLabelRects[size_t(i)], Qt::AlignRight | Qt::AlignVCenter, L.tickLabels.at(i));
    p.fillRect(QRect(plot.left(), L.zeroY, plot.width(), 1), kZeroColor);

    // Bars: a soft left-to-right shade of the point colour, darker edges.
    for (size_t si = 0; si < m_series.size(); ++si) {
        const TBarSeries *s = m_series[si];
        for (size_t i = 0; i < L.bars[si].size(); ++i) {
            const QRect &r = L.bars[si][i];
            const QColor c = toQColor(s->pointColor(int(i)));
            if (r.height() <= 3 || r.width() < 5) {
                p.fillRect(r, c);
                continue;
            }
            QLinearGradient g(r.left(), 0, r.right() + 1, 0);
            g.setColorAt(0, c.lighter(135));
            g.setColorAt(0.45, c);
            g.setColorAt(1, c.darker(135));
            p.fillRect(r, g);
            const QColor edge = c.darker(160);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), edge);
            if (s->point(int(i)).value < 0)
                p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), edge);
            else
                p.fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
        }
    }

    // Marks: arrow line from the bar to a small label box.
    p.setFont(m_markFont);
    for (size_t si = 0; si < m_series.size(); ++si) {
        const TBarSeries *s = m_series[si];
        if (!s->marksVisible())
            continue;
        for (size_t i = 0; i < L.marks[si].size(); ++i) {
            const QRect &bar = L.bars[si][i];
            const QRect &m = L.marks[si][i];
            const int cx = bar.center().x();
            if (m.top() > bar.bottom())
                p.fillRect(QRect(cx, bar.bottom() + 1, 1, m.top() - bar.bottom() - 1), kArrowColor);
            else
                p.fillRect(QRect(cx, m.bottom() + 1, 1, bar.top() - m.bottom() - 1), kArrowColor);
            p.fillRect(m.translated(1, 1), kMarkShadow);
            p.fillRect(m, kMarkFill);
            frameRect(p, m, kMarkBorder);
            p.setPen(kTextColor);
            p.drawText(m, Qt::AlignCenter | Qt::TextSingleLine, s->markText(int(i)));
        }
    }

    p.setFont(m_axisFont);
    p.setPen(kTextColor);
    for (const auto &[r, text] : L.categories)
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

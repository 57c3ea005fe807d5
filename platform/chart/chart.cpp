#include "chart.h"

#include "chartlayout_p.h"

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

const TChart::Layout &TChart::layout() const
{
    if (!m_layout)
        m_layout = std::make_unique<Layout>(*this);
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

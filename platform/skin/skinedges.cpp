/*
 * Draws the border ring of a skinned window and resizes the window by it. Each edge paints the
 * whole ring shifted to the form's origin and shows only its own strip, so the four strips join
 * up. The mouse handlers turn a position into edges with edgesAt, drop those the window state
 * forbids with resizableEdges, and offer a press to the window system. When that refuses, the
 * press position and geometry are kept and each move computes the new geometry from them.
 */
#include "platform/skin/skinedges_p.h"

#include "platform/forms/form.h"
#include "platform/skin/skinform.h"
#include "platform/skin/skinframe_p.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// The border ring of the whole window, painted in the form's coordinates.
// The pixels QPainter::drawRect(r) sets with a one-pixel pen, filled: the
// same picture at a fraction of a stroke's cost.
void outlineRect(QPainter &p, const QRect &r, const QColor &c)
{
    // x1 and y1 lie one past the rectangle's last pixel, so the outline spans width + 1 by height
    // + 1 pixels. That is why callers pass a smaller rectangle: for a form 100 wide, the outer
    // line gets width 99 and fills columns 0 to 99.
    const int x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    p.fillRect(QRect(x0, y0, x1 - x0 + 1, 1), c);
    p.fillRect(QRect(x0, y1, x1 - x0 + 1, 1), c);
    p.fillRect(QRect(x0, y0, 1, y1 - y0 + 1), c);
    p.fillRect(QRect(x1, y0, 1, y1 - y0 + 1), c);
}

void paintFrameRing(QPainter &p, const TbsBusinessSkinForm *skin, bool active)
{
    const QWidget *form = skin->form();
    const QPalette &pal = form->palette();
    const QRect r = form->rect();
    const QColor fill = active ? skinColor(skin, "Frame", pal.color(QPalette::Mid))
                               : skinColor(skin, "FrameInactive", pal.color(QPalette::Midlight));
    const QColor outer = active ? skinColor(skin, "FrameOuter", pal.color(QPalette::Shadow))
                                : skinColor(skin, "FrameOuterInactive", pal.color(QPalette::Dark));
    p.fillRect(r, fill);
    outlineRect(p, r.adjusted(1, 1, -2, -2), skinColor(skin, "FrameInner", pal.color(QPalette::Light)));
    outlineRect(p, r.adjusted(0, 0, -1, -1), outer);
}

} // namespace

QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minSize,
                      const QSize &maxSize)
{
    QRect r = start;
    // The upper limit is raised to the minimum when it lies below it, since qBound needs its
    // bounds in order.
    auto clampW = [&](int w) { return qBound(minSize.width(), w, qMax(minSize.width(), maxSize.width())); };
    auto clampH = [&](int h) { return qBound(minSize.height(), h, qMax(minSize.height(), maxSize.height())); };
    if (edges & Qt::LeftEdge) {
        // The right side stays put: with left 100 and width 200, right() is 299, and a drag by 50
        // gives width 150 and left 299 + 1 - 150 = 150. A minimum width of 180 would stop the left
        // side at 120.
        const int w = clampW(start.width() - delta.x());
        r.setLeft(start.right() + 1 - w);
    } else if (edges & Qt::RightEdge) {
        r.setWidth(clampW(start.width() + delta.x()));
    }
    if (edges & Qt::TopEdge) {
        const int h = clampH(start.height() - delta.y());
        r.setTop(start.bottom() + 1 - h);
    } else if (edges & Qt::BottomEdge) {
        r.setHeight(clampH(start.height() + delta.y()));
    }
    return r;
}

TbsFrameEdge::TbsFrameEdge(Qt::Edge side, TbsBusinessSkinForm *skin, QWidget *form)
    : QWidget(form), m_side(side), m_skin(skin)
{
    static const QHash<int, const char *> names = {{Qt::TopEdge, "bsFrameTop"},
                                                   {Qt::BottomEdge, "bsFrameBottom"},
                                                   {Qt::LeftEdge, "bsFrameLeft"},
                                                   {Qt::RightEdge, "bsFrameRight"}};
    setObjectName(QLatin1String(names.value(side)));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

Qt::Edges TbsFrameEdge::edgesAt(const QPoint &pos) const
{
    // The corner zone is longer than the border is thick: a border of 4 gives 12 pixels, one of 6
    // gives 18.
    const int grip = qMax(12, m_skin->borderWidth() * 3);
    Qt::Edges edges = m_side;
    // Positions along the window, so corners reach round the bend.
    const QPoint at = mapTo(m_skin->form(), pos);
    const QWidget *form = m_skin->form();
    if (m_side == Qt::TopEdge || m_side == Qt::BottomEdge) {
        if (at.x() < grip)
            edges |= Qt::LeftEdge;
        else if (at.x() >= form->width() - grip)
            edges |= Qt::RightEdge;
    } else {
        if (at.y() < grip)
            edges |= Qt::TopEdge;
        else if (at.y() >= form->height() - grip)
            edges |= Qt::BottomEdge;
    }
    return edges;
}

Qt::Edges TbsFrameEdge::resizableEdges(Qt::Edges edges) const
{
    if (m_skin->isMaximized())
        return {};
    // The rolled-up height is fixed, so a corner acts as the plain left or right side.
    if (m_skin->isRolledUp())
        edges &= ~(Qt::TopEdge | Qt::BottomEdge);
    return edges;
}

void TbsFrameEdge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.translate(-pos());
    paintFrameRing(p, m_skin, m_skin->active());
}

void TbsFrameEdge::mousePressEvent(QMouseEvent *event)
{
    m_manual = false;
    m_pressEdges = resizableEdges(edgesAt(event->position().toPoint()));
    if (event->button() != Qt::LeftButton || !m_pressEdges)
        return;
    QWindow *win = m_skin->form()->windowHandle();
    if (win && win->startSystemResize(m_pressEdges))
        return;
    m_manual = true;
    // Global coordinates, because the edge itself can move with the window during the drag.
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_skin->form()->geometry();
}

void TbsFrameEdge::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manual && (event->buttons() & Qt::LeftButton)) {
        QWidget *form = m_skin->form();
        form->setGeometry(resizedGeometry(m_pressGeometry, m_pressEdges,
                                          event->globalPosition().toPoint() - m_pressGlobal, form->minimumSize(),
                                          form->maximumSize()));
        return;
    }
    const Qt::Edges e = resizableEdges(edgesAt(event->position().toPoint()));
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    // Top left and bottom right share one diagonal: the two tests agree there and differ at the
    // other two corners.
    if (h && v)
        setCursor(((e & Qt::LeftEdge) != 0) == ((e & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (h)
        setCursor(Qt::SizeHorCursor);
    else if (v)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void TbsFrameEdge::mouseReleaseEvent(QMouseEvent *) { m_manual = false; }

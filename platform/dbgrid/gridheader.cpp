// The title row and the indicator column: the view's own headers, whose
// sections the grid paints as fixed cells.
#include "platform/dbgrid/dbgrid.h"

#include "platform/forms/palette.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

void TCustomDBGrid::adoptHeader(QHeaderView *header)
{
    header->setMinimumSectionSize(1);
    header->setHighlightSections(false);
    // Ahead of the header's own handling: installed after it.
    header->viewport()->installEventFilter(this);
}

// True when the event was the grid's to handle: the header's own painting,
// and the indicator's presses, do not happen.
bool TCustomDBGrid::headerEvent(QHeaderView *header, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        paintHeader(header, static_cast<QPaintEvent *>(event)->rect());
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && header == m_indicator) {
        indicatorPressed(static_cast<QMouseEvent *>(event));
        return true;
    }
    return false;
}

void TCustomDBGrid::paintHeader(QHeaderView *header, const QRect &area)
{
    QPainter p(header->viewport());
    p.fillRect(area, toQColor(color(), systemPalette()));
    const bool horizontal = header->orientation() == Qt::Horizontal;
    const int top = rowAt(0);
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        const int pos = header->sectionViewportPosition(logical);
        const int size = header->sectionSize(logical);
        const QRect section = horizontal ? QRect(pos, 0, size, header->viewport()->height())
                                         : QRect(0, pos, header->viewport()->width(), size);
        if (!section.intersects(area))
            continue;
        if (horizontal)
            paintSection(p, logical + indicatorOffset(), 0, section, gdFixed);
        else
            paintSection(p, 0, logical - top + titleOffset(), section, gdFixed);
    }
}

// A click on the indicator moves to that record.
void TCustomDBGrid::indicatorPressed(QMouseEvent *event)
{
    const int row = m_indicator->logicalIndexAt(event->position().toPoint());
    if (row < 0 || columnCount() == 0)
        return;
    const int col = qMax(0, currentIndex().column());
    setCurrentIndex(model()->index(row, col));
}

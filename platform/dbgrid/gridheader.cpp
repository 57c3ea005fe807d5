#include "platform/dbgrid/gridheader.h"

#include "platform/dbgrid/dbgrid.h"
#include "platform/forms/palette.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TGridHeader::TGridHeader(Qt::Orientation orientation, TCustomDBGrid *grid)
    : QHeaderView(orientation, grid), m_grid(grid)
{
    setMinimumSectionSize(1);
    setHighlightSections(false);
}

QSize TGridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    if (orientation() == Qt::Horizontal)
        s.setHeight(extent);
    else
        s.setWidth(extent);
    return s;
}

void TGridHeader::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), toQColor(m_grid->color(), systemPalette()));
    const bool horizontal = orientation() == Qt::Horizontal;
    const int top = m_grid->rowAt(0);
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical))
            continue;
        const int pos = sectionViewportPosition(logical);
        const int size = sectionSize(logical);
        const QRect section = horizontal ? QRect(pos, 0, size, viewport()->height())
                                         : QRect(0, pos, viewport()->width(), size);
        if (!section.intersects(event->rect()))
            continue;
        if (horizontal)
            m_grid->paintSection(p, logical + m_grid->indicatorOffset(), 0, section, gdFixed);
        else
            m_grid->paintSection(p, 0, logical - top + m_grid->titleOffset(), section, gdFixed);
    }
}

void TGridHeader::mousePressEvent(QMouseEvent *event)
{
    if (orientation() == Qt::Horizontal) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    const int row = logicalIndexAt(event->position().toPoint());
    if (row < 0 || m_grid->columnCount() == 0)
        return;
    const int col = qMax(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_grid->model()->index(row, col));
}

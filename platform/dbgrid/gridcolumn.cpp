// A column's settings: its own where set, else the grid's and the field's.
#include "platform/dbgrid/dbgrid.h"

// Null while there is no dataset, while it is closed, or when the column's index is past its last
// field, so callers test the result before use.
TField *TColumn::field() const
{
    TDataSet *ds = m_grid->dataSet();
    if (!ds || !ds->active() || m_index >= ds->fieldCount())
        return nullptr;
    return &ds->field(m_index);
}

QString TColumn::titleCaption() const
{
    return m_grid->dataModel()->headerData(m_index, Qt::Horizontal).toString();
}

void TColumn::setTitleCaption(const QString &caption)
{
    m_grid->dataModel()->setHeaderData(m_index, Qt::Horizontal, caption);
}

TColor TColumn::color() const
{
    const auto *p = m_grid->findProps(m_index);
    return p && p->color ? *p->color : m_grid->color();
}

// From here on color() returns this value and no longer follows the grid's colour.
void TColumn::setColor(TColor color)
{
    m_grid->props(m_index).color = color;
    m_grid->viewport()->update();
}

TFont TColumn::font() const
{
    const auto *p = m_grid->findProps(m_index);
    return p && p->font ? *p->font : m_grid->gridFont();
}

void TColumn::setFont(const TFont &font)
{
    m_grid->props(m_index).font = font;
    m_grid->viewport()->update();
}

// Settled in order: the column's own setting, then what the model answers for row 0, then the
// field's type. With neither of the first two, a non-String field goes right, and a String field
// or no field at all goes left.
Qt::Alignment TColumn::alignment() const
{
    if (const auto *p = m_grid->findProps(m_index); p && p->alignment)
        return *p->alignment;
    const QVariant a = m_grid->dataModel()->data(m_grid->dataModel()->index(0, m_index), Qt::TextAlignmentRole);
    if (a.isValid())
        return Qt::Alignment(a.toInt());
    TField *f = field();
    return f && f->dataType() != TFieldType::String ? Qt::AlignRight : Qt::AlignLeft;
}

void TColumn::setAlignment(Qt::Alignment alignment)
{
    m_grid->props(m_index).alignment = alignment;
    m_grid->viewport()->update();
}

int TColumn::width() const
{
    // Measuring still pending is done first, since columnWidth() is read straight after it.
    m_grid->measurePending();
    return m_grid->columnWidth(m_index);
}

void TColumn::setWidth(int pixels)
{
    m_grid->props(m_index).width = pixels;
    m_grid->setColumnWidth(m_index, pixels);
}

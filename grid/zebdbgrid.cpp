/*
 * Picks the colours of each data cell in layers, a later one overriding an earlier: column,
 * stripe, the OnCellColors hook, then selection. Stripes depend on a row's place on screen, so
 * changing a stripe setting or scrolling repaints the whole grid.
 */
#include "grid/zebdbgrid.h"

#include <QHeaderView>

Tzebdbgrid::Tzebdbgrid(QWidget *parent) : TCustomDBGrid(parent) {}

Tzebdbgrid::~Tzebdbgrid() = default;

// update() only queues a repaint, so several setters in a row do not each paint at once.
void Tzebdbgrid::redrawAll()
{
    viewport()->update();
    if (horizontalHeader())
        horizontalHeader()->viewport()->update();
    if (verticalHeader())
        verticalHeader()->viewport()->update();
}

void Tzebdbgrid::setZebra(bool on)
{
    m_zebra = on;
    redrawAll();
}

void Tzebdbgrid::setZebraColor(TColor color)
{
    m_zebraColor = color;
    redrawAll();
}

void Tzebdbgrid::setZebraFontColor(TColor color)
{
    m_zebraFontColor = color;
    redrawAll();
}

void Tzebdbgrid::dataCellColors(TColumn col, int dataRow, int record, TGridDrawState state)
{
    TCanvas &cv = canvas();
    cv.font = col.font();
    cv.brushColor = col.color();
    // Stripes fall on the odd rows as seen on screen, not on record numbers.
    if (m_zebra && dataRow % 2 == 1) {
        cv.brushColor = m_zebraColor;
        cv.font.color = m_zebraFontColor;
    }
    if (!dataLinkActive())
        return;
    // A negative record has no field: its text is empty and the hook is not called.
    TField *field = record >= 0 ? col.field() : nullptr;
    const QString text = field ? field->displayText() : QString();
    if (field && OnCellColors)
        OnCellColors(this, field, cv.brushColor, cv.font, dataRow);
    // Runs after the hook, so selection colours replace whatever the hook chose.
    if (highlightCell(col.index(), dataRow, text, state) && !m_zebra) {
        cv.brushColor = tcolors::clHighlight;
        cv.font.color = tcolors::clHighlightText;
    }
}

void Tzebdbgrid::scroll(int distance)
{
    TCustomDBGrid::scroll(distance);
    // Rows moved by a pixel copy keep their old stripes; paint them anew.
    if (m_zebra)
        redrawAll();
}

#include "zebdbgrid.h"

#include <QHeaderView>

Tzebdbgrid::Tzebdbgrid(QWidget *parent) : TCustomDBGrid(parent) {}

Tzebdbgrid::~Tzebdbgrid() = default;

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

void Tzebdbgrid::drawCell(int aCol, int aRow, const QRect &rect, TGridDrawState state)
{
    TCanvas &cv = canvas();
    if (isLoading()) {
        cv.brushColor = color();
        cv.fillRect(rect);
        return;
    }
    const int c = aCol - indicatorOffset();
    if ((state.testFlag(gdFixed) && c < 0) || (options().testFlag(dgTitles) && aRow == 0)) {
        TCustomDBGrid::drawCell(aCol, aRow, rect, state);
        return;
    }
    const int r = options().testFlag(dgTitles) ? aRow - 1 : aRow;
    const bool framed = state.testFlag(gdFixed) && options().testFlag(dgRowLines) && options().testFlag(dgColLines);
    const QRect cell = framed ? rect.adjusted(1, 1, -1, -1) : rect;

    TColumn col(this, c);
    cv.font = col.font();
    cv.brushColor = col.color();
    // Stripes fall on the odd rows as seen on screen, not on record numbers.
    if (m_zebra && r % 2 == 1) {
        cv.brushColor = m_zebraColor;
        cv.font.color = m_zebraFontColor;
    }

    if (!dataLinkActive()) {
        cv.fillRect(cell);
    } else {
        {
            const int record = recordOfVisibleRow(r);
            DisplayRecordScope scope(dataSet(), record);
            TField *field = record >= 0 ? col.field() : nullptr;
            const QString text = field ? field->displayText() : QString();
            if (field && OnCellColors)
                OnCellColors(this, field, cv.brushColor, cv.font, r);
            if (highlightCell(c, r, text, state) && !m_zebra) {
                cv.brushColor = tcolors::clHighlight;
                cv.font.color = tcolors::clHighlightText;
            }
            if (defaultDrawing())
                defaultDrawColumnCell(cell, c, col, state);
            if (defaultColumns() && OnDrawDataCell)
                OnDrawDataCell(this, cell, col.field(), state);
            if (OnDrawColumnCell)
                OnDrawColumnCell(this, cell, c, col, state);
        }
        if (showsFocusRect(state))
            drawFocusRect(cell);
    }

    if (framed)
        drawRaisedEdge(rect);
}

void Tzebdbgrid::scroll(int distance)
{
    TCustomDBGrid::scroll(distance);
    // Rows moved by a pixel copy keep their old stripes; paint them anew.
    if (m_zebra)
        redrawAll();
}

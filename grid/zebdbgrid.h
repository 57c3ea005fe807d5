#pragma once
// The zebra-striped data grid: every second visible data row in a stripe
// colour, a per-cell colour hook, and no selection colours while striping.
#include "platform/dbgrid/dbgrid.h"

#include <functional>

class Tzebdbgrid : public TCustomDBGrid {
    Q_OBJECT
    Q_PROPERTY(bool Zebra READ zebra WRITE setZebra)
    Q_PROPERTY(quint32 ZebraColor READ zebraColor WRITE setZebraColor)
    Q_PROPERTY(quint32 ZebraFontColor READ zebraFontColor WRITE setZebraFontColor)
public:
    explicit Tzebdbgrid(QWidget *parent = nullptr);
    ~Tzebdbgrid() override;

    bool zebra() const { return m_zebra; }
    void setZebra(bool on);
    TColor zebraColor() const { return m_zebraColor; }
    void setZebraColor(TColor color);
    TColor zebraFontColor() const { return m_zebraFontColor; }
    void setZebraFontColor(TColor color);

    // Called for each data cell that shows a field, with the visible data
    // row (0 at the top); may change the background colour and the font.
    std::function<void(Tzebdbgrid *grid, TField *field, TColor &background, TFont &font, int row)> OnCellColors;

    void scroll(int distance) override;

protected:
    // The stripes, the cell colour hook, and no selection colours while striping.
    void dataCellColors(TColumn col, int dataRow, int record, TGridDrawState state) override;

private:
    void redrawAll();

    bool m_zebra = false;
    TColor m_zebraColor = tcolors::clAqua;
    TColor m_zebraFontColor = tcolors::clWindowText;
};

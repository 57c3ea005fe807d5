#include "analysis/YearlyRun.h"

#include "analysis/MonthTable.h"
#include "platform/core/numtext.h"

namespace yearlyrun {

double monthResult(TDataSet &totals)
{
    // Read exactly in decimal and rounded to a double once.
    numtext::DecimalSum total;
    if (totals.recordCount() == 0)
        return total.value();
    totals.first();
    total.add(totals.field(0).asString());
    return total.value();
}

TColor barColor(double rounded)
{
    return rounded > 0 ? tcolors::clBlue : tcolors::clRed;
}

void run(const Components &c)
{
    c.showResults();
    c.clearBars();
    TDataSet &months = c.months;
    // The grid catches up once at the end (and every 100 ms while a long
    // run handles events), not at every step of the cursor and every value.
    const TDataSet::ControlsHeld held(months);
    months.first();
    while (!months.eof()) {
        TDataSet &totals = c.classTotals(months.field(monthtable::MM).asString(), c.yearText());
        const double result = monthResult(totals);
        months.edit();
        months.field(monthtable::RAMT).setAsFloat(result);
        months.post();
        // Rounded as a double: beyond the 64-bit range an integer would clamp.
        const double rounded = numtext::roundHalfEvenValue(months.field(monthtable::RAMT).asFloat());
        // The bar shows the rounded value; its tooltip the exact stored result.
        c.addBar(rounded, months.field(monthtable::MM).asString(), barColor(rounded),
                 months.field(monthtable::RAMT).asFloat());
        months.next();
    }
    c.setTitle(c.yearText() + titleSuffix);
}

} // namespace yearlyrun

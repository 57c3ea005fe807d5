#pragma once
// The amount column of the month table, each value as the grid shows it.
#include "platform/dataset/dataset.h"

#include <QStringList>

inline QStringList monthAmounts(TDataSet &months)
{
    QStringList list;
    for (int r = 0; r < months.recordCount(); ++r)
        list << months.field(1).textOf(months.valueAt(r, 1));
    return list;
}

#pragma once
// The account-class totals of one month of one year.
#include <QByteArray>
#include <QString>

class TClientDataSet;

namespace classtotals {
// Rows: column 0 the class (first character of ACC_NO, "4" upward), column 1
// the sum of r_AMOUNT as exact decimal text (empty when null). No order.
// The two parameters (month code, year text) are bound; the text only
// depends on how long they are, so a run's twelve months share one text.
QByteArray queryText(qsizetype monthLength, qsizetype yearLength);
} // namespace classtotals

// Closes the dataset, gives it the query with the month code and the year
// text as bound parameters, and opens it.
void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText);

#pragma once
// The account-class totals of one month of one year.
#include <QByteArray>
#include <QString>

class TClientDataSet;

namespace classtotals {
// The class of an account is the first character of its number; only
// classes from "4" up are results. The classes that add (income); every
// other result class subtracts. The query text is made from these.
inline constexpr char kFirstResultClass = '4';
inline constexpr char kAddingClasses[] = "47";
bool classAdds(const QString &classText);

// One row, one column: the month's result, the sum of r_AMOUNT over the
// month's postings of the adding classes less the sum over the other result
// classes, computed exactly by the database and sent as exact decimal text
// (empty when no posting counts). The two parameters (month code, year
// text) are bound; the text only depends on how long they are, so a run's
// twelve months share one text.
QByteArray queryText(qsizetype monthLength, qsizetype yearLength);
} // namespace classtotals

// Closes the dataset, gives it the query with the month code and the year
// text as bound parameters, and opens it.
void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText);

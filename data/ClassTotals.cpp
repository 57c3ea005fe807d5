#include "ClassTotals.h"

#include "clientdataset.h"

// The two values are always bound, never put into the text. They are cast
// to a long text first so that a year typed longer than the column compares
// as unequal instead of failing as a truncated parameter. In UTF8, which
// holds every character: a text in the connection's character set would make
// the server carry every row's value into that set to compare it, and one
// row it cannot carry would fail the query for every year.
const char *const classtotals::queryText =
    "SELECT SUBSTRING(ACC_NO FROM 1 FOR 1) AS ACC_CLASS, SUM(r_AMOUNT) AS AMOUNT "
    "FROM ACC_MAST "
    "WHERE SUBSTRING(ACC_NO FROM 1 FOR 1) >= '4' "
    "AND MM = CAST(? AS VARCHAR(8000) CHARACTER SET UTF8) "
    "AND yy = CAST(? AS VARCHAR(8000) CHARACTER SET UTF8) "
    "GROUP BY SUBSTRING(ACC_NO FROM 1 FOR 1)";

void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText)
{
    cds.close();
    cds.setCommandText(QString::fromLatin1(classtotals::queryText));
    cds.setParams({monthCode, yearText});
    cds.open();
}

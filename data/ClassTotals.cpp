#include "data/ClassTotals.h"

#include "platform/dataset/clientdataset.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest VARCHAR in UTF8 (32765 bytes, 4 bytes a character).
constexpr qsizetype kLongestText = 8191;

// The parameter's cast: long enough for the text, so that a year typed
// longer than the column compares as unequal instead of failing as a
// truncated parameter; rounded up so that typical texts share one query
// text; no longer than needed, since the server compares every candidate row
// against the cast's full length. In UTF8, which holds every character: a
// text in the connection's character set would make the server carry every
// row's value into that set to compare it, and one row it cannot carry would
// fail the query for every year.
QByteArray textParameter(qsizetype length)
{
    qsizetype chars = 8;
    while (chars < length && chars < kLongestText)
        chars *= 2;
    return "CAST(? AS VARCHAR(" + QByteArray::number(std::min(chars, kLongestText)) + ") CHARACTER SET UTF8)";
}

} // namespace

bool classtotals::classAdds(const QString &classText)
{
    const char16_t first = classText.isEmpty() ? 0 : classText.front().unicode();
    return first != 0 && first < 128 && std::strchr(kAddingClasses, char(first)) != nullptr;
}

QByteArray classtotals::queryText(qsizetype monthLength, qsizetype yearLength)
{
    // The two sums in one row: no sort of the classes, one pass over the
    // month's postings. The sign test is a prefix test, which the engine
    // makes far more cheaply than a substring and a comparison.
    QByteArray adds;
    for (const char *c = kAddingClasses; *c; ++c)
        adds += QByteArray(adds.isEmpty() ? "" : " OR ") + "ACC_NO STARTING WITH '" + *c + "'";
    // The two values are always bound, never put into the text.
    return "SELECT SUM(CASE WHEN " + adds + " THEN r_AMOUNT END) AS ADDING, "
           "SUM(CASE WHEN NOT (" + adds + ") THEN r_AMOUNT END) AS SUBTRACTING "
           "FROM ACC_MAST "
           "WHERE SUBSTRING(ACC_NO FROM 1 FOR 1) >= '" + QByteArray(1, kFirstResultClass) + "' "
           "AND MM = " + textParameter(monthLength) + " "
           "AND yy = " + textParameter(yearLength);
}

void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText)
{
    cds.close();
    cds.setCommandText(QString::fromLatin1(classtotals::queryText(monthCode.size(), yearText.size())));
    cds.setParams({monthCode, yearText});
    cds.open();
}

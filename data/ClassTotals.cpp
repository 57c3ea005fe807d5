#include "data/ClassTotals.h"

#include "platform/dataset/clientdataset.h"

#include <algorithm>
#include <cstring>
#include <mutex>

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
    // One sum over the month's postings, the sign chosen per posting: no
    // sort of the classes, one pass, and the difference made exactly by the
    // server (in 128 bits from Firebird 4 on). The class filter lives in the
    // sum, not the WHERE: filtered there, an index on ACC_NO could win over
    // the (yy, MM) one and read every year's postings of those classes.
    const QByteArray first(1, kFirstResultClass);
    // The classes that add, by a prefix test, which is exact for the
    // character and far cheaper than a substring; every other class counted
    // subtracts.
    QByteArray adds;
    for (const char *c = kAddingClasses; *c; ++c)
        adds += QByteArray(adds.isEmpty() ? "" : " OR ") + "ACC_NO STARTING WITH '" + *c + "'";
    const QByteArray signedAmount = "IIF(" + adds + ", r_AMOUNT, -r_AMOUNT)";
    // A posting counts when the first character of its account number is
    // from the first result class up in the column's own text order (its
    // collation). Where that order is by code (the character set's own, as
    // the column has it unless it names another), one comparison of the
    // whole number settles it: against the class followed by the lowest
    // character to the column's full length, since a shorter number is
    // compared as if padded with spaces, and one that starts with the class
    // and goes on with a control character would sort below the class
    // alone. The subquery gives that bound, or NULL where the order is
    // another; it is evaluated once a request, so each month asks afresh
    // what the column is. Otherwise the first character itself is
    // compared, which costs a substring a posting.
    const QByteArray bound =
        "(SELECT IIF(COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0) = 0, "
        "RPAD('" + first + "', f.RDB$CHARACTER_LENGTH, ASCII_CHAR(0)), NULL) "
        "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "WHERE rf.RDB$RELATION_NAME = 'ACC_MAST' AND rf.RDB$FIELD_NAME = 'ACC_NO')";
    // The two values are always bound, never put into the text.
    return "SELECT SUM(CASE WHEN ACC_NO >= " + bound + " THEN " + signedAmount + " WHEN " + bound
           + " IS NULL AND SUBSTRING(ACC_NO FROM 1 FOR 1) >= '" + first + "' THEN " + signedAmount
           + " END) AS RESULT FROM ACC_MAST "
           "WHERE MM = " + textParameter(monthLength) + " "
           "AND yy = " + textParameter(yearLength);
}

void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText)
{
    // A run's twelve months share one text: made once, not once a month.
    // Not thread_local: a plug-in's thread-local destructors would keep it
    // loaded after the host unloads it.
    static std::mutex lock;
    static struct {
        qsizetype monthLength = -1;
        qsizetype yearLength = -1;
        QString text;
    } last;
    QString text;
    {
        const std::lock_guard guard(lock);
        if (last.monthLength != monthCode.size() || last.yearLength != yearText.size()) {
            last.text = QString::fromLatin1(classtotals::queryText(monthCode.size(), yearText.size()));
            last.monthLength = monthCode.size();
            last.yearLength = yearText.size();
        }
        text = last.text;
    }
    cds.close();
    cds.setCommandText(text);
    cds.setParams({monthCode, yearText});
    cds.open();
}

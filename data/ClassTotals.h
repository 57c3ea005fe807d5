#pragma once
// The account-class totals of one month of one year.
#include <QByteArray>
#include <QString>
#include <QVariantList>

class TClientDataSet;
class TDataSet;

namespace classtotals {
// The class of an account is the first character of its number; only
// classes from "4" up are results. The classes that add (income); every
// other result class subtracts. The query text is made from these.
inline constexpr char kFirstResultClass = '4';
inline constexpr char kAddingClasses[] = "47";
bool classAdds(const QString &classText);

// How the database orders the account number column, asked once a
// connection: by character code (the order of its character set, unless
// the column names another collation), and its length in characters.
struct AccountOrder {
    bool byCode = false;
    int length = 0;
};

// One row: the month's result in its first column, RESULT: the sum of
// r_AMOUNT over the month's postings of the adding classes less the sum
// over the other result classes, computed exactly by the database and sent
// as exact decimal text (empty when no posting counts). The month code and
// the year text are bound, as queryParams gives them; the text only depends
// on how long they are, so a run's twelve months share one text.
// With askOrder (where the order is not known yet; `order` is then the
// default) two more columns give the account order, as accountOrderQuery's
// do, so that over a network asking costs no exchange of its own.
QByteArray queryText(const AccountOrder &order, qsizetype monthLength, qsizetype yearLength, bool askOrder = false);
QVariantList queryParams(const AccountOrder &order, const QString &monthCode, const QString &yearText);

// One row: the column's collation (0 for its character set's own order)
// and its length; no row, or nulls, where there is no such column.
QString accountOrderQuery();
// The order from an answer that gives it from `column` on.
AccountOrder accountOrder(TDataSet &answer, int column = 0);
} // namespace classtotals

// Closes the dataset, gives it the query with the month code and the year
// text as bound parameters, and opens it. The first time on a connection
// the account order is asked, and kept by the connection's module for the
// months after it: with this month's sum over a network, by a statement of
// its own where this process's engine reads the file (a statement costs it
// less than a month summed by the first character).
void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText);

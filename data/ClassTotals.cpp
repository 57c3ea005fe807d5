#include "data/ClassTotals.h"

#include "data/FrnDataMod.h"
#include "platform/dataset/clientdataset.h"
#include "platform/sql/sqlconnection.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

// The connection the dataset's provider runs its commands on, if it is one.
TSQLConnection *connectionOf(const TClientDataSet &cds)
{
    QObject *owner = cds.parent();
    auto *provider = owner ? owner->findChild<TDataSetProvider *>(cds.providerName(), Qt::FindDirectChildrenOnly) : nullptr;
    auto *source = provider ? dynamic_cast<TSQLDataSet *>(provider->dataSet()) : nullptr;
    return source ? source->sqlConnection() : nullptr;
}

} // namespace

bool classtotals::classAdds(const QString &classText)
{
    const char16_t first = classText.isEmpty() ? 0 : classText.front().unicode();
    return first != 0 && first < 128 && std::strchr(kAddingClasses, char(first)) != nullptr;
}

namespace {
// Where ACC_MAST's ACC_NO is described.
constexpr char kAccountColumn[] = "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                  "WHERE rf.RDB$RELATION_NAME = 'ACC_MAST' AND rf.RDB$FIELD_NAME = 'ACC_NO'";
} // namespace

QString classtotals::accountOrderQuery()
{
    return QStringLiteral("SELECT COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0), f.RDB$CHARACTER_LENGTH ")
        + QLatin1String(kAccountColumn);
}

classtotals::AccountOrder classtotals::accountOrder(TDataSet &answer, int column)
{
    // No such column: the month's statement says what is missing.
    AccountOrder order;
    answer.first();
    if (answer.eof() || answer.fieldCount() < column + 2 || answer.field(column + 1).isNull())
        return order;
    order.length = int(answer.field(column + 1).asInteger());
    order.byCode = !answer.field(column).isNull() && answer.field(column).asInteger() == 0 && order.length > 0;
    return order;
}

QByteArray classtotals::queryText(const AccountOrder &order, qsizetype monthLength, qsizetype yearLength,
                                  bool askOrder)
{
    // One sum over the month's postings, the sign chosen per posting by a
    // prefix test, which is exact for the character; every other class
    // counted subtracts. The class filter lives in the sum, not the WHERE:
    // filtered there, an index on ACC_NO could win over the (yy, MM) one and
    // read every year's postings of those classes.
    QByteArray adds;
    for (const char *c = kAddingClasses; *c; ++c)
        adds += QByteArray(adds.isEmpty() ? "" : " OR ") + "ACC_NO STARTING WITH '" + *c + "'";
    // A posting counts when the first character of its account number is
    // from the first result class up in the column's own order. By code, one
    // comparison of the whole number settles it, against the bound that
    // queryParams gives; otherwise the first character is compared.
    const QByteArray counts = order.byCode
        ? QByteArray("ACC_NO >= ?")
        : "SUBSTRING(ACC_NO FROM 1 FOR 1) >= '" + QByteArray(1, kFirstResultClass) + "'";
    // The order's two subqueries name no column of the postings, so the
    // server answers each once for the statement.
    QByteArray orderColumns;
    if (askOrder)
        orderColumns = QByteArray(", (SELECT COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0) ") + kAccountColumn
            + ") AS ORDER_COLLATION, (SELECT f.RDB$CHARACTER_LENGTH " + kAccountColumn + ") AS ORDER_LENGTH";
    return "SELECT SUM(CASE WHEN " + counts + " THEN IIF(" + adds + ", r_AMOUNT, -r_AMOUNT) END) AS RESULT"
           + orderColumns + " FROM ACC_MAST WHERE MM = " + textParameter(monthLength)
           + " AND yy = " + textParameter(yearLength);
}

QVariantList classtotals::queryParams(const AccountOrder &order, const QString &monthCode, const QString &yearText)
{
    if (!order.byCode)
        return {monthCode, yearText};
    // The first result class followed by the lowest character to the
    // column's full length: a shorter number compares as if padded with
    // spaces, so one that starts with the class and goes on with a control
    // character would sort below the class alone.
    QString bound(qsizetype(order.length), QChar(u'\0'));
    bound[0] = QChar(kFirstResultClass);
    return {bound, monthCode, yearText};
}

void openClassTotals(TClientDataSet &cds, const QString &monthCode, const QString &yearText)
{
    // Kept by the connection's module while its connection stays open;
    // asked afresh once it has closed (and for a connection of no module).
    TSQLConnection *connection = connectionOf(cds);
    auto *module = connection ? qobject_cast<TDataModPub *>(connection->parent()) : nullptr;
    std::optional<classtotals::AccountOrder> unkept;
    std::optional<classtotals::AccountOrder> &order = module ? module->accountOrder : unkept;
    if (!connection || !connection->connected())
        order.reset();
    const auto ask = [&cds](const QString &text, const QVariantList &params) {
        cds.close();
        cds.setCommandText(text);
        cds.setParams(params);
        cds.open();
    };
    const auto month = [&](const classtotals::AccountOrder &by, bool askOrder) {
        ask(QString::fromLatin1(classtotals::queryText(by, monthCode.size(), yearText.size(), askOrder)),
            classtotals::queryParams(by, monthCode, yearText));
    };
    if (!order && connection) {
        // Connected first: where the books are is known from then on.
        connection->open();
        if (!connection->opensInProcess()) {
            // This month's sum by the first character, which holds in any
            // order, and the order with it.
            month(classtotals::AccountOrder(), true);
            order = classtotals::accountOrder(cds, 1);
            return;
        }
    }
    if (!order) {
        ask(classtotals::accountOrderQuery(), {});
        order = classtotals::accountOrder(cds);
    }
    month(*order, false);
}

#include "drivers/interbase/connection.h"
#include "drivers/interbase/status.h"
#include "drivers/interbase/values.h"

#include <cstring>
#include <optional>

struct DbxResult {
    std::vector<DbxColumn> columns;
    // The columns point into the strings of names and charSets, so neither vector may change once
    // those pointers are set.
    std::vector<std::string> names;
    std::vector<std::string> charSets;
    // Row-major; a null entry is SQL NULL.
    std::vector<std::unique_ptr<std::string>> cells;
    size_t rows = 0;
};

namespace ib {

namespace {

// The layout the client expects for each database of isc_start_multiple.
struct TransactionBlock {
    isc_db_handle *database;
    int tpbLength;
    const char *tpb;
};

int start(DbxConnection *c, isc_tr_handle &handle, const char *tpb, size_t length, ISC_STATUS *status)
{
    TransactionBlock teb{&c->db, int(length), tpb};
    if (c->driver->api.isc_start_multiple(status, &handle, 1, &teb) == 0)
        return DBX_OK;
    handle = 0;
    return connectionLost(status) ? DBX_CONNECTION_LOST : DBX_ERROR;
}

// A lost connection gets its own return code, so the caller can tell it from an ordinary SQL
// error.
int serverFailure(DbxConnection *c, const ISC_STATUS *status, DbxErrorSink *error)
{
    return fail(error, statusText(c->driver->api, status), connectionLost(status) ? DBX_CONNECTION_LOST : DBX_ERROR);
}

bool hasError(const ISC_STATUS *status, ISC_STATUS code)
{
    for (size_t i = 0; status[i] != isc_arg_end; i += status[i] == isc_arg_cstring ? 3 : 2)
        if (status[i] == isc_arg_gds && status[i + 1] == code)
            return true;
    return false;
}

// "Data type unknown" from a client older than the server: say whose.
std::string prepareFailure(const ClientApi &api, const ISC_STATUS *status)
{
    std::string text = statusText(api, status);
    if (hasError(status, isc_dsql_datatype_err))
        text += "\n用戶端程式庫不認得伺服器為這個查詢描述的資料型態，請改用與伺服器同版或較新的用戶端程式庫";
    return text;
}

// Plans every output column, asks for text where the driver cannot read the
// described type, and binds each variable to its buffer, once per statement.
int bindOutput(PreparedStatement &stmt, const std::string &charSet, DbxErrorSink *error)
{
    Sqlda &outDa = stmt.outDa;
    const size_t count = size_t(outDa->sqld);
    stmt.columns.assign(count, ColumnPlan());
    // Sized in full before the loop: the descriptors keep addresses inside these elements, and
    // growing the vector later would move them.
    stmt.buffers.assign(count, OutputColumn());
    for (size_t i = 0; i < count; ++i) {
        XSQLVAR &v = outDa->sqlvar[i];
        std::string why;
        if (!planColumn(v, charSet, stmt.columns[i], why))
            return fail(error, why);
        // A nonzero textLength means the column is fetched as text. The low bit of sqltype marks
        // it nullable and is carried over.
        if (const short length = stmt.columns[i].textLength) {
            v.sqltype = short(SQL_VARYING | (v.sqltype & 1));
            v.sqlsubtype = 0;
            v.sqlscale = 0;
            v.sqllen = length;
        }
        const int type = v.sqltype & ~1;
        // Varying text starts with a two-byte length, hence the extra 2; the 8 are spare. A
        // varying column of 20 bytes gets 20 + 2 + 8 = 30.
        stmt.buffers[i].data.assign(size_t(v.sqllen) + (type == SQL_VARYING ? 2 : 0) + 8, 0);
        v.sqldata = stmt.buffers[i].data.data();
        v.sqlind = &stmt.buffers[i].indicator;
    }
    return DBX_OK;
}

// Prepares and describes `sql` on the connection, or reuses the statement
// kept from the last call with the same text.
int prepareStatement(DbxConnection *c, isc_tr_handle *tr, const char *sql, size_t paramCount, DbxErrorSink *error)
{
    const ClientApi &api = c->driver->api;
    ISC_STATUS_ARRAY status;
    // Only the SQL text is compared; runStatement checks the parameter count against the statement
    // on every run.
    if (c->prepared && c->prepared->sql == sql)
        return DBX_OK;
    c->prepared.reset();
    auto stmt = std::make_unique<PreparedStatement>(api);
    if (api.isc_dsql_allocate_statement(status, &c->db, &stmt->handle)) {
        stmt->handle = 0;
        return serverFailure(c, status, error);
    }
    Sqlda &outDa = stmt->outDa;
    if (api.isc_dsql_prepare(status, tr, &stmt->handle, 0, sql, c->dialect, outDa.get()))
        return fail(error, prepareFailure(api, status), connectionLost(status) ? DBX_CONNECTION_LOST : DBX_ERROR);
    // sqld is the number of columns the statement has, sqln the number there was room for. When
    // the room was too small, the area grows and the columns are described again.
    if (outDa->sqld > outDa->sqln) {
        outDa.resize(outDa->sqld);
        if (api.isc_dsql_describe(status, &stmt->handle, SQLDA_VERSION1, outDa.get()))
            return serverFailure(c, status, error);
    }
    Sqlda &inDa = stmt->inDa;
    // The caller's count is only a first guess, capped at 1000 to fit a short; the describe below
    // gives the real number and the area grows if needed.
    inDa.resize(short(std::min<size_t>(paramCount, 1000)));
    if (api.isc_dsql_describe_bind(status, &stmt->handle, SQLDA_VERSION1, inDa.get()))
        return serverFailure(c, status, error);
    if (inDa->sqld > inDa->sqln) {
        inDa.resize(inDa->sqld);
        if (api.isc_dsql_describe_bind(status, &stmt->handle, SQLDA_VERSION1, inDa.get()))
            return serverFailure(c, status, error);
    }
    if (const int rc = bindOutput(*stmt, c->charSet, error); rc != DBX_OK)
        return rc;
    // The statement is kept only once it is fully described and bound, so an early return above
    // leaves none on the connection.
    stmt->sql = sql;
    c->prepared = std::move(stmt);
    return DBX_OK;
}

void appendRow(const ClientApi &api, Sqlda &outDa, DbxResult &result)
{
    for (short i = 0; i < outDa->sqld; ++i) {
        XSQLVAR &v = outDa->sqlvar[i];
        if ((v.sqltype & 1) && *v.sqlind < 0)
            result.cells.emplace_back();
        else
            result.cells.push_back(std::make_unique<std::string>(cellText(api, v)));
    }
    ++result.rows;
}

int runStatement(DbxConnection *c, const DbxValue *params, size_t paramCount, std::unique_ptr<DbxResult> &result,
                 DbxErrorSink *error, isc_tr_handle *tr)
{
    const ClientApi &api = c->driver->api;
    ISC_STATUS_ARRAY status;
    PreparedStatement &stmt = *c->prepared;
    Sqlda &outDa = stmt.outDa;
    Sqlda &inDa = stmt.inDa;
    if (size_t(inDa->sqld) != paramCount)
        return fail(error, "查詢需要 " + std::to_string(inDa->sqld) + " 個參數，卻給了 " + std::to_string(paramCount)
                               + " 個");

    // Every parameter travels as text in the connection's character set; the
    // server converts it to the type the statement needs.
    std::vector<short> inIndicators(paramCount);
    static char emptyText = 0;
    for (size_t i = 0; i < paramCount; ++i) {
        XSQLVAR &v = inDa->sqlvar[i];
        if (params[i].length > 32767)
            return fail(error, "第 " + std::to_string(i + 1) + " 個參數太長（最多 32767 位元組）");
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = 127; // the connection's character set
        v.sqlscale = 0;
        v.sqllen = short(params[i].length);
        v.sqldata = params[i].data ? const_cast<char *>(params[i].data) : &emptyText;
        inIndicators[i] = params[i].data ? 0 : -1;
        v.sqlind = &inIndicators[i];
    }

    result = std::make_unique<DbxResult>();
    const size_t columnCount = stmt.columns.size();
    result->names.resize(columnCount);
    result->charSets.resize(columnCount);
    result->columns.resize(columnCount);
    for (size_t i = 0; i < columnCount; ++i) {
        const ColumnPlan &plan = stmt.columns[i];
        result->names[i] = plan.name;
        result->charSets[i] = plan.charSet;
        DbxColumn &col = result->columns[i];
        col.type = plan.type;
        col.size = plan.size;
        col.fixedLength = plan.fixedLength;
    }
    for (size_t i = 0; i < columnCount; ++i) {
        result->columns[i].name = result->names[i].c_str();
        result->columns[i].charSet = result->charSets[i].c_str();
    }

    XSQLDA *in = paramCount ? inDa.get() : nullptr;
    if (columnCount > 0 && stmt.singleton) {
        const ISC_STATUS rc = api.isc_dsql_execute2(status, tr, &stmt.handle, SQLDA_VERSION1, in, outDa.get());
        if (rc == 0)
            appendRow(api, outDa, *result);
        if (rc == 0 || rc == 100)
            return DBX_OK;
        if (!hasError(status, isc_sing_select_err))
            return serverFailure(c, status, error);
        // More rows this time: read them through a cursor, in the same
        // transaction.
        stmt.singleton = false;
    }

    if (api.isc_dsql_execute(status, tr, &stmt.handle, SQLDA_VERSION1, in))
        return serverFailure(c, status, error);

    if (columnCount > 0) {
        for (;;) {
            const ISC_STATUS rc = api.isc_dsql_fetch(status, &stmt.handle, SQLDA_VERSION1, outDa.get());
            if (rc == 100)
                break;
            if (rc)
                return serverFailure(c, status, error);
            appendRow(api, outDa, *result);
        }
        // The cursor closes so that the kept statement can run again; the
        // client sends that with its next request.
        if (api.isc_dsql_free_statement(status, &stmt.handle, DSQL_close))
            return serverFailure(c, status, error);
        stmt.singleton = result->rows <= 1;
    }
    return DBX_OK;
}

} // namespace

int executeSql(DbxConnection *c, const char *sql, const DbxValue *params, size_t paramCount,
               DbxResult **out, DbxErrorSink *error)
{
    *out = nullptr;
    const ClientApi &api = c->driver->api;
    ISC_STATUS_ARRAY status;

    // Read only: the system never changes the database, and a read-only
    // database accepts nothing else. A snapshot, so that a sum never holds
    // part of a writer's batch. Within a run one snapshot serves every
    // statement, so that a statement costs a server one exchange and the
    // run reads the books as they stood at its first; the server counts
    // that snapshot as its oldest while it lives, which is why the run's
    // end (endReads) ends it. Outside a run each statement has a
    // transaction of its own, as nothing would end a kept one.
    const char snapshot[] = {char(isc_tpb_version3), char(isc_tpb_read), char(isc_tpb_concurrency),
                             char(c->waitOnLocks ? isc_tpb_wait : isc_tpb_nowait)};
    if (!c->reading && c->inRun) {
        auto kept = std::make_unique<Transaction>(api);
        if (start(c, kept->handle, snapshot, sizeof snapshot, status) != DBX_OK)
            return serverFailure(c, status, error);
        c->reading = std::move(kept);
    }
    std::optional<Transaction> own;
    isc_tr_handle *tr = nullptr;
    if (c->reading) {
        tr = &c->reading->handle;
    } else {
        own.emplace(api);
        if (start(c, own->handle, snapshot, sizeof snapshot, status) != DBX_OK)
            return serverFailure(c, status, error);
        tr = &own->handle;
    }
    std::unique_ptr<DbxResult> result;
    int rc = prepareStatement(c, tr, sql, paramCount, error);
    if (rc == DBX_OK)
        rc = runStatement(c, params, paramCount, result, error, tr);
    if (rc != DBX_OK) {
        // A statement that failed is prepared afresh next time, in a fresh
        // transaction.
        c->prepared.reset();
        c->reading.reset();
        return rc;
    }
    if (own) {
        if (api.isc_commit_transaction(status, &own->handle))
            return serverFailure(c, status, error);
        own->handle = 0;
    }
    *out = result.release();
    return DBX_OK;
}

int endReads(DbxConnection *c)
{
    c->inRun = false;
    if (!c->reading)
        return DBX_OK;
    ISC_STATUS_ARRAY status;
    if (c->driver->api.isc_commit_transaction(status, &c->reading->handle) == 0) {
        c->reading->handle = 0;
        c->reading.reset();
        return DBX_OK;
    }
    // Rolled back instead, or given up with the connection.
    c->reading.reset();
    return connectionLost(status) ? DBX_CONNECTION_LOST : DBX_ERROR;
}

int beginReads(DbxConnection *c)
{
    // A run that was never told its end: its snapshot must not be the new
    // run's.
    const int rc = endReads(c);
    c->inRun = true;
    return rc;
}

// Fails when the client has no cancel call or nothing is attached. Any kind other than
// DBX_CANCEL_ABORT asks for the running operation to be cancelled.
int cancelRequest(DbxConnection *c, int kind)
{
    const auto cancel = c->driver->api.fb_cancel_operation;
    if (!cancel || !c->db)
        return DBX_ERROR;
    ISC_STATUS_ARRAY status;
    // The client gets the address of a copy, so this call cannot change the handle that the
    // connection still uses.
    isc_db_handle db = c->db;
    return cancel(status, &db, kind == DBX_CANCEL_ABORT ? fb_cancel_abort : fb_cancel_raise) ? DBX_ERROR : DBX_OK;
}

size_t columnCount(const DbxResult *r) { return r->columns.size(); }
const DbxColumn *columnAt(const DbxResult *r, size_t i) { return i < r->columns.size() ? &r->columns[i] : nullptr; }
size_t rowCount(const DbxResult *r) { return r->rows; }
const char *valueAt(const DbxResult *r, size_t row, size_t column, size_t *length)
{
    *length = 0;
    // Null with length 0 stands for SQL NULL and for a position out of range alike; an empty
    // string gives a non-null pointer with length 0.
    if (row >= r->rows || column >= r->columns.size())
        return nullptr;
    // With 3 columns, row 2 and column 1 are at 2 * 3 + 1 = 7, both counted from 0.
    const auto &cell = r->cells[row * r->columns.size() + column];
    if (!cell)
        return nullptr;
    *length = cell->size();
    return cell->data();
}
// Ends the life of every pointer that columnAt and valueAt gave out for this result.
void releaseResult(DbxResult *r) { delete r; }

} // namespace ib

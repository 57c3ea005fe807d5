#pragma once
// Statements: prepared and described once, run in the connection's
// read-only transaction, every row fetched into a result the caller
// releases.
#include "drivers/interbase/client.h"
#include "drivers/interbase/values.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ib {

// An XSQLDA with room for n variables.
class Sqlda {
public:
    explicit Sqlda(short n) { resize(n); }
    void resize(short n)
    {
        n = std::max<short>(n, 1);
        m_storage.assign((XSQLDA_LENGTH(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
        get()->version = SQLDA_VERSION1;
        get()->sqln = n;
    }
    XSQLDA *get() { return reinterpret_cast<XSQLDA *>(m_storage.data()); }
    XSQLDA *operator->() { return get(); }

private:
    std::vector<std::max_align_t> m_storage;
};

// Buffers for one output column.
struct OutputColumn {
    std::vector<char> data;
    short indicator = 0;
};

// A transaction, rolled back by its owner unless it has ended.
class Transaction {
public:
    explicit Transaction(const ClientApi &api) : m_api(api) {}
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            m_api.isc_rollback_transaction(status, &handle);
        }
    }
    isc_tr_handle handle = 0;

private:
    const ClientApi &m_api;
};

// The last statement run on a connection, kept prepared, described and bound
// to its output buffers, so that the same query with other parameters (the
// twelve months of a run) costs one execute, not a prepare each time.
struct PreparedStatement {
    explicit PreparedStatement(const ClientApi &api) : api(api) {}
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;
    ~PreparedStatement()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            api.isc_dsql_free_statement(status, &handle, DSQL_drop);
        }
    }
    const ClientApi &api;
    std::string sql;
    isc_stmt_handle handle = 0;
    Sqlda outDa{16};
    Sqlda inDa{1};
    std::vector<ColumnPlan> columns;
    std::vector<OutputColumn> buffers;
    // Its last run answered at most one row, so the next one asks for its
    // row with the execute, in one exchange, and leaves no cursor to close.
    bool singleton = false;
};

int executeSql(DbxConnection *c, const char *sql, const DbxValue *params, size_t paramCount, DbxResult **out,
               DbxErrorSink *error);
int cancelRequest(DbxConnection *c, int kind);
// A run's end and start: the transaction kept for a run's statements, if
// any, ends; from beginReads to endReads the statements share one.
int endReads(DbxConnection *c);
int beginReads(DbxConnection *c);

size_t columnCount(const DbxResult *r);
const DbxColumn *columnAt(const DbxResult *r, size_t i);
size_t rowCount(const DbxResult *r);
const char *valueAt(const DbxResult *r, size_t row, size_t column, size_t *length);
void releaseResult(DbxResult *r);

} // namespace ib

#pragma once
// The client library's symbols: one table, resolved in one pass when the
// driver is made, so a client that lacks one is refused before any call.
#include "platform/sql/dbxdriver.h"
#include "platform/core/syslib.h"

#include <ibase.h>

#include <string>

// What the driver calls: a client library without one of these is refused.
#define DBX_CLIENT_FUNCTIONS(X)    \
    X(isc_attach_database)         \
    X(isc_detach_database)         \
    X(isc_start_multiple)          \
    X(isc_commit_transaction)      \
    X(isc_rollback_transaction)    \
    X(isc_dsql_allocate_statement) \
    X(isc_dsql_prepare)            \
    X(isc_dsql_describe)           \
    X(isc_dsql_describe_bind)      \
    X(isc_dsql_execute)            \
    X(isc_dsql_fetch)              \
    X(isc_dsql_free_statement)     \
    X(isc_decode_sql_date)         \
    X(fb_interpret)

// Not in every client, so not required: null when missing.
#define DBX_OPTIONAL_CLIENT_FUNCTIONS(X) \
    X(fb_cancel_operation)               \
    X(isc_sqlcode)

namespace ib {

struct ClientApi {
#define DBX_MEMBER(f) decltype(&::f) f = nullptr;
    DBX_CLIENT_FUNCTIONS(DBX_MEMBER)
    DBX_OPTIONAL_CLIENT_FUNCTIONS(DBX_MEMBER)
#undef DBX_MEMBER
};

} // namespace ib

struct DbxDriver {
    syslib::Library library;
    ib::ClientApi api;
};

namespace ib {

// Opens the client library named by vendorLib and resolves its symbols.
// DBX_LOAD_FAILED when it does not open or lacks a required function.
int loadClient(DbxDriver &driver, const std::string &vendorLib, DbxErrorSink *error);

} // namespace ib

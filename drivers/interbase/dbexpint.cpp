// The InterBase driver: speaks the classic ISC client API of whatever
// InterBase-compatible client library it is given, resolved at run time, so
// the plug-in carries no link-time tie to one vendor's library. This file is
// the entry: the function table and the two exports.
#include "drivers/interbase/attach.h"
#include "drivers/interbase/status.h"
#include "platform/core/pyexport.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

using namespace ib;

namespace {

void releaseDriver(DbxDriver *driver) { delete driver; }

// The message as it stands, with nothing allocated on the way: it may be
// the report of a failed allocation.
int report(DbxErrorSink *sink, const char *message)
{
    if (sink && sink->report)
        sink->report(sink->context, message, std::strlen(message));
    return DBX_ERROR;
}

// Nothing thrown inside may cross into the caller, whatever it is.
template <class F>
int guarded(DbxErrorSink *error, F &&body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return report(error, "記憶體不足");
    } catch (const std::exception &e) {
        return report(error, e.what());
    } catch (...) {
        return report(error, "資料庫驅動程式發生無法辨識的錯誤");
    }
}

int guardedConnect(DbxDriver *driver, const DbxParam *params, size_t count, DbxConnection **out,
                   DbxErrorSink *error)
{
    *out = nullptr;
    return guarded(error, [&] { return connectDb(driver, params, count, out, error); });
}

int guardedExecute(DbxConnection *c, const char *sql, const DbxValue *params, size_t paramCount,
                   DbxResult **out, DbxErrorSink *error)
{
    *out = nullptr;
    return guarded(error, [&] { return executeSql(c, sql, params, paramCount, out, error); });
}

const DbxDriverApi driverApi = {
    DBX_ABI_VERSION, releaseDriver, guardedConnect, disconnectDb, connectionCharSet, guardedExecute,
    columnCount,     columnAt,      rowCount,       valueAt,      releaseResult,    cancelRequest,
    endReads,        beginReads,
};

} // namespace

extern "C" PY_EXPORT const DbxIdentity *dbxDriverIdentity()
{
    static const DbxIdentity identity = {DBX_IDENTITY_MAGIC, DBX_ABI_VERSION};
    return &identity;
}

extern "C" PY_EXPORT int
getSQLDriverINTERBASE(unsigned abiVersion, const char *vendorLib, const char * /*errorResourceFile*/,
                      const DbxDriverApi **api, DbxDriver **driver, DbxErrorSink *error)
{
    // The client library words its own messages; there is no resource file.
    *api = nullptr;
    *driver = nullptr;
    return guarded(error, [&]() -> int {
        if (abiVersion != DBX_ABI_VERSION)
            return fail(error, "驅動程式版本不符（需要 " + std::to_string(DBX_ABI_VERSION) + "）", DBX_ERROR);
        auto d = std::make_unique<DbxDriver>();
        if (const int rc = loadClient(*d, trimmed(vendorLib), error); rc != DBX_OK)
            return rc;
        *api = &driverApi;
        *driver = d.release();
        return DBX_OK;
    });
}

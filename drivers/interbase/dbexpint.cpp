// The InterBase driver: speaks the classic ISC client API of whatever
// InterBase-compatible client library it is given, resolved at run time, so
// the plug-in carries no link-time tie to one vendor's library.
#include "dbxdriver.h"

#include <ibase.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- the client library ------------------------------------------------------

#define DBX_CLIENT_FUNCTIONS(X) \
    X(isc_attach_database)      \
    X(isc_detach_database)      \
    X(isc_start_multiple)       \
    X(isc_commit_transaction)   \
    X(isc_rollback_transaction) \
    X(isc_dsql_allocate_statement) \
    X(isc_dsql_prepare)         \
    X(isc_dsql_describe)        \
    X(isc_dsql_describe_bind)   \
    X(isc_dsql_execute)         \
    X(isc_dsql_fetch)           \
    X(isc_dsql_free_statement)  \
    X(isc_decode_sql_date)      \
    X(fb_interpret)

struct ClientApi {
#define DBX_MEMBER(f) decltype(&::f) f = nullptr;
    DBX_CLIENT_FUNCTIONS(DBX_MEMBER)
#undef DBX_MEMBER
};

// The layout the client expects for each database of isc_start_multiple.
struct TransactionBlock {
    isc_db_handle *database;
    int tpbLength;
    const char *tpb;
};

class Library {
public:
    Library() = default;
    explicit Library(void *handle) : m_handle(handle) {}
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    void *get() const { return m_handle; }
    void reset(void *handle)
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = handle;
    }

private:
    void *m_handle = nullptr;
};

bool isFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A bare name: this library's folder first, then the system's search. A
// relative path is taken from this library's folder, never from the working
// directory. An absolute path as given.
void *openClientLibrary(const std::string &name)
{
    // The client starts threads of its own, so it is never unmapped again.
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    if (name.empty())
        return nullptr;
    if (name.front() == '/')
        return dlopen(name.c_str(), flags);
    const std::string folder = ownFolder();
    const std::string beside = folder.empty() ? std::string() : folder + '/' + name;
    if (name.find('/') != std::string::npos)
        return beside.empty() ? nullptr : dlopen(beside.c_str(), flags);
    if (!beside.empty() && isFile(beside))
        if (void *h = dlopen(beside.c_str(), flags))
            return h;
    return dlopen(name.c_str(), flags);
}

// ---- helpers -------------------------------------------------------------------

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool sameKey(const char *a, const char *b)
{
    return a && b && upper(trimmed(a)) == upper(trimmed(b));
}

const char *paramValue(const DbxParam *params, size_t count, const char *key)
{
    for (size_t i = 0; i < count; ++i)
        if (sameKey(params[i].key, key))
            return params[i].value ? params[i].value : "";
    return nullptr;
}

int fail(DbxErrorSink *sink, const std::string &message, int status = DBX_ERROR)
{
    if (sink && sink->report)
        sink->report(sink->context, message.data(), message.size());
    return status;
}

// Every line of the status vector, as the client words them.
std::string statusText(const ClientApi &api, const ISC_STATUS *status)
{
    std::string text;
    char line[1024];
    const ISC_STATUS *cursor = status;
    while (api.fb_interpret(line, sizeof line, &cursor) > 0) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    if (text.empty())
        text = "資料庫傳回錯誤，但沒有說明";
    return text;
}

bool connectionLost(const ISC_STATUS *status)
{
    for (size_t i = 0; status[i] != isc_arg_end;) {
        const ISC_STATUS arg = status[i];
        if (arg == isc_arg_gds) {
            switch (status[i + 1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_conn_lost:
            case isc_att_shutdown:
            case isc_shutdown:
            case isc_shutinprog:
                return true;
            default:
                break;
            }
        }
        i += arg == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

const char *charSetName(int id)
{
    switch (id) {
    case 0: return "NONE";
    case 1: return "OCTETS";
    case 2: return "ASCII";
    case 3: return "UNICODE_FSS";
    case 4: return "UTF8";
    case 5: return "SJIS_0208";
    case 6: return "EUCJ_0208";
    case 10: return "DOS437";
    case 21: return "ISO8859_1";
    case 22: return "ISO8859_2";
    case 44: return "KSC_5601";
    case 51: return "WIN1250";
    case 52: return "WIN1251";
    case 53: return "WIN1252";
    case 54: return "WIN1253";
    case 55: return "WIN1254";
    case 56: return "BIG_5";
    case 57: return "GB_2312";
    case 58: return "WIN1255";
    case 59: return "WIN1256";
    case 60: return "WIN1257";
    case 63: return "KOI8R";
    case 64: return "KOI8U";
    case 65: return "WIN1258";
    case 67: return "GBK";
    case 69: return "GB18030";
    default: return "NONE";
    }
}

int bytesPerChar(const std::string &charSet)
{
    if (charSet == "UTF8")
        return 4;
    if (charSet == "UNICODE_FSS")
        return 3;
    if (charSet == "BIG_5" || charSet == "GB_2312" || charSet == "GBK" || charSet == "SJIS_0208"
        || charSet == "EUCJ_0208" || charSet == "KSC_5601")
        return 2;
    if (charSet == "GB18030")
        return 4;
    return 1;
}

std::string integerText(std::int64_t value, int scale)
{
    if (scale >= 0) {
        std::string text = std::to_string(value);
        if (value != 0)
            text.append(size_t(scale), '0');
        return text;
    }
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    std::string digits = std::to_string(magnitude);
    const size_t places = size_t(-scale);
    if (digits.size() <= places)
        digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? '-' + digits : digits;
}

std::string doubleText(double value)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string twoDigits(int v)
{
    std::string text = std::to_string(v);
    return text.size() < 2 ? '0' + text : text;
}

std::string timeText(ISC_TIME t)
{
    const unsigned seconds = unsigned(t / ISC_TIME_SECONDS_PRECISION);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  unsigned(t % ISC_TIME_SECONDS_PRECISION));
    return buf;
}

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

} // namespace

// ---- driver objects ------------------------------------------------------------

struct DbxDriver {
    Library library;
    ClientApi api;
    // Not in every InterBase-compatible client, so not required.
    decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;
};

// The last statement run on a connection, kept prepared and described so that
// the same query with other parameters (the twelve months of a run) costs one
// execute, not a prepare each time.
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
};

struct DbxConnection {
    DbxDriver *driver = nullptr;
    isc_db_handle db = 0;
    std::string charSet = "NONE";
    unsigned short dialect = 3;
    bool waitOnLocks = true;
    std::unique_ptr<PreparedStatement> prepared;

    ~DbxConnection()
    {
        prepared.reset(); // statements go before their attachment
        if (db) {
            ISC_STATUS_ARRAY status;
            driver->api.isc_detach_database(status, &db);
        }
    }
};

struct DbxResult {
    std::vector<DbxColumn> columns;
    std::vector<std::string> names;
    std::vector<std::string> charSets;
    // Row-major; a null entry is SQL NULL.
    std::vector<std::unique_ptr<std::string>> cells;
    size_t rows = 0;
};

namespace {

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

int serverFailure(DbxConnection *c, const ISC_STATUS *status, DbxErrorSink *error)
{
    return fail(error, statusText(c->driver->api, status), connectionLost(status) ? DBX_CONNECTION_LOST : DBX_ERROR);
}

void releaseDriver(DbxDriver *driver) { delete driver; }

int connectDb(DbxDriver *driver, const DbxParam *params, size_t count, DbxConnection **out,
              DbxErrorSink *error)
{
    *out = nullptr;
    auto connection = std::make_unique<DbxConnection>();
    connection->driver = driver;

    const std::string database = trimmed(paramValue(params, count, "Database"));
    if (database.empty())
        return fail(error, "Missing Database property");

    const char *dialectText = paramValue(params, count, "SQLDialect");
    if (dialectText && !trimmed(dialectText).empty()) {
        const std::string d = trimmed(dialectText);
        if (d != "1" && d != "2" && d != "3")
            return fail(error, "SQLDialect 的值「" + d + "」無效，只能是 1、2 或 3");
        connection->dialect = static_cast<unsigned short>(d[0] - '0');
    }
    // Seconds to wait for the server to answer a connect.
    long timeout = 15;
    if (const char *t = paramValue(params, count, "ConnectTimeout"); t && !trimmed(t).empty()) {
        const std::string text = trimmed(t);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), timeout);
        if (ec != std::errc() || end != text.data() + text.size() || timeout < 1 || timeout > 3600)
            return fail(error, "ConnectTimeout 的值「" + text + "」無效，須為 1 到 3600 的秒數");
    }
    const char *wait = paramValue(params, count, "WaitOnLocks");
    connection->waitOnLocks = !wait || upper(trimmed(wait)) == "TRUE";

    // Room for every item up front: a reallocation would leave a copy of
    // the password behind in freed memory.
    std::string dpb;
    dpb.reserve(1 + 6 * 257);
    dpb += char(isc_dpb_version1);
    std::string tooLong;
    auto add = [&](char item, std::string_view value, const char *key) {
        if (value.size() > 255) {
            tooLong = key;
            return;
        }
        dpb += item;
        dpb += char(value.size());
        dpb += value;
    };
    const std::string user = trimmed(paramValue(params, count, "User_Name"));
    const char *password = paramValue(params, count, "Password");
    const std::string role = trimmed(paramValue(params, count, "RoleName"));
    const std::string charSet = upper(trimmed(paramValue(params, count, "ServerCharSet")));
    if (!user.empty())
        add(char(isc_dpb_user_name), user, "User_Name");
    if (password && *password)
        add(char(isc_dpb_password), password, "Password");
    if (!role.empty())
        add(char(isc_dpb_sql_role_name), role, "RoleName");
    if (!charSet.empty() && charSet != "NONE") {
        add(char(isc_dpb_lc_ctype), charSet, "ServerCharSet");
        connection->charSet = charSet;
    }
    add(char(isc_dpb_sql_dialect), std::string(1, char(connection->dialect)), "SQLDialect");
    std::string seconds(4, '\0');
    for (int i = 0; i < 4; ++i)
        seconds[size_t(i)] = char((unsigned long)(timeout) >> (8 * i) & 0xFF);
    add(char(isc_dpb_connect_timeout), seconds, "ConnectTimeout");
    if (!tooLong.empty()) {
        std::fill(dpb.begin(), dpb.end(), '\0');
        return fail(error, "連線參數 " + tooLong + " 太長（最多 255 位元組）");
    }

    ISC_STATUS_ARRAY status;
    const auto started = std::chrono::steady_clock::now();
    const ISC_STATUS rc = driver->api.isc_attach_database(status, 0, database.c_str(), &connection->db,
                                                          short(dpb.size()), dpb.data());
    // The password goes no further than the client library.
    std::fill(dpb.begin(), dpb.end(), '\0');
    if (rc) {
        connection->db = 0;
        // A server that accepts the connection and then says nothing ends in
        // the client's words for a refusal; say what happened instead.
        if (std::chrono::steady_clock::now() - started >= std::chrono::seconds(timeout) - std::chrono::milliseconds(200))
            return fail(error, "資料庫伺服器在 " + std::to_string(timeout) + " 秒內沒有回應，請確認伺服器與網路正常後再試一次");
        return fail(error, statusText(driver->api, status));
    }
    *out = connection.release();
    return DBX_OK;
}

void disconnectDb(DbxConnection *connection) { delete connection; }

const char *connectionCharSet(const DbxConnection *connection) { return connection->charSet.c_str(); }

// Buffers for one output column.
struct OutputColumn {
    std::vector<char> data;
    short indicator = 0;
};

// Prepares and describes `sql` on the connection, or reuses the statement
// kept from the last call with the same text.
int prepareStatement(DbxConnection *c, isc_tr_handle *tr, const char *sql, size_t paramCount, DbxErrorSink *error)
{
    const ClientApi &api = c->driver->api;
    ISC_STATUS_ARRAY status;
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
        return serverFailure(c, status, error);
    if (outDa->sqld > outDa->sqln) {
        outDa.resize(outDa->sqld);
        if (api.isc_dsql_describe(status, &stmt->handle, SQLDA_VERSION1, outDa.get()))
            return serverFailure(c, status, error);
    }
    Sqlda &inDa = stmt->inDa;
    inDa.resize(short(std::min<size_t>(paramCount, 1000)));
    if (api.isc_dsql_describe_bind(status, &stmt->handle, SQLDA_VERSION1, inDa.get()))
        return serverFailure(c, status, error);
    if (inDa->sqld > inDa->sqln) {
        inDa.resize(inDa->sqld);
        if (api.isc_dsql_describe_bind(status, &stmt->handle, SQLDA_VERSION1, inDa.get()))
            return serverFailure(c, status, error);
    }
    stmt->sql = sql;
    c->prepared = std::move(stmt);
    return DBX_OK;
}

int runStatement(DbxConnection *c, const DbxValue *params, size_t paramCount, std::unique_ptr<DbxResult> &result,
                 DbxErrorSink *error, isc_tr_handle *tr);

int executeSql(DbxConnection *c, const char *sql, const DbxValue *params, size_t paramCount,
               DbxResult **out, DbxErrorSink *error)
{
    *out = nullptr;
    const ClientApi &api = c->driver->api;
    ISC_STATUS_ARRAY status;

    // Read only: the system never changes the database, and a read-only
    // database accepts nothing else. A snapshot, one per statement: read
    // committed lets one statement see part of a transaction that commits
    // while it scans, so a sum could hold half of a writer's batch.
    const char tpb[] = {char(isc_tpb_version3), char(isc_tpb_read), char(isc_tpb_concurrency),
                        char(c->waitOnLocks ? isc_tpb_wait : isc_tpb_nowait)};
    Transaction tr(api);
    TransactionBlock teb{&c->db, int(sizeof tpb), tpb};
    if (api.isc_start_multiple(status, &tr.handle, 1, &teb)) {
        tr.handle = 0;
        return serverFailure(c, status, error);
    }
    std::unique_ptr<DbxResult> result;
    int rc = prepareStatement(c, &tr.handle, sql, paramCount, error);
    if (rc == DBX_OK)
        rc = runStatement(c, params, paramCount, result, error, &tr.handle);
    if (rc != DBX_OK) {
        // A statement that failed is prepared afresh next time.
        c->prepared.reset();
        return rc;
    }
    if (api.isc_commit_transaction(status, &tr.handle))
        return serverFailure(c, status, error);
    tr.handle = 0;
    *out = result.release();
    return DBX_OK;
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
    const size_t columnCount = size_t(outDa->sqld);
    std::vector<OutputColumn> buffers(columnCount);
    result->names.resize(columnCount);
    result->charSets.resize(columnCount);
    result->columns.resize(columnCount);
    for (size_t i = 0; i < columnCount; ++i) {
        XSQLVAR &v = outDa->sqlvar[i];
        const int type = v.sqltype & ~1;
        DbxColumn &col = result->columns[i];
        result->names[i].assign(v.aliasname, size_t(std::max<short>(v.aliasname_length, 0)));
        col.size = 0;
        col.fixedLength = type == SQL_TEXT ? 1 : 0;
        switch (type) {
        case SQL_TEXT:
        case SQL_VARYING: {
            const int id = v.sqlsubtype & 0xFF;
            // The server sends text in the connection's character set, except
            // when none was asked for, or for raw bytes.
            result->charSets[i] = (c->charSet != "NONE" && id != 1) ? c->charSet : charSetName(id);
            col.type = DBX_TEXT;
            col.size = v.sqllen / bytesPerChar(result->charSets[i]);
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            col.type = v.sqlscale < 0 ? DBX_DECIMAL : DBX_INTEGER;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            col.type = DBX_FLOAT;
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
        case SQL_BOOLEAN:
        case SQL_NULL:
            col.type = DBX_TEXT;
            result->charSets[i] = "ASCII";
            break;
        default:
            return fail(error, "不支援欄位「" + result->names[i] + "」的資料型態（" + std::to_string(type) + "）");
        }
        if (result->charSets[i].empty())
            result->charSets[i] = "ASCII";
        buffers[i].data.assign(size_t(v.sqllen) + (type == SQL_VARYING ? 2 : 0) + 8, 0);
        v.sqldata = buffers[i].data.data();
        v.sqlind = &buffers[i].indicator;
    }
    for (size_t i = 0; i < columnCount; ++i) {
        result->columns[i].name = result->names[i].c_str();
        result->columns[i].charSet = result->charSets[i].c_str();
    }

    if (api.isc_dsql_execute(status, tr, &stmt.handle, SQLDA_VERSION1, paramCount ? inDa.get() : nullptr))
        return serverFailure(c, status, error);

    if (columnCount > 0) {
        for (;;) {
            const ISC_STATUS rc = api.isc_dsql_fetch(status, &stmt.handle, SQLDA_VERSION1, outDa.get());
            if (rc == 100)
                break;
            if (rc)
                return serverFailure(c, status, error);
            for (size_t i = 0; i < columnCount; ++i) {
                XSQLVAR &v = outDa->sqlvar[i];
                if ((v.sqltype & 1) && *v.sqlind < 0) {
                    result->cells.emplace_back();
                    continue;
                }
                const char *d = v.sqldata;
                std::string text;
                switch (v.sqltype & ~1) {
                case SQL_TEXT: text.assign(d, size_t(v.sqllen)); break;
                case SQL_VARYING: {
                    short len;
                    std::memcpy(&len, d, sizeof len);
                    text.assign(d + 2, size_t(std::clamp<short>(len, 0, v.sqllen)));
                    break;
                }
                case SQL_SHORT: { std::int16_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
                case SQL_LONG: { std::int32_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
                case SQL_INT64: { std::int64_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
                case SQL_FLOAT: { float x; std::memcpy(&x, d, sizeof x); text = doubleText(double(x)); break; }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: { double x; std::memcpy(&x, d, sizeof x); text = doubleText(x); break; }
                case SQL_BOOLEAN: text = *d ? "True" : "False"; break;
                case SQL_TYPE_DATE:
                case SQL_TIMESTAMP: {
                    ISC_DATE date;
                    std::memcpy(&date, d, sizeof date);
                    struct tm tm {};
                    api.isc_decode_sql_date(&date, &tm);
                    text = std::to_string(tm.tm_year + 1900) + '-' + twoDigits(tm.tm_mon + 1) + '-' + twoDigits(tm.tm_mday);
                    if ((v.sqltype & ~1) == SQL_TIMESTAMP) {
                        ISC_TIME time;
                        std::memcpy(&time, d + sizeof date, sizeof time);
                        text += ' ' + timeText(time);
                    }
                    break;
                }
                case SQL_TYPE_TIME: { ISC_TIME x; std::memcpy(&x, d, sizeof x); text = timeText(x); break; }
                default: break;
                }
                result->cells.push_back(std::make_unique<std::string>(std::move(text)));
            }
            ++result->rows;
        }
        // The cursor closes so that the kept statement can run again.
        if (api.isc_dsql_free_statement(status, &stmt.handle, DSQL_close))
            return serverFailure(c, status, error);
    }
    return DBX_OK;
}

int cancelRequest(DbxConnection *c, int kind)
{
    const auto cancel = c->driver->fb_cancel_operation;
    if (!cancel || !c->db)
        return DBX_ERROR;
    ISC_STATUS_ARRAY status;
    isc_db_handle db = c->db;
    return cancel(status, &db, kind == DBX_CANCEL_ABORT ? fb_cancel_abort : fb_cancel_raise) ? DBX_ERROR : DBX_OK;
}

size_t columnCount(const DbxResult *r) { return r->columns.size(); }
const DbxColumn *columnAt(const DbxResult *r, size_t i) { return i < r->columns.size() ? &r->columns[i] : nullptr; }
size_t rowCount(const DbxResult *r) { return r->rows; }
const char *valueAt(const DbxResult *r, size_t row, size_t column, size_t *length)
{
    *length = 0;
    if (row >= r->rows || column >= r->columns.size())
        return nullptr;
    const auto &cell = r->cells[row * r->columns.size() + column];
    if (!cell)
        return nullptr;
    *length = cell->size();
    return cell->data();
}
void releaseResult(DbxResult *r) { delete r; }

// Nothing thrown inside may cross into the caller.
template <class F>
int guarded(DbxErrorSink *error, F &&body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return fail(error, "記憶體不足");
    } catch (const std::exception &e) {
        return fail(error, e.what());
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
};

} // namespace

extern "C" __attribute__((visibility("default"))) const DbxIdentity *dbxDriverIdentity()
{
    static const DbxIdentity identity = {DBX_IDENTITY_MAGIC, DBX_ABI_VERSION};
    return &identity;
}

extern "C" __attribute__((visibility("default"))) int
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
        d->library.reset(openClientLibrary(trimmed(vendorLib)));
        if (!d->library.get())
            return fail(error, std::string(), DBX_LOAD_FAILED);
#define DBX_RESOLVE(f)                                                                         \
    d->api.f = reinterpret_cast<decltype(&::f)>(dlsym(d->library.get(), #f));                  \
    if (!d->api.f)                                                                             \
        return fail(error, "用戶端程式庫缺少函式 " #f, DBX_LOAD_FAILED);
        DBX_CLIENT_FUNCTIONS(DBX_RESOLVE)
#undef DBX_RESOLVE
        d->fb_cancel_operation =
            reinterpret_cast<decltype(&::fb_cancel_operation)>(dlsym(d->library.get(), "fb_cancel_operation"));
        *api = &driverApi;
        *driver = d.release();
        return DBX_OK;
    });
}

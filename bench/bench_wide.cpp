// What each way of reading Firebird 4's 128-bit numbers costs a client:
// the server binding them to a 64-bit integer (exact only within its range,
// the baseline), the server binding them to text for the session (all a
// Firebird 3 client can read), the client asking for text at fetch time,
// and the client decoding the 16 bytes itself (both only with a Firebird 4
// client). Plain C++ over the ISC API of whatever libfbclient.so.2 the
// system's search finds, so that it runs on this machine and in the
// Firebird 4 chroot of scripts/fb4-server, where the client is Firebird 4's.
//   bench_wide DATABASE PASSWORD [ROWS]
// Makes the table WIDE_BENCH of ROWS (default 1000000) 128-bit values when
// it is missing, then times a full read of it each way, medians of 5.
#include <ibase.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef SQL_INT128
#define SQL_INT128 32752
#endif

namespace {

// The client's functions, looked up by name.
struct Client {
    // Declared first because members are initialized in declaration order and each lookup below
    // needs the handle. A failed load leaves it null, which get() then reports as a missing
    // function. Nothing closes the library, so the pointers stay valid for the whole process.
    void *library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F get(const char *name) const
    {
        void *f = library ? dlsym(library, name) : nullptr;
        if (!f)
            throw std::runtime_error(std::string("the client has no ") + name);
        return reinterpret_cast<F>(f);
    }
// Each member takes its name and exact type from the declaration in ibase.h. decltype does not
// evaluate its operand, so the program needs no link to the client library. One missing function
// makes the construction throw.
#define BENCH_FN(f) decltype(&::f) f = get<decltype(&::f)>(#f);
    BENCH_FN(isc_attach_database)
    BENCH_FN(isc_detach_database)
    BENCH_FN(isc_start_transaction)
    BENCH_FN(isc_commit_transaction)
    BENCH_FN(isc_dsql_execute_immediate)
    BENCH_FN(isc_dsql_allocate_statement)
    BENCH_FN(isc_dsql_prepare)
    BENCH_FN(isc_dsql_execute)
    BENCH_FN(isc_dsql_fetch)
    BENCH_FN(isc_dsql_free_statement)
    BENCH_FN(isc_get_client_version)
    BENCH_FN(fb_interpret)
#undef BENCH_FN
};

const Client &client()
{
    // Built on first use, which happens inside main's try block, so a missing library or function
    // ends as a printed message and exit code 1.
    static const Client c;
    return c;
}

void check(ISC_STATUS rc, const ISC_STATUS *status, const char *what)
{
    if (!rc)
        return;
    std::string text = what;
    char line[1024];
    // fb_interpret gives one message per call and moves this pointer along the status vector,
    // returning 0 when no message is left.
    const ISC_STATUS *cursor = status;
    while (client().fb_interpret(line, sizeof line, &cursor) > 0)
        text += std::string("\n  ") + line;
    throw std::runtime_error(text);
}

// Exact decimal text of a two's complement 128-bit value with its scale.
std::string int128Text(const unsigned char *bytes, int scale)
{
    std::uint64_t lo, hi;
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);
    const bool negative = hi >> 63;
    // The digits are taken from the magnitude: invert and add 1. ~lo + 1 wraps to 0 just when lo
    // was 0, and only then does the carry reach hi. The most negative value becomes 2^127, which
    // still fits the unsigned pair.
    if (negative) {
        lo = ~lo + 1;
        hi = ~hi + (lo == 0 ? 1 : 0);
    }
    std::string digits;
    // The body runs at least once, so zero gives "0" and not an empty string.
    do {
        // Divide by 10 in 32-bit parts, most significant first.
        std::uint32_t parts[4] = {std::uint32_t(hi >> 32), std::uint32_t(hi), std::uint32_t(lo >> 32), std::uint32_t(lo)};
        std::uint64_t rest = 0;
        for (std::uint32_t &p : parts) {
            // rest is below 10, so cur is below 10 * 2^32 and the quotient fits its 32-bit part.
            const std::uint64_t cur = (rest << 32) | p;
            p = std::uint32_t(cur / 10);
            rest = cur % 10;
        }
        hi = (std::uint64_t(parts[0]) << 32) | parts[1];
        lo = (std::uint64_t(parts[2]) << 32) | parts[3];
        digits.insert(digits.begin(), char('0' + rest));
    } while (hi || lo);
    // scale must be zero or negative. Zeros are added so that a digit stands before the point: -5
    // with scale -2 has the digits "5", which become "005", then "0.05", and "-0.05" is returned.
    const size_t places = size_t(-scale);
    if (places) {
        if (digits.size() <= places)
            digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    return negative ? '-' + digits : digits;
}

std::string int64Text(const unsigned char *bytes, int scale)
{
    std::int64_t v;
    std::memcpy(&v, bytes, 8);
    unsigned char wide[16];
    std::memcpy(wide, &v, 8);
    // Extends the sign through the upper half, so -1 becomes sixteen 0xFF bytes and the 128-bit
    // conversion can serve both types.
    std::memset(wide + 8, v < 0 ? 0xFF : 0, 8);
    return int128Text(wide, scale);
}

// One attachment, held from construction to destruction. The bind string goes out with the attach
// request, so each way of reading needs a Session of its own. Copying is disabled because two
// objects would detach the same handle.
class Session {
public:
    Session(const std::string &database, const std::string &password, const std::string &bind)
    {
        std::string dpb(1, char(isc_dpb_version1));
        // A parameter is a tag byte, a length byte and the value, so a value may have at most 255
        // bytes.
        auto add = [&](char item, const std::string &v) {
            dpb += item;
            dpb += char(v.size());
            dpb += v;
        };
        add(char(isc_dpb_user_name), "SYSDBA");
        add(char(isc_dpb_password), password);
        add(char(isc_dpb_lc_ctype), "UTF8");
        if (!bind.empty())
            add(char(93), bind); // isc_dpb_set_bind
        ISC_STATUS_ARRAY status;
        check(client().isc_attach_database(status, 0, database.c_str(), &db, short(dpb.size()), dpb.data()), status,
              "attach");
    }
    ~Session()
    {
        // Filled but not examined, since a destructor should not throw.
        ISC_STATUS_ARRAY status;
        client().isc_detach_database(status, &db);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Runs one statement in its own transaction and commits it, so a table created by one call is
    // there for the next. Length 0 means that sql ends at its null byte, and 3 is the SQL dialect.
    void immediate(const char *sql)
    {
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        check(client().isc_start_transaction(status, &tr, 1, &db, 0, nullptr), status, "start");
        check(client().isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr), status, sql);
        check(client().isc_commit_transaction(status, &tr), status, "commit");
    }

    // Reads every row of the query's one column as text; how, by `mode`.
    // Returns the milliseconds and the text of the last row.
    double read(const char *sql, const std::string &mode, std::string &last)
    {
        // The time covers everything from the start of the transaction to its commit, including
        // the prepare and the conversion of every row to text.
        const auto start = std::chrono::steady_clock::now();
        ISC_STATUS_ARRAY status;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        check(client().isc_start_transaction(status, &tr, 1, &db, 0, nullptr), status, "start");
        check(client().isc_dsql_allocate_statement(status, &db, &stmt), status, "allocate");
        std::vector<char> daStorage(XSQLDA_LENGTH(1));
        XSQLDA *da = reinterpret_cast<XSQLDA *>(daStorage.data());
        da->version = SQLDA_VERSION1;
        da->sqln = 1;
        check(client().isc_dsql_prepare(status, &tr, &stmt, 0, sql, 3, da), status, "prepare");
        XSQLVAR &v = da->sqlvar[0];
        // The low bit of sqltype only tells whether the column may be null.
        const int type = v.sqltype & ~1;
        // Saved here because the fetch-text branch overwrites the scale in v.
        const int scale = v.sqlscale;
        // Changing the described type before the fetch makes the client convert each value itself.
        // The null bit is kept, and 64 bytes are enough for the longest text: 39 digits, a sign
        // and a point.
        if (mode == "fetch-text" && type == SQL_INT128) {
            v.sqltype = short(SQL_VARYING | (v.sqltype & 1));
            v.sqlsubtype = 0;
            v.sqlscale = 0;
            v.sqllen = 64;
        }
        // The spare bytes make room for the two-byte length in front of VARYING data, which sqllen
        // does not count. The buffer must not be resized later, because sqldata points into it.
        std::vector<char> buffer(size_t(v.sqllen) + 8);
        short indicator = 0;
        v.sqldata = buffer.data();
        v.sqlind = &indicator;
        check(client().isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, nullptr), status, "execute");
        const int fetched = v.sqltype & ~1;
        for (;;) {
            const ISC_STATUS rc = client().isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, da);
            // 100 means that no row is left. It has to be tested before check(), which would throw
            // on it. If the query gives no rows, last keeps its earlier value.
            if (rc == 100)
                break;
            check(rc, status, "fetch");
            const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.data());
            if (fetched == SQL_VARYING) {
                short n;
                std::memcpy(&n, bytes, 2);
                last.assign(buffer.data() + 2, size_t(n));
            } else if (fetched == SQL_TEXT) {
                last.assign(buffer.data(), size_t(v.sqllen));
            } else if (fetched == SQL_INT128) {
                last = int128Text(bytes, scale);
            } else if (fetched == SQL_INT64) {
                last = int64Text(bytes, scale);
            } else {
                throw std::runtime_error("unexpected type " + std::to_string(fetched));
            }
        }
        // DSQL_drop closes the cursor and releases the statement, before the transaction it ran in
        // is committed.
        check(client().isc_dsql_free_statement(status, &stmt, DSQL_drop), status, "free");
        check(client().isc_commit_transaction(status, &tr), status, "commit");
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    isc_db_handle db = 0;
};

// Sorts its own copy, so the caller's order is kept. v must not be empty; of five times it returns
// the third.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_wide DATABASE PASSWORD [ROWS]\n");
        return 2;
    }
    const std::string database = argv[1], password = argv[2];
    const long rows = argc > 3 ? std::atol(argv[3]) : 1000000;
    try {
        char version[256] = {};
        client().isc_get_client_version(version);
        const bool newClient = std::strstr(version, "Firebird 3.") == nullptr;
        std::printf("client: %s\n", version);
        {
            Session s(database, password, "int128 to native");
            // Counting the rows serves as the test for the table: if it is missing, the prepare
            // fails and the handler creates and fills it.
            try {
                std::string last;
                s.read("SELECT COUNT(*) FROM WIDE_BENCH", "", last);
            } catch (const std::exception &) {
                s.immediate("CREATE TABLE WIDE_BENCH (X NUMERIC(38,2))");
                // Row i holds i * 1000000007 / 100, so i = 1 gives 10000000.07. With the default
                // row count the largest value is 9999990069999.93, whose unscaled integer fits 64
                // bits, so the BIGINT way can read every row too.
                s.immediate(("EXECUTE BLOCK AS DECLARE i BIGINT = 0; BEGIN WHILE (i < " + std::to_string(rows)
                             + ") DO BEGIN INSERT INTO WIDE_BENCH VALUES (CAST(:i AS NUMERIC(38,2)) * 1000000007 / 100); "
                               "i = i + 1; END END")
                                .c_str());
            }
        }
        const char *query = "SELECT X FROM WIDE_BENCH";
        struct Way {
            const char *name;
            const char *bind;
            const char *mode;
            bool newOnly;
        };
        // The binding decides which type the prepare reports, and that type picks the branch in
        // read(). The last two ways share a binding and differ only in mode: one has the client
        // convert to text, the other calls int128Text.
        const Way ways[] = {
            {"server binds to BIGINT (legacy)", "int128 to legacy", "", false},
            {"server binds to text (session)", "int128 to varchar", "", false},
            {"client asks for text at fetch", "int128 to native", "fetch-text", true},
            {"client decodes the 16 bytes", "int128 to native", "", true},
        };
        std::printf("%ld rows, ms (median of 5), last value:\n", rows);
        for (const Way &w : ways) {
            if (w.newOnly && !newClient)
                continue;
            Session s(database, password, w.bind);
            std::vector<double> times;
            std::string last;
            // This read is not timed; it keeps first-read costs, such as filling caches, out of
            // the five measured ones.
            s.read(query, w.mode, last); // warm
            for (int i = 0; i < 5; ++i)
                times.push_back(s.read(query, w.mode, last));
            // The last value is printed beside the time so that the results of the ways can be
            // compared.
            std::printf("  %-34s %9.1f  %s\n", w.name, median(times), last.c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_wide: %s\n", e.what());
        return 1;
    }
    return 0;
}

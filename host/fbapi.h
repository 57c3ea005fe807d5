/*
 * Thin RAII layer over the Firebird C API. createDatabase() makes a file and detaches again, an
 * Attachment then opens it, and a Transaction started on that Attachment is passed with it to
 * execImmediate(), which takes one statement at a time, such as those statements() cuts from a
 * script. A Transaction must end before its Attachment does, so declare it later in the same
 * scope. Work not committed by then is rolled back.
 */
#pragma once
// For the tools that speak the Firebird client API directly (the demo
// database maker, the benchmarks): a failed call becomes an exception with
// every line of the status vector; attachments and transactions close with
// their owners.
#include <ibase.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace fbapi {

struct FbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The status vector must be the one filled by the call that gave rc, with no other API call on it
// in between; a zero rc returns before it is read.
inline void check(ISC_STATUS rc, const ISC_STATUS *status, const std::string &what)
{
    if (!rc)
        return;
    std::string text = what;
    char line[1024];
    // fb_interpret moves the cursor past one message per call and returns 0 at the end, so the
    // loop needs a pointer of its own.
    const ISC_STATUS *cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0)
        text += std::string("\n  ") + line;
    throw FbError(text);
}

// A new embedded database file, UTF8, pages of 8 KiB.
inline void createDatabase(const std::string &path)
{
    // A quote in the path would end the SQL literal early, so it is doubled: o'b.fdb becomes
    // o''b.fdb.
    std::string quoted;
    for (char c : path)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string sql = "CREATE DATABASE '" + quoted + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
    ISC_STATUS_ARRAY status;
    // Both handles start at zero because no attachment exists yet; CREATE DATABASE itself fills
    // db, which is then detached.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    check(isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr), status, "cannot create " + path);
    isc_detach_database(status, &db);
}

class Attachment {
public:
    // Embedded when `database` is a file path; user and password for a server.
    explicit Attachment(const std::string &database, const std::string &user = "SYSDBA",
                        const std::string &password = {}, int buffers = 0, bool asyncWrites = false)
    {
        // The parameter block is a version byte followed by items of tag, length byte and value:
        // SYSDBA goes in as the tag, 6 and six characters. One length byte limits a value to 255
        // bytes.
        std::string dpb(1, char(isc_dpb_version1));
        auto add = [&dpb](char item, const std::string &v) {
            dpb += item;
            dpb += char(v.size());
            dpb += v;
        };
        // Numbers go in low byte first: 2048 is stored as 00 08 00 00.
        auto addInt = [&dpb](char item, unsigned v) {
            dpb += item;
            dpb += char(4);
            for (int i = 0; i < 4; ++i)
                dpb += char((v >> (8 * i)) & 0xFF);
        };
        add(char(isc_dpb_user_name), user);
        if (!password.empty())
            add(char(isc_dpb_password), password);
        add(char(isc_dpb_lc_ctype), "UTF8");
        // Zero buffers adds no item, which leaves the cache size to the database's own setting.
        if (buffers > 0)
            addInt(char(isc_dpb_num_buffers), unsigned(buffers));
        // Zero turns forced writes off: faster bulk loading, at the price of a database that a
        // system crash may damage.
        if (asyncWrites)
            addInt(char(isc_dpb_force_write), 0);
        ISC_STATUS_ARRAY status;
        check(isc_attach_database(status, 0, database.c_str(), &db, short(dpb.size()), dpb.data()), status,
              "cannot open " + database);
    }
    // A copy would detach the same handle a second time.
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;
    ~Attachment()
    {
        ISC_STATUS_ARRAY status;
        if (db)
            isc_detach_database(status, &db);
    }
    isc_db_handle db = 0;
};

class Transaction {
public:
    enum Kind {
        Write,
        // What the driver reads each statement in: a read-only snapshot.
        ReadSnapshot,
    };
    explicit Transaction(Attachment &a, Kind kind = Write)
    {
        // Concurrency is snapshot isolation; wait makes a lock conflict block until the other
        // transaction ends instead of failing at once.
        const char write[] = {char(isc_tpb_version3), char(isc_tpb_write), char(isc_tpb_concurrency),
                              char(isc_tpb_wait)};
        const char read[] = {char(isc_tpb_version3), char(isc_tpb_read), char(isc_tpb_concurrency),
                             char(isc_tpb_wait)};
        const bool reads = kind == ReadSnapshot;
        ISC_STATUS_ARRAY status;
        check(isc_start_transaction(status, &tr, 1, &a.db, reads ? short(sizeof read) : short(sizeof write),
                                    reads ? read : write),
              status, "cannot start a transaction");
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    ~Transaction()
    {
        ISC_STATUS_ARRAY status;
        // tr is zero after a successful commit(), so nothing is rolled back then. If commit()
        // throws, tr is still set and the rollback happens here.
        if (tr)
            isc_rollback_transaction(status, &tr);
    }
    void commit()
    {
        ISC_STATUS_ARRAY status;
        check(isc_commit_transaction(status, &tr), status, "cannot commit");
        tr = 0;
    }
    isc_tr_handle tr = 0;
};

inline void execImmediate(Attachment &a, Transaction &t, const std::string &sql)
{
    ISC_STATUS_ARRAY status;
    check(isc_dsql_execute_immediate(status, &a.db, &t.tr, 0, sql.c_str(), 3, nullptr), status, sql.substr(0, 200));
}

// The statements of a script such as host/acc_mast.sql: "--" lines are
// comments, ';' at a line's end ends a statement.
inline std::vector<std::string> statements(const std::string &script)
{
    std::vector<std::string> out;
    std::string current;
    size_t from = 0;
    while (from < script.size()) {
        size_t end = script.find('\n', from);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(from, end - from);
        // For a last line without a newline this steps past the end of the script, which ends the
        // loop.
        from = end + 1;
        // Only "--" in the first column counts; an indented comment stays in the statement text.
        if (line.rfind("--", 0) == 0)
            continue;
        // With CRLF files the '\r' would otherwise hide the ';' at the line's end.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const bool last = !line.empty() && line.back() == ';';
        if (last)
            line.pop_back();
        if (!line.empty())
            current += (current.empty() ? "" : "\n") + line;
        // A ';' with no text collected before it adds no empty statement.
        if (last && !current.empty()) {
            out.push_back(current);
            current.clear();
        }
    }
    // A final statement needs no ';' to be returned.
    if (!current.empty())
        out.push_back(current);
    return out;
}

} // namespace fbapi

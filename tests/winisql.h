/*
 * A script goes in as text and comes out as SELECT rows or an error message. run() cuts it into
 * statements and hands them in order to one Session, which picks a handler by the statement's
 * opening words and keeps the attachment and the open transaction from one statement to the next.
 * The client's entry points sit in a table filled once, on first use, and file names in CREATE
 * DATABASE and CONNECT pass through serverName() so that the server can open them. setReadOnly()
 * works apart from Session, over a service manager connection of its own. A QCoreApplication has
 * to exist before either is called, because the client library is looked for in the program's
 * folder.
 */
#pragma once
// The tests' own isql for the Windows run, where no Linux isql can be started
// and there is no embedded engine: the fixture scripts (CREATE DATABASE,
// CONNECT, statements, COMMIT, a SELECT whose rows are wanted) run through
// the Windows Firebird client beside the test program, against the private
// server that scripts/windows/test starts. That server is named by
// PY_TEST_SERVER ("127.0.0.1/port") and its SYSDBA password by
// PY_TEST_SERVER_PASSWORD; it runs on the same machine, so a file of the
// tests' folders is a file of its own by the Linux path Wine gives it.
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <ibase.h>
#include <windows.h>

#include <string>
#include <vector>

namespace winisql {

// Read from the environment at each call; empty when the variable is not set, which run() checks
// before it opens a Session.
inline QString server() { return qEnvironmentVariable("PY_TEST_SERVER"); }
inline QString serverPassword() { return qEnvironmentVariable("PY_TEST_SERVER_PASSWORD"); }

// A database as the server reaches it: a file of the tests' folders
// (C:\users\...\x.fdb) becomes server:/its/linux/path, as Wine tells it;
// a name that already has a server is kept.
inline QString serverName(const QString &path)
{
    // Qt paths usually carry forward slashes; after this C:/t/a.fdb and C:\t\a.fdb both pass the
    // drive test below. The size test comes first because characters 1 and 2 are read.
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() < 3 || native[1] != u':' || native[2] != u'\\')
        return path; // host:path, host/port:path or a bare alias
    using UnixName = char *(__cdecl *)(LPCWSTR);
    // Only Wine's kernel32 exports this function, so it is looked up at run time, once; on Windows
    // itself the pointer is null and the path is returned unchanged with a warning.
    static const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char *name = unixName ? unixName(reinterpret_cast<LPCWSTR>(native.utf16())) : nullptr;
    if (!name) {
        qWarning("no Linux path for %s: the test server reaches files only under Wine", qPrintable(path));
        return path;
    }
    QString unix = QString::fromUtf8(name);
    // Wine allocates the returned name on the process heap and leaves it to the caller to free, so
    // it is copied into a QString first.
    HeapFree(GetProcessHeap(), 0, name);
    // Drive C: comes back through the prefix's link dosdevices/c: (to
    // ../drive_c); the server would take the colon for a host's.
    const QString link = QStringLiteral("/dosdevices/c:/");
    // For example /p/dosdevices/c:/t/a.fdb becomes /p/drive_c/t/a.fdb. Both slashes are part of
    // the match, so only a whole path component is replaced.
    if (const qsizetype at = unix.indexOf(link, 0, Qt::CaseInsensitive); at >= 0)
        unix.replace(at, link.size(), QStringLiteral("/drive_c/"));
    // Another drive letter keeps its colon, as only C: is rewritten above. This only warns; the
    // name is still returned.
    if (unix.contains(u':'))
        qWarning("%s: the server cannot open a path with a colon", qPrintable(unix));
    return server() + u':' + unix;
}

namespace detail {

// The client's functions, taken from the gds32.dll beside the program.
struct Client {
    // decltype takes just the type from ibase.h and never uses the function itself, so the test
    // program needs no import library for the client.
    decltype(&isc_attach_database) attach = nullptr;
    decltype(&isc_detach_database) detach = nullptr;
    decltype(&isc_dsql_execute_immediate) executeImmediate = nullptr;
    decltype(&isc_start_transaction) start = nullptr;
    decltype(&isc_commit_transaction) commit = nullptr;
    decltype(&isc_rollback_transaction) rollback = nullptr;
    decltype(&isc_dsql_allocate_statement) allocate = nullptr;
    decltype(&isc_dsql_prepare) prepare = nullptr;
    decltype(&isc_dsql_describe) describe = nullptr;
    decltype(&isc_dsql_execute) execute = nullptr;
    decltype(&isc_dsql_fetch) fetch = nullptr;
    decltype(&isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&isc_service_attach) serviceAttach = nullptr;
    decltype(&isc_service_detach) serviceDetach = nullptr;
    decltype(&isc_service_start) serviceStart = nullptr;
    decltype(&isc_service_query) serviceQuery = nullptr;
    bool ok = false;

    // The static local is built on the first call and kept for the life of the program, so a
    // failed load is remembered and not tried again. Callers must look at ok before they use a
    // pointer.
    static const Client &get()
    {
        static const Client client = [] {
            Client c;
            const QString path =
                QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/gds32.dll"));
            // The full path picks the copy beside the program, and the first flag lets that DLL
            // find its own dependencies in the same folder. The module is not freed, because the
            // table keeps pointers into it.
            HMODULE lib = LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr,
                                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
            if (!lib)
                return c;
            auto take = [lib](auto &fn, const char *name) {
                fn = reinterpret_cast<std::decay_t<decltype(fn)>>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
                return fn != nullptr;
            };
            // The chain stops at the first name that is not found, leaving ok false and the
            // pointers after it null.
            c.ok = take(c.attach, "isc_attach_database") && take(c.detach, "isc_detach_database")
                && take(c.executeImmediate, "isc_dsql_execute_immediate") && take(c.start, "isc_start_transaction")
                && take(c.commit, "isc_commit_transaction") && take(c.rollback, "isc_rollback_transaction")
                && take(c.allocate, "isc_dsql_allocate_statement") && take(c.prepare, "isc_dsql_prepare")
                && take(c.describe, "isc_dsql_describe") && take(c.execute, "isc_dsql_execute")
                && take(c.fetch, "isc_dsql_fetch") && take(c.freeStatement, "isc_dsql_free_statement")
                && take(c.interpret, "fb_interpret") && take(c.serviceAttach, "isc_service_attach")
                && take(c.serviceDetach, "isc_service_detach") && take(c.serviceStart, "isc_service_start")
                && take(c.serviceQuery, "isc_service_query");
            return c;
        }();
        return client;
    }
};

// The statements of a script: split at the semicolons outside quotes and
// comments, comments dropped.
inline QStringList statements(const QString &script)
{
    QStringList out;
    QString current;
    QChar quote;
    // A doubled quote inside a literal needs no case of its own: in 'a'';b' the second quote
    // closes the literal and the third opens it again at once, so the semicolon is still seen as
    // quoted.
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            // Stops on the newline, which the loop's own step then skips; the newline added below
            // takes its place, so the words on either side stay apart.
            while (i < script.size() && script[i] != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u'/' && i + 1 < script.size() && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            // end + 1 is the closing slash, and the loop's step moves past it. A comment that is
            // never closed swallows the rest of the script.
            i = end < 0 ? script.size() : end + 1;
        } else if (c == u';') {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement may come without a semicolon.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The first quoted literal of a statement, unquoted, and where it ends.
inline QString firstLiteral(const QString &statement, qsizetype *end = nullptr, qsizetype from = 0)
{
    // For 'it''s' the result is it's and end is 7, the index just past the closing quote. With no
    // literal, or an unclosed one, the result is null and end keeps the caller's value, so callers
    // set it to 0 beforehand.
    const qsizetype open = statement.indexOf(u'\'', from);
    if (open < 0)
        return QString();
    QString value;
    for (qsizetype i = open + 1; i < statement.size(); ++i) {
        if (statement[i] == u'\'') {
            if (i + 1 < statement.size() && statement[i + 1] == u'\'') {
                value += u'\'';
                ++i;
                continue;
            }
            if (end)
                *end = i + 1;
            return value;
        }
        value += statement[i];
    }
    return QString();
}

// The reverse of firstLiteral(): it's becomes 'it''s'. The copy is needed because replace()
// changes the string in place.
inline QString quoted(const QString &text)
{
    QString q = text;
    return u'\'' + q.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Owns one attachment and at most one transaction on it. Statements must come in script order,
// since each runs against what CREATE DATABASE or CONNECT left attached. The Client is held by
// reference and has to outlive the session.
class Session {
public:
    explicit Session(const Client &c) : m_c(c) {}
    // Work not yet committed is rolled back, which is what undoes the pending part of a failed
    // script. The transaction has to end before the detach, as the server refuses to detach while
    // one is active.
    ~Session()
    {
        ISC_STATUS_ARRAY st;
        if (m_tr)
            m_c.rollback(st, &m_tr);
        if (m_db)
            m_c.detach(st, &m_db);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Set by the latest failure and not cleared by a later success.
    QString error;
    // Grows across all SELECTs of the session, in the order they run.
    QStringList rows;

    bool run(const QString &statement)
    {
        // Used only to recognise the statement, so that line breaks and case don't matter. The
        // server gets the original text, because simplified() would also squeeze spaces inside
        // literals.
        const QString upper = statement.simplified().toUpper();
        if (upper.startsWith(QLatin1String("CREATE DATABASE")) || upper.startsWith(QLatin1String("CREATE SCHEMA")))
            return create(statement);
        if (upper.startsWith(QLatin1String("CONNECT ")))
            return connect(statement);
        if (upper == QLatin1String("COMMIT") || upper == QLatin1String("COMMIT WORK"))
            return finish(true);
        if (upper == QLatin1String("ROLLBACK") || upper == QLatin1String("ROLLBACK WORK"))
            return finish(false);
        if (upper.startsWith(QLatin1String("SET ")))
            return true; // isql's own settings
        if (!m_db)
            return fail(QStringLiteral("no database for: ") + statement);
        // A transaction starts with the first statement that needs one and stays open until
        // finish(). The empty parameter block asks for the client's default kind.
        if (!m_tr && !check(m_c.start(m_st, &m_tr, 1, &m_db, 0, nullptr)))
            return false;
        const std::string sql = statement.toStdString();
        if (upper.startsWith(QLatin1String("SELECT ")))
            return select(sql);
        // Length 0 tells the client that the text ends at its null byte; 3 is the SQL dialect.
        if (!check(m_c.executeImmediate(m_st, &m_db, &m_tr, 0, sql.c_str(), 3, nullptr)))
            return false;
        // As isql does by default: a change of the metadata is committed.
        for (const char *ddl : {"CREATE ", "ALTER ", "DROP ", "RECREATE ", "GRANT ", "REVOKE ", "COMMENT ", "DECLARE "})
            if (upper.startsWith(QLatin1String(ddl)))
                return finish(true);
        return true;
    }

    // With no transaction open there is nothing to do, and that counts as success. The client
    // zeroes m_tr when the call succeeds; after a failed commit the handle remains, and the
    // destructor rolls it back.
    bool finish(bool keep)
    {
        if (!m_tr)
            return true;
        return check(keep ? m_c.commit(m_st, &m_tr) : m_c.rollback(m_st, &m_tr));
    }

private:
    bool fail(const QString &message)
    {
        error = message;
        return false;
    }

    // Expects the result of a call that has just filled m_st. Each fb_interpret call writes one
    // message and moves the cursor on, until it returns 0, so error gets one line per message.
    bool check(ISC_STATUS rc)
    {
        if (!rc)
            return true;
        QString text;
        char line[1024];
        const ISC_STATUS *cursor = m_st;
        while (m_c.interpret(line, sizeof line, &cursor) > 0)
            text += QString::fromUtf8(line) + u'\n';
        return fail(text.trimmed());
    }

    // What follows the name, with the server's password after the user
    // (and the user SYSDBA when none is given).
    static QString withPassword(QString rest)
    {
        if (rest.contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive))
            return rest;
        const QString password = QStringLiteral(" PASSWORD ") + quoted(serverPassword());
        qsizetype end = 0;
        // Turns USER 'BOB' PAGE_SIZE 4096 into USER 'BOB' PASSWORD '...' PAGE_SIZE 4096: the
        // password goes in right after the user's literal, where the grammar wants it.
        const qsizetype user = rest.indexOf(QLatin1String("USER"), 0, Qt::CaseInsensitive);
        if (user < 0 || firstLiteral(rest, &end, user).isNull())
            return QStringLiteral(" USER 'SYSDBA'") + password + rest;
        return rest.left(end) + password + rest.mid(end);
    }

    bool create(const QString &statement)
    {
        qsizetype end = 0;
        const QString name = serverName(firstLiteral(statement, &end));
        const qsizetype open = statement.indexOf(u'\'');
        // The statement is rebuilt in three parts: the text before the file name, the server's
        // form of the name, and the remaining options. Only that last part is searched for USER
        // and PASSWORD, so a path holding such a word does no harm.
        const QString sql = statement.left(open) + quoted(name) + u' ' + withPassword(statement.mid(end));
        // CREATE DATABASE runs without an attachment and stores the new one in m_db, so an earlier
        // database is committed and detached first.
        if (m_db && !close())
            return false;
        const std::string text = sql.toStdString();
        if (!check(m_c.executeImmediate(m_st, &m_db, &m_tr, 0, text.c_str(), 3, nullptr)))
            return false;
        // Then as isql goes on: attached with the UTF8 character set.
        close();
        return attach(name, QStringLiteral("SYSDBA"), serverPassword());
    }

    bool connect(const QString &statement)
    {
        qsizetype end = 0;
        const QString name = serverName(firstLiteral(statement, &end));
        QString user = QStringLiteral("SYSDBA"), password = serverPassword();
        // Begins after the file name, so that a path containing USER or PASSWORD is not taken for
        // an option.
        const QString rest = statement.mid(end);
        if (const qsizetype u = rest.indexOf(QLatin1String("USER"), 0, Qt::CaseInsensitive); u >= 0)
            user = firstLiteral(rest, nullptr, u);
        if (const qsizetype p = rest.indexOf(QLatin1String("PASSWORD"), 0, Qt::CaseInsensitive); p >= 0)
            password = firstLiteral(rest, nullptr, p);
        if (m_db && !close())
            return false;
        return attach(name, user, password);
    }

    bool attach(const QString &name, const QString &user, const QString &password)
    {
        // The parameter block is a version byte followed by items, each a code, a one-byte length
        // and the value without a terminator: SYSDBA goes in as the code, 6 and six letters. A
        // value must therefore fit in 255 bytes.
        std::string dpb(1, char(isc_dpb_version1));
        auto add = [&dpb](char item, const std::string &v) {
            dpb += item;
            dpb += char(v.size());
            dpb += v;
        };
        add(isc_dpb_user_name, user.toStdString());
        add(isc_dpb_password, password.toStdString());
        add(isc_dpb_lc_ctype, "UTF8");
        const std::string db = name.toStdString();
        return check(m_c.attach(m_st, 0, db.c_str(), &m_db, short(dpb.size()), dpb.data()));
    }

    bool close()
    {
        // Commits first, since an open transaction would make the detach fail. With nothing
        // attached this succeeds.
        if (!finish(true))
            return false;
        return !m_db || check(m_c.detach(m_st, &m_db));
    }

    // Its rows as text, the values of each joined by a space.
    bool select(const std::string &sql)
    {
        isc_stmt_handle stmt = 0;
        if (!check(m_c.allocate(m_st, &m_db, &stmt)))
            return false;
        // Drops the statement on every way out of the function. It uses a status vector of its own
        // and leaves m_st alone.
        struct Free {
            const Client &c;
            isc_stmt_handle &s;
            ~Free()
            {
                ISC_STATUS_ARRAY st;
                c.freeStatement(st, &s, DSQL_drop);
            }
        } free{m_c, stmt};
        // XSQLDA is a structure with a variable tail, so raw bytes are reserved for 32 columns.
        // sqln tells the client how many fit, and prepare sets sqld to the number the query has.
        std::vector<char> area(XSQLDA_LENGTH(32));
        auto *out = reinterpret_cast<XSQLDA *>(area.data());
        out->version = SQLDA_VERSION1;
        out->sqln = 32;
        if (!check(m_c.prepare(m_st, &m_tr, &stmt, 0, sql.c_str(), 3, out)))
            return false;
        if (out->sqld > out->sqln)
            return fail(QStringLiteral("too many columns"));
        // Every value as text, which the server converts.
        struct Cell {
            // Two bytes for the length, then up to 1024 bytes of text.
            std::vector<char> data = std::vector<char>(2 + 1024);
            short null = 0;
        };
        // Sized once, before addresses into it are handed out; growing it later would leave the
        // descriptors pointing at freed memory.
        std::vector<Cell> cells(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &v = out->sqlvar[i];
            // The added 1 marks the column as nullable, which makes the client report nulls
            // through sqlind.
            v.sqltype = SQL_VARYING + 1;
            v.sqllen = 1024;
            v.sqlsubtype = 0;
            v.sqlscale = 0;
            v.sqldata = cells[size_t(i)].data.data();
            v.sqlind = &cells[size_t(i)].null;
        }
        if (!check(m_c.execute(m_st, &m_tr, &stmt, 3, nullptr)))
            return false;
        for (;;) {
            const ISC_STATUS rc = m_c.fetch(m_st, &stmt, 3, out);
            // 100 is the client's code for no more rows, not an error, so it is tested before
            // check().
            if (rc == 100)
                return true;
            if (!check(rc))
                return false;
            QStringList values;
            for (const Cell &cell : cells) {
                if (cell.null) {
                    values << QStringLiteral("<null>");
                    continue;
                }
                // The value abc arrives as the length 3 and then three bytes, with no terminator.
                // Trimming also removes the padding of CHAR columns.
                const auto length = *reinterpret_cast<const unsigned short *>(cell.data.data());
                values << QString::fromUtf8(cell.data.data() + 2, length).trimmed();
            }
            rows << values.join(u' ');
        }
    }

    const Client &m_c;
    ISC_STATUS_ARRAY m_st = {};
    isc_db_handle m_db = 0;
    isc_tr_handle m_tr = 0;
};

} // namespace detail

// Makes a database read-only, as gfix -mode read_only does, through the
// server's service manager; the client's message in `error` on failure.
inline bool setReadOnly(const QString &file, QString *error)
{
    const detail::Client &c = detail::Client::get();
    ISC_STATUS_ARRAY st = {};
    // Works like Session::check() with the sense reversed: true means that the call failed.
    auto failed = [&](ISC_STATUS rc) {
        if (!rc)
            return false;
        char line[1024];
        const ISC_STATUS *cursor = st;
        QString text;
        while (c.interpret(line, sizeof line, &cursor) > 0)
            text += QString::fromUtf8(line) + u'\n';
        if (error)
            *error = text.trimmed();
        return true;
    };
    if (!c.ok)
        return false;
    auto add = [](std::string &block, char item, const std::string &v) {
        block += item;
        block += char(v.size());
        block += v;
    };
    // Two version bytes come first, then items laid out as in a database parameter block, with the
    // same limit of 255 bytes to a value.
    std::string spb{char(isc_spb_version), char(isc_spb_current_version)};
    add(spb, isc_spb_user_name, "SYSDBA");
    add(spb, isc_spb_password, serverPassword().toStdString());
    const std::string manager = (server() + QStringLiteral(":service_mgr")).toStdString();
    isc_svc_handle svc = 0;
    if (failed(c.serviceAttach(st, 0, manager.c_str(), &svc, short(spb.size()), spb.data())))
        return false;
    // The service runs inside the server, so it takes the path alone: server:/p/a.fdb gives
    // /p/a.fdb.
    const std::string name = serverName(file).section(u':', 1).toStdString();
    // Here the length takes two bytes, low byte first: 300 is sent as 0x2C, 0x01.
    std::string request{char(isc_action_svc_properties), char(isc_spb_dbname), char(name.size() & 0xFF),
                        char(name.size() >> 8)};
    request += name;
    request += char(isc_spb_prp_access_mode);
    request += char(isc_spb_prp_am_readonly);
    bool ok = !failed(c.serviceStart(st, &svc, nullptr, short(request.size()), request.data()));
    // Done when the service has no more lines to give.
    const char items[] = {isc_info_svc_line};
    char reply[1024];
    // Starting the service only sets it going. Each query fetches one line of its output, and
    // bytes 1 and 2 of the reply hold the line's length, so both zero means it has finished. Lines
    // with text are read and dropped.
    while (ok) {
        if (failed(c.serviceQuery(st, &svc, nullptr, 0, nullptr, sizeof items, items, sizeof reply, reply))) {
            ok = false;
            break;
        }
        if (reply[0] != isc_info_svc_line || (reply[1] == 0 && reply[2] == 0))
            break;
    }
    ISC_STATUS_ARRAY ignored;
    c.serviceDetach(ignored, &svc);
    return ok;
}

// Runs a script as isql would, committing at its end; false and the
// client's message in `output` on the first failure, else the rows of its
// SELECTs, one line each.
inline bool run(const QString &script, QString *output)
{
    const detail::Client &client = detail::Client::get();
    if (!client.ok) {
        if (output)
            *output = QStringLiteral("no Firebird client gds32.dll beside the test program");
        return false;
    }
    if (server().isEmpty()) {
        if (output)
            *output = QStringLiteral("no test server (PY_TEST_SERVER) for the databases");
        return false;
    }
    // Lives until the function returns, so each early return also rolls back and detaches.
    detail::Session session(client);
    for (const QString &statement : detail::statements(script)) {
        // The first failure ends the script. Changes committed by then stay, including each
        // metadata statement, which run() in Session commits by itself.
        if (!session.run(statement)) {
            if (output)
                *output = session.error + QStringLiteral("\n  in: ") + statement.left(200);
            return false;
        }
    }
    // A failed commit makes the whole script fail, and its message replaces the rows collected so
    // far.
    const bool ok = session.finish(true);
    if (output)
        *output = ok ? session.rows.join(u'\n') : session.error;
    return ok;
}

} // namespace winisql

/* Loads gds32.dll from this program's own folder (the name a host gives its
 * client library), attaches to a database over TCP and prints every row of
 * one SELECT, one line a row, columns joined by '|'. The user and password
 * come from ISC_USER and ISC_PASSWORD, never from the command line.
 *   fbsmoke DATABASE "SELECT ..."
 * Exits 0 when the query ran to its end, 1 with the client's message else. */
#include <windows.h>

#include <ibase.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Binds the client library's functions at run time through typed pointers, then takes one
   statement through its whole life: attach, start a transaction, prepare, give each output column
   a buffer, execute, fetch and print, free, commit, detach. The library must be loaded before any
   name is resolved, and the message function must be resolved before an error can be reported.
   Each database step fills the same status vector, and the first failure ends the program. */
typedef ISC_STATUS(ISC_EXPORT *attach_fn)(ISC_STATUS *, short, const ISC_SCHAR *, isc_db_handle *, short,
                                           const ISC_SCHAR *);
/* Variadic, as it takes a count and then a group of arguments per database, so it needs its own
   calling convention macro. */
typedef ISC_STATUS(ISC_EXPORT_VARARG *start_fn)(ISC_STATUS *, isc_tr_handle *, short, ...);
typedef ISC_STATUS(ISC_EXPORT *alloc_fn)(ISC_STATUS *, isc_db_handle *, isc_stmt_handle *);
typedef ISC_STATUS(ISC_EXPORT *prepare_fn)(ISC_STATUS *, isc_tr_handle *, isc_stmt_handle *, unsigned short,
                                            const ISC_SCHAR *, unsigned short, XSQLDA *);
typedef ISC_STATUS(ISC_EXPORT *execute_fn)(ISC_STATUS *, isc_tr_handle *, isc_stmt_handle *, unsigned short,
                                            const XSQLDA *);
typedef ISC_STATUS(ISC_EXPORT *fetch_fn)(ISC_STATUS *, isc_stmt_handle *, unsigned short, const XSQLDA *);
typedef ISC_STATUS(ISC_EXPORT *free_fn)(ISC_STATUS *, isc_stmt_handle *, unsigned short);
typedef ISC_STATUS(ISC_EXPORT *tr_fn)(ISC_STATUS *, isc_tr_handle *);
typedef ISC_STATUS(ISC_EXPORT *detach_fn)(ISC_STATUS *, isc_db_handle *);
typedef ISC_LONG(ISC_EXPORT *interpret_fn)(ISC_SCHAR *, unsigned int, const ISC_STATUS **);

static HMODULE client;
static interpret_fn interpret;

/* GetProcAddress's generic pointer, copied into the typed one. */
static int resolve(void *target, size_t size, const char *name)
{
    FARPROC p = GetProcAddress(client, name);
    if (!p) {
        fprintf(stderr, "gds32.dll has no entry %s\n", name);
        return 0;
    }
    memcpy(target, &p, size);
    return 1;
}
/* Takes address and size from the same variable, so the two cannot disagree. */
#define RESOLVE(var, name) resolve(&(var), sizeof(var), name)

/* Prints each message in the status vector; the interpreter moves p forward and returns 0 at the
   end. Returning 1 lets main use the call directly as its exit code. */
static int failed(const char *what, const ISC_STATUS *status)
{
    char line[512];
    const ISC_STATUS *p = status;
    fprintf(stderr, "%s failed:\n", what);
    while (interpret(line, sizeof line, &p) > 0)
        fprintf(stderr, "  %s\n", line);
    return 1;
}

/* The client library beside this program, by full path. */
static HMODULE load_client(void)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    /* A path that does not fit is cut off and reported as the buffer's size, so n equal to
       MAX_PATH means truncation. */
    if (n == 0 || n >= MAX_PATH)
        return NULL;
    wchar_t *slash = wcsrchr(path, L'\\');
    /* The folder with its backslash is kept and the file name replaced. For C:\t\fbsmoke.exe that
       is 5 + 9 = 14 characters; a sum equal to MAX_PATH is refused because the terminator needs a
       place too. */
    if (!slash || (size_t)(slash + 1 - path) + wcslen(L"gds32.dll") >= MAX_PATH)
        return NULL;
    wcscpy(slash + 1, L"gds32.dll");
    /* With this flag and a full path, the library's own dependencies are looked up in its folder
       rather than this program's. */
    return LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static void print_value(const XSQLVAR *v)
{
    if (v->sqlind && *v->sqlind < 0) {
        fputs("NULL", stdout);
        return;
    }
    /* The lowest bit of sqltype only marks a column as nullable, so it is masked off before
       comparing. */
    switch (v->sqltype & ~1) {
    case SQL_VARYING: {
        /* The buffer begins with a short holding the length, and the characters follow without a
           terminator. */
        short len;
        memcpy(&len, v->sqldata, sizeof len);
        fwrite(v->sqldata + sizeof len, 1, (size_t)len, stdout);
        break;
    }
    case SQL_TEXT:
        /* Fixed-length text is written at its full width, including any trailing padding. */
        fwrite(v->sqldata, 1, (size_t)v->sqllen, stdout);
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        ISC_INT64 value = 0;
        if ((v->sqltype & ~1) == SQL_SHORT) {
            short s;
            memcpy(&s, v->sqldata, sizeof s);
            value = s;
        } else if ((v->sqltype & ~1) == SQL_LONG) {
            ISC_LONG l;
            memcpy(&l, v->sqldata, sizeof l);
            value = l;
        } else {
            memcpy(&value, v->sqldata, sizeof value);
        }
        /* sqlscale is a power of ten, so -2 means the integer counts hundredths; at 0 it is
           printed as it is. */
        if (v->sqlscale >= 0) {
            printf("%lld", (long long)value);
            break;
        }
        ISC_INT64 unit = 1;
        for (int i = 0; i < -v->sqlscale; ++i)
            unit *= 10;
        /* The magnitude is formed in unsigned arithmetic because negating the smallest 64-bit
           value would overflow. */
        const unsigned long long mag = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
        /* The sign is printed separately, or it would be lost when the whole part is 0: -40 at
           scale -2 gives unit 100 and prints -0.40. The fraction is padded with zeros, so 1205
           prints as 12.05. */
        printf("%s%llu.%0*llu", value < 0 ? "-" : "", mag / (unsigned long long)unit, -v->sqlscale,
               mag % (unsigned long long)unit);
        break;
    }
    default:
        printf("<type %d>", v->sqltype & ~1);
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: fbsmoke DATABASE \"SELECT ...\"\n");
        return 2;
    }
    client = load_client();
    if (!client) {
        fprintf(stderr, "gds32.dll could not be loaded (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    attach_fn attach;
    start_fn start;
    alloc_fn alloc;
    prepare_fn prepare;
    execute_fn execute;
    fetch_fn fetch;
    free_fn release;
    tr_fn commit;
    detach_fn detach;
    /* Evaluation stops at the first missing entry, which resolve has already named. */
    if (!RESOLVE(attach, "isc_attach_database") || !RESOLVE(start, "isc_start_transaction")
        || !RESOLVE(alloc, "isc_dsql_allocate_statement") || !RESOLVE(prepare, "isc_dsql_prepare")
        || !RESOLVE(execute, "isc_dsql_execute") || !RESOLVE(fetch, "isc_dsql_fetch")
        || !RESOLVE(release, "isc_dsql_free_statement") || !RESOLVE(commit, "isc_commit_transaction")
        || !RESOLVE(detach, "isc_detach_database") || !RESOLVE(interpret, "fb_interpret"))
        return 1;

    const char *user = getenv("ISC_USER");
    const char *password = getenv("ISC_PASSWORD");
    char dpb[512];
    size_t n = 0;
    /* The parameter block is a version byte followed by items of tag, length and bytes, so a
       six-letter user name takes eight bytes. */
    dpb[n++] = isc_dpb_version1;
    const struct {
        char tag;
        const char *value;
    } items[] = {{isc_dpb_user_name, user}, {isc_dpb_password, password}, {isc_dpb_lc_ctype, "UTF8"}};
    for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
        /* An unset environment variable is left out of the block instead of being sent as an empty
           value. */
        if (!items[i].value)
            continue;
        const size_t len = strlen(items[i].value);
        /* The length has to fit in one byte, and the item with its two leading bytes in the space
           left. */
        if (len > 255 || n + 2 + len > sizeof dpb)
            return 2;
        dpb[n++] = items[i].tag;
        dpb[n++] = (char)len;
        memcpy(dpb + n, items[i].value, len);
        n += len;
    }

    ISC_STATUS status[ISC_STATUS_LENGTH];
    /* The client expects handles to be zero before it fills them in. */
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    if (attach(status, 0, argv[1], &db, (short)n, dpb))
        return failed("attach", status);
    /* One database is listed, with an empty parameter block, so the transaction gets the default
       settings. */
    if (start(status, &tr, 1, &db, 0, NULL))
        return failed("start transaction", status);
    if (alloc(status, &db, &stmt))
        return failed("allocate statement", status);

    enum { MAXCOLS = 16 };
    XSQLDA *out = calloc(1, XSQLDA_LENGTH(MAXCOLS));
    if (!out)
        return 1;
    out->version = SQLDA_VERSION1;
    /* The capacity is set before prepare, which describes at most this many columns but reports
       the full count in sqld. */
    out->sqln = MAXCOLS;
    if (prepare(status, &tr, &stmt, 0, argv[2], SQL_DIALECT_V6, out))
        return failed("prepare", status);
    if (out->sqld > MAXCOLS) {
        fprintf(stderr, "more than %d columns\n", MAXCOLS);
        return 1;
    }
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR *v = &out->sqlvar[i];
        /* sqllen leaves out the length prefix of varying text, so ten bytes of it need 12, plus
           one spare byte that keeps the request above zero. */
        const size_t size = (size_t)v->sqllen + ((v->sqltype & ~1) == SQL_VARYING ? sizeof(short) : 0);
        v->sqldata = calloc(1, size + 1);
        v->sqlind = calloc(1, sizeof(short));
        if (!v->sqldata || !v->sqlind)
            return 1;
    }
    if (execute(status, &tr, &stmt, SQL_DIALECT_V6, NULL))
        return failed("execute", status);
    ISC_STATUS rc;
    /* Each fetch overwrites the same column buffers, so a row is printed before the next is read. */
    while ((rc = fetch(status, &stmt, SQL_DIALECT_V6, out)) == 0) {
        for (int i = 0; i < out->sqld; ++i) {
            if (i)
                fputc('|', stdout);
            print_value(&out->sqlvar[i]);
        }
        fputc('\n', stdout);
    }
    /* 100 is the code for no more rows; other nonzero results are errors. */
    if (rc != 100)
        return failed("fetch", status);
    if (release(status, &stmt, DSQL_drop))
        return failed("free statement", status);
    if (commit(status, &tr))
        return failed("commit", status);
    if (detach(status, &db))
        return failed("detach", status);
    for (int i = 0; i < out->sqld; ++i) {
        free(out->sqlvar[i].sqldata);
        free(out->sqlvar[i].sqlind);
    }
    free(out);
    /* Unloaded last, since the resolved pointers are invalid from here on. */
    FreeLibrary(client);
    return 0;
}

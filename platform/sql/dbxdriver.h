/* The boundary between the connection layer and a database driver library.
 * Plain C so that a driver built with any compiler or runtime can serve; no
 * exception ever crosses it: every call returns a status, and a failing call
 * hands its message (UTF-8) to the caller's error sink before returning. */
#ifndef DBXDRIVER_H
#define DBXDRIVER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 2: the cancel entry; 3: the quiet entry; 4: the begin entry */
#define DBX_ABI_VERSION 4u

enum DbxStatus {
    DBX_OK = 0,
    DBX_ERROR = 1,           /* the request failed; the connection is still usable */
    DBX_CONNECTION_LOST = 2, /* the server went away; the connection must be dropped */
    DBX_LOAD_FAILED = 3      /* the client library could not be loaded (entry function only) */
};

enum DbxColumnType {
    DBX_TEXT = 0,    /* bytes in the column's character set, see charSet */
    DBX_INTEGER = 1, /* decimal text of a whole number */
    DBX_DECIMAL = 2, /* exact decimal text of a scaled or 128-bit number, e.g. "-12.50"; of a
                        decimal float with its exponent, "Infinity" or "NaN", e.g. "1.5E+300" */
    DBX_FLOAT = 3    /* shortest text that reads back to the same double */
};

/* Where a failing call leaves its message. */
typedef struct DbxErrorSink {
    void *context;
    void (*report)(void *context, const char *utf8Message, size_t length);
} DbxErrorSink;

typedef struct DbxParam {
    const char *key;   /* UTF-8 */
    const char *value; /* UTF-8 */
} DbxParam;

/* One bound parameter: bytes already in the connection's character set, or
 * SQL NULL when data is null. */
typedef struct DbxValue {
    const char *data;
    size_t length;
} DbxValue;

/* How cancel interrupts a connection's running request. */
enum DbxCancelKind {
    DBX_CANCEL_REQUEST = 0, /* the request fails as cancelled; the connection stays */
    DBX_CANCEL_ABORT = 1    /* the connection is cut; the request fails as connection lost */
};

typedef struct DbxColumn {
    const char *name;    /* UTF-8 */
    int type;            /* DbxColumnType */
    int size;            /* characters for text, 0 otherwise */
    int fixedLength;     /* 1 for CHAR(n): the bytes are blank-padded past size characters */
    const char *charSet; /* character set of the text bytes, e.g. "UTF8", "NONE" */
} DbxColumn;

typedef struct DbxDriver DbxDriver;
typedef struct DbxConnection DbxConnection;
typedef struct DbxResult DbxResult;

typedef struct DbxDriverApi {
    unsigned abiVersion;
    void (*releaseDriver)(DbxDriver *driver);

    /* Connects with the connection parameters (key=value pairs). */
    int (*connect)(DbxDriver *driver, const DbxParam *params, size_t count,
                   DbxConnection **connection, DbxErrorSink *error);
    void (*disconnect)(DbxConnection *connection);
    /* Name of the character set the server sends text in and expects it in
     * ("NONE" when none was asked for). */
    const char *(*connectionCharSet)(const DbxConnection *connection);

    /* Runs one statement with bound parameters and fetches every row. */
    int (*execute)(DbxConnection *connection, const char *sqlUtf8, const DbxValue *params,
                   size_t paramCount, DbxResult **result, DbxErrorSink *error);

    size_t (*columnCount)(const DbxResult *result);
    const DbxColumn *(*column)(const DbxResult *result, size_t index);
    size_t (*rowCount)(const DbxResult *result);
    /* Null pointer for SQL NULL. */
    const char *(*value)(const DbxResult *result, size_t row, size_t column, size_t *length);
    void (*releaseResult)(DbxResult *result);

    /* Interrupts the request running on the connection in another thread;
     * the only entry that may be called while another is running on the
     * same connection. DBX_ERROR when the client cannot do it. */
    int (*cancel)(DbxConnection *connection, int kind);

    /* A run's end: the connection ends what it kept open on the server for
     * the run's statements (a transaction), so that nothing of it holds the
     * server back while the program only shows what it read. Statements
     * after it each read on their own again, until the next begin.
     * DBX_CONNECTION_LOST when the server went away (the next statement
     * says so too). */
    int (*quiet)(DbxConnection *connection);

    /* A run's start: the statements from here to quiet read the database as
     * it was when the first of them started, and share what the connection
     * keeps open for that; nothing goes to the server until that first
     * statement. A run still open is ended first. */
    int (*begin)(DbxConnection *connection);
} DbxDriverApi;

/* Every driver library of this interface also exports DBX_IDENTITY_FUNC.
 * The caller looks it up and checks its answer before it calls any entry
 * function, so that a library of another kind that happens to carry the
 * configured name (or the entry's name) is never called. */
#define DBX_IDENTITY_FUNC "dbxDriverIdentity"
#define DBX_IDENTITY_MAGIC "dbx-driver"

typedef struct DbxIdentity {
    char magic[16];      /* DBX_IDENTITY_MAGIC, NUL-terminated */
    unsigned abiVersion; /* DBX_ABI_VERSION the library was built with */
} DbxIdentity;

typedef const DbxIdentity *(*DbxIdentityFunc)(void);

/* The entry function a driver library exports (its name comes from the
 * driver definitions). On DBX_LOAD_FAILED the caller reports the client
 * library's name; any detail is in the sink. */
typedef int (*DbxGetDriverFunc)(unsigned abiVersion, const char *vendorLib,
                                const char *errorResourceFile, const DbxDriverApi **api,
                                DbxDriver **driver, DbxErrorSink *error);

#ifdef __cplusplus
}
#endif

#endif

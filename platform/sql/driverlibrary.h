#pragma once
// A driver library loaded and its driver made: the session a connection
// keeps while it is open.
#include "platform/sql/dbxdriver.h"
#include "platform/core/hostguard.h"
#include "platform/core/syslib.h"

#include <QString>

#include <memory>

// One open connection: the driver library, its driver and its connection,
// released in the reverse order (the library, a member, goes last).
struct DbxSession {
    DbxSession() = default;
    DbxSession(const DbxSession &) = delete;
    DbxSession &operator=(const DbxSession &) = delete;
    ~DbxSession()
    {
        const hostguard::ClientCall call;
        if (connection)
            api->disconnect(connection);
        if (driver)
            api->releaseDriver(driver);
    }

    syslib::Library library;
    const DbxDriverApi *api = nullptr;
    DbxDriver *driver = nullptr;
    DbxConnection *connection = nullptr;
    QString charSet;
};

namespace driverlibrary {

// The driver's messages, caught from its error sink.
class ErrorText {
public:
    DbxErrorSink sink{this, &ErrorText::report};
    QString text;

private:
    static void report(void *context, const char *utf8, size_t length)
    {
        auto *self = static_cast<ErrorText *>(context);
        self->text = QString::fromUtf8(utf8, qsizetype(length));
    }
};

// Loads the library (found by the one library search), checks it is ours,
// and makes its driver over the client library `vendor`; raises the reason
// otherwise. The session has no connection yet.
std::unique_ptr<DbxSession> load(const QString &library, const QString &vendor, const QString &entry,
                                 const QString &errorResourceFile);

} // namespace driverlibrary

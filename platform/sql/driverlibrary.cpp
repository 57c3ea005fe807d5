/*
 * Opens a database driver library and returns a session holding the library, its function table
 * and its driver object. The order matters: the identity export is checked before the configured
 * entry function is looked up and called. Each failing step raises its own message, so a caller
 * gets a complete session or none.
 */
#include "platform/sql/driverlibrary.h"

#include "platform/core/librarysearch.h"
#include "platform/core/qsyslib.h"
#include "platform/sql/sqlsupport.h"

#include <QFile>

using sqlsupport::raise;

namespace driverlibrary {

namespace {

// Ours, of this interface version: anything else is not called at all.
bool isCompatibleDriver(void *library)
{
    auto identify = reinterpret_cast<DbxIdentityFunc>(syslib::symbol(library, DBX_IDENTITY_FUNC));
    if (!identify)
        return false;
    const DbxIdentity *identity = identify();
    // The comparison stops at the end of the 16-byte field, even if the library left it without a
    // terminator.
    return identity && qstrncmp(identity->magic, DBX_IDENTITY_MAGIC, sizeof identity->magic) == 0
        && identity->abiVersion == DBX_ABI_VERSION;
}

} // namespace

std::unique_ptr<DbxSession> load(const QString &library, const QString &vendor, const QString &entry,
                                 const QString &errorResourceFile)
{
    auto session = std::make_unique<DbxSession>();
    std::string reason;
    session->library.reset(syslib::openBesideThisLibrary(syslib::fromQString(library), false, &reason));
    // The designed line, then the system's reason.
    if (!session->library.get())
        raise(QStringLiteral("Unable to Load %1").arg(library)
              + (reason.empty() ? QString() : u'\n' + QString::fromStdString(reason)));
    if (!isCompatibleDriver(session->library.get()))
        raise(QStringLiteral("Unable to Load %1\n%1 不是相容的資料庫驅動程式").arg(library));
    // An empty entry name is not looked up; it ends in the same message as a name the library does
    // not export.
    auto getDriver = entry.isEmpty()
        ? nullptr
        : reinterpret_cast<DbxGetDriverFunc>(syslib::symbol(session->library.get(), entry.toUtf8().constData()));
    if (!getDriver)
        raise(QStringLiteral("Unable to Find Procedure %1").arg(entry));

    ErrorText error;
    // The seam's spelling of a file name: the driver opens it through the seam.
    const QByteArray vendorBytes = QByteArray::fromStdString(syslib::fromQString(vendor));
    // Both arrays are locals, so the pointers passed to the driver are valid only until this
    // function returns.
    const QByteArray resourceBytes = QFile::encodeName(errorResourceFile);
    const int got = getDriver(DBX_ABI_VERSION, vendorBytes.constData(), resourceBytes.constData(), &session->api,
                              &session->driver, &error.sink);
    // DBX_OK alone is not enough: a missing table or driver object counts as failure too.
    if (got != DBX_OK || !session->api || !session->driver) {
        session->driver = nullptr;
        // DBX_ERROR with the text "x" raises just "x"; a load failure, or any failure without
        // text, names the vendor library first.
        if (got == DBX_LOAD_FAILED || error.text.isEmpty()) {
            QString message = QStringLiteral("Unable to Load %1").arg(vendor);
            if (!error.text.isEmpty())
                message += u'\n' + error.text;
            raise(message);
        }
        raise(error.text);
    }
    return session;
}

} // namespace driverlibrary

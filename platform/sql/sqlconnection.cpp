// A connection: its settings read, the driver loaded and connected, and one
// request run and its rows turned into a result set.
#include "platform/sql/sqlconnection.h"

#include "platform/sql/charsets.h"
#include "platform/sql/connectionfiles.h"
#include "platform/sql/driverlibrary.h"
#include "platform/core/numtext.h"
#include "platform/sql/requestthread.h"
#include "platform/sql/sqlsupport.h"

#include <vector>

using sqlsupport::keyOf;
using sqlsupport::raise;
using sqlsupport::wipePasswords;

TSQLConnection::TSQLConnection(QObject *owner)
    : QObject(owner), m_connectionsFile(connectionfiles::connectionsFile())
{
}

TSQLConnection::~TSQLConnection()
{
    close();
    wipePasswords(params);
}

QString TSQLConnection::driversFile() { return connectionfiles::driversFile(); }

QString TSQLConnection::paramValue(const QString &key) const
{
    for (const QString &line : params)
        if (keyOf(line).compare(key, Qt::CaseInsensitive) == 0)
            return line.section(u'=', 1);
    return QString();
}

void TSQLConnection::open()
{
    if (!m_session)
        connectSession();
}

void TSQLConnection::close() { setSession(nullptr); }

void TSQLConnection::setSession(std::unique_ptr<DbxSession> session)
{
    std::unique_ptr<DbxSession> old;
    {
        std::lock_guard lock(m_sessionMutex);
        old = std::move(m_session);
        m_session = std::move(session);
    }
}

void TSQLConnection::connectSession()
{
    QString library = libraryName.trimmed();
    QString vendor = vendorLib.trimmed();
    QString entry = getDriverFunc.trimmed();

    // Loaded parameters are read again at the next connect, so the password
    // need not outlive this attempt, whatever its end.
    struct WipePassword {
        TSQLConnection *c;
        ~WipePassword()
        {
            if (c->loadParamsOnConnect)
                wipePasswords(c->params);
        }
    } wipeOnExit{this};
    if (loadParamsOnConnect) {
        TIniFile connections = connectionfiles::read(m_connectionsFile);
        wipePasswords(params);
        params.clear();
        for (const auto &[key, value] : connections.section(connectionName))
            params.append(key + u'=' + value);
        connections.wipe();
        driverName = paramValue(QStringLiteral("DriverName"));
    }
    if (driverName.trimmed().isEmpty())
        raise(QStringLiteral("Missing DriverName property"));
    if (loadParamsOnConnect) {
        const TIniFile drivers = connectionfiles::read(driversFile());
        const QString section = driverName.trimmed();
        library = drivers.value(section, QStringLiteral("LibraryName")).value_or(QString()).trimmed();
        vendor = drivers.value(section, QStringLiteral("VendorLib")).value_or(QString()).trimmed();
        entry = drivers.value(section, QStringLiteral("GetDriverFunc")).value_or(QString()).trimmed();
        libraryName = library;
        vendorLib = vendor;
        getDriverFunc = entry;
    }
    if (library.isEmpty() || vendor.isEmpty())
        raise(QStringLiteral("DLL/Shared Library Name not Set"));
    bool hasDatabase = false;
    for (const QString &line : std::as_const(params))
        hasDatabase = hasDatabase
            || (keyOf(line).compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0
                && !line.section(u'=', 1).trimmed().isEmpty());
    if (!hasDatabase)
        raise(QStringLiteral("Missing Database property"));

    std::unique_ptr<DbxSession> session = driverlibrary::load(
        library, vendor, entry, paramValue(QStringLiteral("ErrorResourceFile")).trimmed());
    driverlibrary::ErrorText error;

    // No login dialog: the user name and password come from the parameters.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(params.size()) * 2);
    std::vector<DbxParam> list;
    struct WipeStorage {
        std::vector<QByteArray> &bytes;
        ~WipeStorage()
        {
            for (QByteArray &b : bytes)
                secret::wipe(b);
        }
    } wipeStorage{storage};
    for (const QString &line : std::as_const(params)) {
        storage.push_back(keyOf(line).toUtf8());
        const char *key = storage.back().constData();
        QString value = line.section(u'=', 1);
        storage.push_back(value.toUtf8());
        secret::wipe(value);
        list.push_back(DbxParam{key, storage.back().constData()});
    }
    const int rc = session->api->connect(session->driver.handle, list.data(), list.size(),
                                         &session->connection.handle, &error.sink);
    if (rc != DBX_OK || !session->connection.handle) {
        session->connection.handle = nullptr;
        raise(error.text.isEmpty() ? QStringLiteral("無法連線到資料庫") : error.text);
    }
    session->charSet = QString::fromUtf8(session->api->connectionCharSet(session->connection.handle));
    setSession(std::move(session));
}

TResultSet TSQLConnection::executeHere(const QString &commandText, const QVariantList &values)
{
    open();
    if (m_cancelled.load())
        raise(cancelledMessage());
    DbxSession &s = *m_session;

    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(values.size()));
    std::vector<DbxValue> bound;
    for (const QVariant &v : values) {
        if (!v.isValid()) { // an empty text is a value, only no value is NULL
            bound.push_back(DbxValue{nullptr, 0});
            continue;
        }
        bytes.push_back(charsets::encodeText(v.toString(), s.charSet));
        bound.push_back(DbxValue{bytes.back().constData(), size_t(bytes.back().size())});
    }

    driverlibrary::ErrorText error;
    DbxResult *raw = nullptr;
    const QByteArray sql = charsets::encodeText(commandText, s.charSet);
    const int rc = s.api->execute(s.connection.handle, sql.constData(), bound.data(), bound.size(), &raw, &error.sink);
    struct ResultHolder {
        const DbxDriverApi *api;
        DbxResult *result;
        ~ResultHolder()
        {
            if (result)
                api->releaseResult(result);
        }
    } holder{s.api, raw};
    if (rc != DBX_OK || !raw) {
        const QString message = error.text.isEmpty() ? QStringLiteral("查詢失敗") : error.text;
        // A connection whose server went away is dropped, so that the next
        // query connects afresh.
        if (rc == DBX_CONNECTION_LOST || !keepConnection)
            close();
        raise(message);
    }

    TResultSet result;
    const size_t columns = s.api->columnCount(raw);
    std::vector<QString> charSets;
    std::vector<int> types;
    std::vector<int> fixedChars;
    for (size_t c = 0; c < columns; ++c) {
        const DbxColumn *col = s.api->column(raw, c);
        TFieldDef def;
        def.name = charsets::decodeText(QByteArray(col->name), s.charSet);
        switch (col->type) {
        case DBX_INTEGER: def.type = TFieldType::Integer; break;
        case DBX_DECIMAL: def.type = TFieldType::Decimal; break;
        case DBX_FLOAT: def.type = TFieldType::Float; break;
        default: def.type = TFieldType::String; def.size = col->size; break;
        }
        result.columns.append(def);
        charSets.push_back(QString::fromUtf8(col->charSet));
        types.push_back(col->type);
        fixedChars.push_back(col->type == DBX_TEXT && col->fixedLength ? col->size : 0);
    }
    const size_t rows = s.api->rowCount(raw);
    result.rows.reserve(rows);
    for (size_t r = 0; r < rows; ++r) {
        QList<QVariant> row;
        row.reserve(qsizetype(columns));
        for (size_t c = 0; c < columns; ++c) {
            size_t length = 0;
            const char *data = s.api->value(raw, r, c, &length);
            if (!data) {
                row.append(QVariant());
                continue;
            }
            const QByteArray cell(data, qsizetype(length));
            switch (types[c]) {
            case DBX_INTEGER: row.append(QVariant(cell.toLongLong())); break;
            case DBX_DECIMAL: row.append(QVariant(QString::fromLatin1(cell))); break;
            case DBX_FLOAT: row.append(QVariant(numtext::parseOrZero(QString::fromLatin1(cell)))); break;
            default: {
                QString text = charsets::decodeText(cell, charSets[c]);
                // A CHAR(n) in a multi-byte set comes padded to its byte size.
                if (fixedChars[c] > 0)
                    while (text.size() > fixedChars[c] && text.endsWith(u' '))
                        text.chop(1);
                row.append(QVariant(text));
                break;
            }
            }
        }
        result.rows.push_back(std::move(row));
    }
    if (!keepConnection)
        close();
    return result;
}

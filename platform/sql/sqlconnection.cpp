#include "sqlconnection.h"

#include "dbxdriver.h"
#include "inifile.h"
#include "numtext.h"
#include "secret.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace {

const char *const kConnectionsKey = "Connection Registry File";
const char *const kDriversKey = "Driver Registry File";

#ifndef Q_OS_WIN
// The folder of a scope's settings files, asked of Qt with a name that has
// no file, so that nothing real is read yet.
QString settingsFolder(QSettings::Scope scope)
{
    const QString probe =
        QSettings(QSettings::NativeFormat, scope, QStringLiteral("~no-such-org"), QStringLiteral("~none")).fileName();
    return QFileInfo(QFileInfo(probe).absolutePath()).absolutePath();
}
#endif

QString configuredRegistryFile(const char *key)
{
    // Read only: the per-user key of the database tools.
#ifdef Q_OS_WIN
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Borland"),
                       QStringLiteral("DBExpress"));
    return settings.value(QLatin1String(key)).toString();
#else
    // The files the native format reads, in its order, but each only when it
    // is a plain file: reading a FIFO or a device would block before any
    // window shows.
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        const QString folder = settingsFolder(scope);
        for (const QString &name : {QStringLiteral("/Borland/DBExpress.conf"), QStringLiteral("/Borland.conf")}) {
            const QString path = folder + name;
            if (!TIniFile::isRegularFile(path))
                continue;
            // The first file that has the key decides, even with an empty value.
            const QSettings settings(path, QSettings::IniFormat);
            if (settings.contains(QLatin1String(key)))
                return settings.value(QLatin1String(key)).toString();
        }
    }
    return QString();
#endif
}

QString registryFile(const char *key, const char *defaultName)
{
    const QString configured = configuredRegistryFile(key);
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(defaultName));
}

[[noreturn]] void raise(const QString &message) { throw EDatabaseError(message); }

TIniFile readDefinitions(const QString &path)
{
    // Only a plain file counts; a FIFO or a device is as good as missing.
    std::optional<TIniFile> ini = TIniFile::isRegularFile(path) ? TIniFile::load(path) : std::nullopt;
    if (!ini && !TIniFile::isRegularFile(path))
        raise(QStringLiteral("Driver/Connection Registry File '%1' not found").arg(path));
    if (!ini)
        raise(QStringLiteral("無法讀取設定檔「%1」").arg(path));
    return *ini;
}

QString folderOfThisLibrary()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&folderOfThisLibrary), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// A bare name: the plug-in's own folder, then the system's library search.
// A relative path is taken from the plug-in's folder, never from the working
// directory. An absolute path as given.
void *openDriverLibrary(const QString &name)
{
    const int flags = RTLD_NOW | RTLD_LOCAL;
    if (name.isEmpty())
        return nullptr;
    if (QDir::isAbsolutePath(name))
        return dlopen(QFile::encodeName(name).constData(), flags);
    const QString folder = folderOfThisLibrary();
    const QString beside = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    if (name.contains(u'/'))
        return beside.isEmpty() ? nullptr : dlopen(QFile::encodeName(beside).constData(), flags);
    if (!beside.isEmpty() && QFileInfo(beside).isFile())
        if (void *h = dlopen(QFile::encodeName(beside).constData(), flags))
            return h;
    return dlopen(QFile::encodeName(name).constData(), flags);
}

// Ours, of this interface version: anything else is not called at all.
bool isCompatibleDriver(void *library)
{
    auto identify = reinterpret_cast<DbxIdentityFunc>(dlsym(library, DBX_IDENTITY_FUNC));
    if (!identify)
        return false;
    const DbxIdentity *identity = identify();
    return identity && qstrncmp(identity->magic, DBX_IDENTITY_MAGIC, sizeof identity->magic) == 0
        && identity->abiVersion == DBX_ABI_VERSION;
}

// Firebird character set names to the names Qt's converters know.
QByteArray codecName(const QString &charSet)
{
    static const QHash<QString, QByteArray> names = {
        {QStringLiteral("BIG_5"), "Big5"},          {QStringLiteral("GB_2312"), "GB2312"},
        {QStringLiteral("GBK"), "GBK"},             {QStringLiteral("GB18030"), "GB18030"},
        {QStringLiteral("SJIS_0208"), "Shift_JIS"}, {QStringLiteral("EUCJ_0208"), "EUC-JP"},
        {QStringLiteral("KSC_5601"), "EUC-KR"},     {QStringLiteral("KOI8R"), "KOI8-R"},
        {QStringLiteral("KOI8U"), "KOI8-U"},        {QStringLiteral("DOS437"), "IBM437"},
    };
    if (auto it = names.find(charSet); it != names.end())
        return *it;
    if (charSet.startsWith(QLatin1String("WIN")))
        return "windows-" + charSet.mid(3).toLatin1();
    if (charSet.startsWith(QLatin1String("ISO8859_")))
        return "ISO-8859-" + charSet.mid(8).toLatin1();
    return QByteArray();
}

bool unicodeOrUntyped(const QString &charSet)
{
    return charSet == QLatin1String("UTF8") || charSet == QLatin1String("UNICODE_FSS")
        || charSet == QLatin1String("NONE") || charSet == QLatin1String("ASCII")
        || charSet == QLatin1String("OCTETS") || charSet.isEmpty();
}

QString decodeText(const QByteArray &bytes, const QString &charSet)
{
    if (charSet == QLatin1String("ISO8859_1"))
        return QString::fromLatin1(bytes);
    if (!unicodeOrUntyped(charSet)) {
        QStringDecoder decoder(codecName(charSet).constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Untyped bytes: UTF-8 when they are, otherwise one byte a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray encodeText(const QString &text, const QString &charSet)
{
    if (unicodeOrUntyped(charSet))
        return text.toUtf8();
    QStringEncoder encoder(codecName(charSet).constData());
    if (!encoder.isValid())
        raise(QStringLiteral("不支援連線字元集 %1").arg(charSet));
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        raise(QStringLiteral("參數「%1」含有字元集 %2 沒有的字元").arg(text, charSet));
    return bytes;
}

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

QString keyOf(const QString &line) { return line.section(u'=', 0, 0).trimmed(); }

// Overwrites the value of every Password line and leaves the key alone.
void wipePasswords(QStringList &params)
{
    for (QString &line : params)
        if (keyOf(line).compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0) {
            QString key = line.section(u'=', 0, 0);
            secret::wipe(line);
            line = key + u'=';
        }
}

} // namespace

// ---- TSQLConnection --------------------------------------------------------

// One open connection: the driver library, its driver and its connection,
// released in the reverse order.
struct TSQLConnection::Session {
    struct Library {
        void *handle = nullptr;
        ~Library()
        {
            if (handle)
                dlclose(handle);
        }
    } library;
    const DbxDriverApi *api = nullptr;
    struct Driver {
        const DbxDriverApi *api = nullptr;
        DbxDriver *handle = nullptr;
        ~Driver()
        {
            if (handle)
                api->releaseDriver(handle);
        }
    } driver;
    struct Connection {
        const DbxDriverApi *api = nullptr;
        DbxConnection *handle = nullptr;
        ~Connection()
        {
            if (handle)
                api->disconnect(handle);
        }
    } connection;
    QString charSet;
};

// Spins while `busy` holds, for at most `limit`.
template <class Busy>
void spinWhile(Busy busy, std::chrono::microseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

// The thread a connection's requests run on, kept for the next: a thread
// started per request costs more than a small query.
class TSQLConnection::RequestThread {
public:
    RequestThread() : m_thread([this] { serve(); }) {}
    RequestThread(const RequestThread &) = delete;
    RequestThread &operator=(const RequestThread &) = delete;
    ~RequestThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Runs the job on the thread; returns at once.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_job = std::move(job);
            m_posted = true;
        }
        m_wake.notify_one();
    }

private:
    void serve()
    {
        for (;;) {
            std::function<void()> job;
            // The next month's request follows within microseconds; waking
            // a sleeping thread can take longer than a small query.
            spinWhile([this] { return !m_posted.load(); }, std::chrono::microseconds(500));
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    return;
                job = std::move(m_job);
                m_job = nullptr;
                m_posted = false;
            }
            job();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    std::atomic<bool> m_posted{false};
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest exists
};

TSQLConnection::TSQLConnection(QObject *owner)
    : QObject(owner), m_connectionsFile(registryFile(kConnectionsKey, "dbxconnections.ini"))
{
}

TSQLConnection::~TSQLConnection()
{
    close();
    wipePasswords(params);
}

QString TSQLConnection::driversFile() { return registryFile(kDriversKey, "dbxdrivers.ini"); }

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

void TSQLConnection::setSession(std::unique_ptr<Session> session)
{
    std::unique_ptr<Session> old;
    {
        std::lock_guard lock(m_sessionMutex);
        old = std::move(m_session);
        m_session = std::move(session);
    }
}

QString TSQLConnection::cancelledMessage() { return QStringLiteral("查詢已取消"); }

void TSQLConnection::cancelRequest(int kind)
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session && m_session->connection.handle && m_session->api->cancel)
        m_session->api->cancel(m_session->connection.handle, kind);
}

void TSQLConnection::cancel()
{
    if (!m_running.load() || m_cancelled.exchange(true))
        return;
    cancelRequest(DBX_CANCEL_REQUEST);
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
        TIniFile connections = readDefinitions(m_connectionsFile);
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
        const TIniFile drivers = readDefinitions(driversFile());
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

    auto session = std::make_unique<Session>();
    session->library.handle = openDriverLibrary(library);
    if (!session->library.handle)
        raise(QStringLiteral("Unable to Load %1").arg(library));
    if (!isCompatibleDriver(session->library.handle))
        raise(QStringLiteral("Unable to Load %1\n%1 不是相容的資料庫驅動程式").arg(library));
    auto getDriver = entry.isEmpty()
        ? nullptr
        : reinterpret_cast<DbxGetDriverFunc>(dlsym(session->library.handle, entry.toUtf8().constData()));
    if (!getDriver)
        raise(QStringLiteral("Unable to Find Procedure %1").arg(entry));

    ErrorText error;
    const QByteArray vendorBytes = QFile::encodeName(vendor);
    const QByteArray resourceBytes = QFile::encodeName(paramValue(QStringLiteral("ErrorResourceFile")).trimmed());
    const int got = getDriver(DBX_ABI_VERSION, vendorBytes.constData(), resourceBytes.constData(), &session->api,
                              &session->driver.handle, &error.sink);
    if (got != DBX_OK || !session->api || !session->driver.handle) {
        session->driver.handle = nullptr;
        if (got == DBX_LOAD_FAILED || error.text.isEmpty()) {
            QString message = QStringLiteral("Unable to Load %1").arg(vendor);
            if (!error.text.isEmpty())
                message += u'\n' + error.text;
            raise(message);
        }
        raise(error.text);
    }
    session->driver.api = session->api;
    session->connection.api = session->api;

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

TResultSet TSQLConnection::execute(const QString &commandText, const QVariantList &values)
{
    QCoreApplication *app = QCoreApplication::instance();
    // One request at a time: an event handled while one waits gets no second.
    if (m_running.load())
        raise(QStringLiteral("資料庫連線正在執行另一個查詢"));
    if (!app || QThread::currentThread() != app->thread())
        return executeHere(commandText, values);

    m_cancelled = false;
    m_running = true;
    struct Running {
        std::atomic<bool> &flag;
        ~Running() { flag = false; }
    } running{m_running};

    // Shared with the job: the thread lets go of it after this call returns.
    struct Request {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::atomic<bool> finished{false}; // done, readable without the lock
        QEventLoop *loop = nullptr;
        TResultSet result;
        std::exception_ptr failure;
    };
    auto request = std::make_shared<Request>();
    QEventLoop loop;
    request->loop = &loop;
    if (!m_requestThread)
        m_requestThread = std::make_unique<RequestThread>();
    m_requestThread->post([this, request, commandText, values] {
        TResultSet result;
        std::exception_ptr failure;
        try {
            result = executeHere(commandText, values);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(request->mutex);
        request->result = std::move(result);
        request->failure = failure;
        request->done = true;
        request->finished = true;
        request->doneChanged.notify_one();
        // Under the lock: the caller's loop exists until it has seen done.
        if (request->loop)
            QMetaObject::invokeMethod(request->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A quick request is simply waited for, no longer than a person notices:
    // handling events between the months of a run would only repaint the
    // grid and the chart twelve times. A longer one waits in an event loop.
    spinWhile([&] { return !request->finished.load(); }, std::chrono::microseconds(1000));
    bool quick;
    {
        std::unique_lock lock(request->mutex);
        quick = request->doneChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return request->done; });
    }
    if (!quick) {
        // A cancelled request that is still running after a second is cut
        // off: a server that is stopped does not even take the interruption.
        QElapsedTimer sinceCancel;
        QTimer watch;
        watch.setInterval(100);
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (!m_cancelled.load())
                return;
            if (!sinceCancel.isValid())
                sinceCancel.start();
            else if (sinceCancel.elapsed() >= 1000) {
                cancelRequest(DBX_CANCEL_ABORT);
                sinceCancel.invalidate();
                watch.stop();
            }
        });
        watch.start();
        for (;;) {
            {
                std::lock_guard lock(request->mutex);
                if (request->done)
                    break;
            }
            loop.exec();
        }
    }
    std::lock_guard lock(request->mutex);
    request->loop = nullptr;
    if (m_cancelled.load())
        raise(cancelledMessage());
    if (request->failure)
        std::rethrow_exception(request->failure);
    return std::move(request->result);
}

TResultSet TSQLConnection::executeHere(const QString &commandText, const QVariantList &values)
{
    open();
    if (m_cancelled.load())
        raise(cancelledMessage());
    Session &s = *m_session;

    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(values.size()));
    std::vector<DbxValue> bound;
    for (const QVariant &v : values) {
        if (!v.isValid()) { // an empty text is a value, only no value is NULL
            bound.push_back(DbxValue{nullptr, 0});
            continue;
        }
        bytes.push_back(encodeText(v.toString(), s.charSet));
        bound.push_back(DbxValue{bytes.back().constData(), size_t(bytes.back().size())});
    }

    ErrorText error;
    DbxResult *raw = nullptr;
    const QByteArray sql = encodeText(commandText, s.charSet);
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
        def.name = decodeText(QByteArray(col->name), s.charSet);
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
                QString text = decodeText(cell, charSets[c]);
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

// ---- module references -----------------------------------------------------

namespace {
QList<QPointer<QObject>> &modules()
{
    static QList<QPointer<QObject>> list;
    return list;
}
} // namespace

void sqlmodules::registerModule(QObject *module)
{
    unregisterModule(module);
    modules().append(module);
}

void sqlmodules::unregisterModule(QObject *module)
{
    modules().removeIf([module](const QPointer<QObject> &m) { return m.isNull() || m.data() == module; });
}

QObject *sqlmodules::findModule(const QString &name)
{
    // The newest module of that name serves.
    const auto &list = modules();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (!it->isNull() && (*it)->objectName() == name)
            return it->data();
    return nullptr;
}

// ---- TSQLDataSet -----------------------------------------------------------

TSQLDataSet::TSQLDataSet(QObject *owner) : QObject(owner) {}

void TSQLDataSet::setSQLConnection(TSQLConnection *connection)
{
    m_connection = connection;
    m_reference.clear();
}

void TSQLDataSet::setConnectionReference(const QString &reference)
{
    m_connection = nullptr;
    m_reference = reference;
}

TSQLConnection *TSQLDataSet::sqlConnection() const
{
    if (m_reference.isEmpty())
        return m_connection.data();
    const QString moduleName = m_reference.section(u'.', 0, 0);
    const QString componentName = m_reference.section(u'.', 1);
    QObject *module = sqlmodules::findModule(moduleName);
    return module ? module->findChild<TSQLConnection *>(componentName, Qt::FindDirectChildrenOnly) : nullptr;
}

TResultSet TSQLDataSet::execute(const QString &commandText, const QVariantList &params)
{
    TSQLConnection *connection = sqlConnection();
    if (!connection) {
        if (m_reference.isEmpty())
            raise(QStringLiteral("%1：沒有指定資料庫連線").arg(objectName()));
        raise(QStringLiteral("%1：資料庫連線「%2」尚未建立").arg(objectName(), m_reference));
    }
    return connection->execute(commandText, params);
}

TSQLQuery::TSQLQuery(QObject *owner) : TSQLDataSet(owner) { setMaxBlobSize(-1); }

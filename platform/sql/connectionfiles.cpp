#include "platform/sql/connectionfiles.h"

#include "platform/sql/sqlsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

using sqlsupport::raise;

namespace connectionfiles {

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
    // Joined with the system's separator, a backslash on Windows.
    return QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(defaultName)));
}

} // namespace

TIniFile read(const QString &path)
{
    // Only a plain file counts; a FIFO or a device is as good as missing.
    std::optional<TIniFile> ini = TIniFile::isRegularFile(path) ? TIniFile::load(path) : std::nullopt;
    if (!ini && !TIniFile::isRegularFile(path))
        raise(QStringLiteral("Driver/Connection Registry File '%1' not found").arg(path));
    if (!ini)
        raise(QStringLiteral("無法讀取設定檔「%1」").arg(path));
    return *ini;
}

QString connectionsFile() { return registryFile(kConnectionsKey, "dbxconnections.ini"); }

QString driversFile() { return registryFile(kDriversKey, "dbxdrivers.ini"); }

} // namespace connectionfiles

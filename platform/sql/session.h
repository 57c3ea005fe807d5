#pragma once
// Connecting and running one request on an open session: plain functions of
// what they are given, so that the request thread works on its own copy and
// touches nothing of the connection object.
#include "platform/dataset/clientdataset.h"
#include "platform/sql/driverlibrary.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace session {

// What a connect reads and, with loadParamsOnConnect, replaces: a copy of the
// connection's settings made on its owner's thread.
struct Settings {
    QString connectionName;
    QString connectionsFile;
    QString driverName;
    QString libraryName;
    QString vendorLib;
    QString getDriverFunc;
    bool loadParamsOnConnect = false;
    QStringList params; // key=value lines
};

// Loads the parameters (with loadParamsOnConnect) into `settings`, loads the
// driver and connects; raises the reason otherwise. However it ends, the
// loaded passwords are wiped from `settings` again.
std::unique_ptr<DbxSession> connect(Settings &settings);

// Runs one command with text parameters and reads every row. On failure it
// raises; `lost` then says whether the server went away, so that the session
// must be dropped.
TResultSet run(DbxSession &session, const QString &commandText, const QVariantList &values, bool &lost);

} // namespace session

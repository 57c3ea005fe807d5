#pragma once
// One attachment with the statement and the transaction kept on it, each
// released by its owner: both before the attachment.
#include "drivers/interbase/statement.h"

#include <memory>
#include <string>

struct DbxConnection {
    explicit DbxConnection(DbxDriver *driver) : driver(driver) {}
    DbxConnection(const DbxConnection &) = delete;
    DbxConnection &operator=(const DbxConnection &) = delete;
    ~DbxConnection()
    {
        prepared.reset(); // statements and transactions go before their attachment
        reading.reset();
        if (db) {
            ISC_STATUS_ARRAY status;
            driver->api.isc_detach_database(status, &db);
        }
    }

    DbxDriver *driver;
    isc_db_handle db = 0;
    std::string charSet = "NONE";
    unsigned short dialect = 3;
    bool waitOnLocks = true;
    std::unique_ptr<ib::PreparedStatement> prepared;
    // Between begin and quiet: the run's statements share one snapshot
    // transaction, started by the first of them and kept while they
    // succeed, until the run ends.
    bool inRun = false;
    std::unique_ptr<ib::Transaction> reading;

};

#pragma once
// One attachment and the statement kept on it, each released by its owner:
// the statement before the attachment it was prepared on.
#include "drivers/interbase/statement.h"

#include <memory>
#include <string>

struct DbxConnection {
    explicit DbxConnection(DbxDriver *driver) : driver(driver) {}
    DbxConnection(const DbxConnection &) = delete;
    DbxConnection &operator=(const DbxConnection &) = delete;
    ~DbxConnection()
    {
        prepared.reset(); // statements go before their attachment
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
};

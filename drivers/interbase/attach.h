#pragma once
// Attaching: the connection parameters read and checked, the database
// parameter block built, the attachment made.
#include "drivers/interbase/connection.h"

#include <string>

namespace ib {

// Without the blanks around it; empty for null.
std::string trimmed(const char *text);

int connectDb(DbxDriver *driver, const DbxParam *params, size_t count, DbxConnection **out, DbxErrorSink *error);
void disconnectDb(DbxConnection *connection);
const char *connectionCharSet(const DbxConnection *connection);

} // namespace ib

#pragma once
// The connection and driver definition files: where each is found, and
// reading one.
#include "platform/core/inifile.h"

#include <QString>

namespace connectionfiles {

// The connection definitions file as it would be chosen now.
QString connectionsFile();
// The driver definitions file as it would be chosen now.
QString driversFile();
// The file's definitions; raises when it is missing or unreadable.
TIniFile read(const QString &path);

} // namespace connectionfiles

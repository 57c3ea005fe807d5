#pragma once
// Column values as text: what the driver hands over for each fetched cell,
// and the character sets the client reports columns in.
#include "drivers/interbase/client.h"

#include <cstdint>
#include <string>

namespace ib {

// Firebird's name for a character set id; "NONE" for unknown ids.
const char *charSetName(int id);
// The most bytes one character takes in the set.
int bytesPerChar(const std::string &charSet);

// Exact decimal text of value * 10^scale.
std::string integerText(std::int64_t value, int scale);
// The shortest text that reads back to the same double.
std::string doubleText(double value);
// "hh:mm:ss.ffff".
std::string timeText(ISC_TIME t);

// The text of a fetched, non-null value of a supported type.
std::string cellText(const ClientApi &api, const XSQLVAR &v);

} // namespace ib

#pragma once
// Column values as text: what the driver hands over for each fetched cell,
// and the character sets the client reports columns in.
#include "drivers/interbase/client.h"

#include <cstdint>
#include <string>

// The types Firebird 4 brought, which the Firebird 3 headers lack.
#ifndef SQL_INT128
#define SQL_TIMESTAMP_TZ_EX 32748
#define SQL_TIME_TZ_EX 32750
#define SQL_INT128 32752
#define SQL_TIMESTAMP_TZ 32754
#define SQL_TIME_TZ 32756
#define SQL_DEC16 32760
#define SQL_DEC34 32762
#endif

namespace ib {

// The SQL name of a described type ("BLOB", "INT128"), or its code.
std::string typeName(int sqltype);

// How one output column is described to the caller and fetched: a type the
// driver cannot read as it comes (a 128-bit integer, a decimal float, a time
// with a zone) is asked for as exact text, which the server makes.
struct ColumnPlan {
    std::string name;
    int type = DBX_TEXT;
    int size = 0;
    int fixedLength = 0;
    std::string charSet;
    // The variable's type is changed to text of this many bytes; 0: as described.
    short textLength = 0;
};

// The plan for a described variable; false, with the message in `why`, when
// the driver cannot carry its type.
bool planColumn(const XSQLVAR &v, const std::string &connectionCharSet, ColumnPlan &plan, std::string &why);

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

/*
 * Works in two steps on the same XSQLVAR: planColumn decides from the description how a column is
 * carried, and cellText turns the fetched bytes into text. Both switch on the type with its low
 * bit masked off. The types that planColumn gives a textLength have no case of their own in
 * cellText, which can read them only when they arrive as CHAR or VARCHAR. The helpers in between
 * do the number, time and character set work, and nothing here keeps state between calls.
 */
#include "drivers/interbase/values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ib {

// Ids missing from the table fall back to NONE, which bytesPerChar counts as one byte per
// character, so a length in an unknown set stays a byte count.
const char *charSetName(int id)
{
    switch (id) {
    case 0: return "NONE";
    case 1: return "OCTETS";
    case 2: return "ASCII";
    case 3: return "UNICODE_FSS";
    case 4: return "UTF8";
    case 5: return "SJIS_0208";
    case 6: return "EUCJ_0208";
    case 10: return "DOS437";
    case 21: return "ISO8859_1";
    case 22: return "ISO8859_2";
    case 44: return "KSC_5601";
    case 51: return "WIN1250";
    case 52: return "WIN1251";
    case 53: return "WIN1252";
    case 54: return "WIN1253";
    case 55: return "WIN1254";
    case 56: return "BIG_5";
    case 57: return "GB_2312";
    case 58: return "WIN1255";
    case 59: return "WIN1256";
    case 60: return "WIN1257";
    case 63: return "KOI8R";
    case 64: return "KOI8U";
    case 65: return "WIN1258";
    case 67: return "GBK";
    case 69: return "GB18030";
    default: return "NONE";
    }
}

// planColumn divides by this, so it must never be 0: sets not listed here, NONE and OCTETS among
// them, give 1.
int bytesPerChar(const std::string &charSet)
{
    if (charSet == "UTF8")
        return 4;
    if (charSet == "UNICODE_FSS")
        return 3;
    if (charSet == "BIG_5" || charSet == "GB_2312" || charSet == "GBK" || charSet == "SJIS_0208"
        || charSet == "EUCJ_0208" || charSet == "KSC_5601")
        return 2;
    if (charSet == "GB18030")
        return 4;
    return 1;
}

// Moves the point within the digit string, so no precision is lost to floating point. A scale of 0
// or more appends zeros instead: 12 with scale 2 gives 1200.
std::string integerText(std::int64_t value, int scale)
{
    if (scale >= 0) {
        std::string text = std::to_string(value);
        // Zero stays a single 0 rather than growing to 000.
        if (value != 0)
            text.append(size_t(scale), '0');
        return text;
    }
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    std::string digits = std::to_string(magnitude);
    const size_t places = size_t(-scale);
    // Leaves at least one digit before the point: -5 with scale -2 goes from 5 to 005, then 0.05,
    // and the sign is put on last.
    if (digits.size() <= places)
        digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? '-' + digits : digits;
}

std::string doubleText(double value)
{
    char buf[64];
    // to_chars ignores the process locale, so the decimal separator is a point whatever the host
    // has set.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

namespace {

std::string padded(int v, size_t digits)
{
    std::string text = std::to_string(v);
    return text.size() < digits ? std::string(digits - text.size(), '0') + text : text;
}

} // namespace

std::string timeText(ISC_TIME t)
{
    // The value counts ten-thousandths of a second since midnight: 452967890 is 45296 seconds and
    // 7890 over, which gives 12:34:56.7890.
    const unsigned seconds = unsigned(t / ISC_TIME_SECONDS_PRECISION);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  unsigned(t % ISC_TIME_SECONDS_PRECISION));
    return buf;
}

std::string typeName(int sqltype)
{
    switch (sqltype & ~1) {
    case SQL_TEXT: return "CHAR";
    case SQL_VARYING: return "VARCHAR";
    case SQL_SHORT: return "SMALLINT";
    case SQL_LONG: return "INTEGER";
    case SQL_INT64: return "BIGINT";
    case SQL_INT128: return "INT128";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE: return "DOUBLE PRECISION";
    case SQL_D_FLOAT: return "D_FLOAT";
    case SQL_DEC16: return "DECFLOAT(16)";
    case SQL_DEC34: return "DECFLOAT(34)";
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TYPE_TIME: return "TIME";
    case SQL_TIME_TZ:
    case SQL_TIME_TZ_EX: return "TIME WITH TIME ZONE";
    case SQL_TIMESTAMP_TZ:
    case SQL_TIMESTAMP_TZ_EX: return "TIMESTAMP WITH TIME ZONE";
    case SQL_BLOB: return "BLOB";
    case SQL_ARRAY: return "ARRAY";
    case SQL_QUAD: return "QUAD";
    case SQL_BOOLEAN: return "BOOLEAN";
    case SQL_NULL: return "NULL";
    default: return "代碼 " + std::to_string(sqltype & ~1);
    }
}

bool planColumn(const XSQLVAR &v, const std::string &connectionCharSet, ColumnPlan &plan, std::string &why)
{
    plan = ColumnPlan();
    plan.name.assign(v.aliasname, size_t(std::clamp<short>(v.aliasname_length, 0, short(sizeof v.aliasname))));
    // The low bit of sqltype only says that the column may be null; the type is the rest.
    const int type = v.sqltype & ~1;
    switch (type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        // The low byte of a text column's subtype is the character set id; the collation sits
        // above it.
        const int id = v.sqlsubtype & 0xFF;
        // The server sends text in the connection's character set, except
        // when none was asked for, or for raw bytes.
        plan.charSet = (connectionCharSet != "NONE" && id != 1) ? connectionCharSet : charSetName(id);
        // sqllen counts bytes while size counts characters: 40 bytes in UTF8 are 10 characters.
        plan.size = v.sqllen / bytesPerChar(plan.charSet);
        plan.fixedLength = type == SQL_TEXT ? 1 : 0;
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        plan.type = v.sqlscale < 0 ? DBX_DECIMAL : DBX_INTEGER;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        plan.type = DBX_FLOAT;
        break;
    // Exact text: 39 digits of a 128-bit integer with its sign and point; 34
    // digits of a decimal float with its exponent.
    case SQL_INT128:
    case SQL_DEC16:
    case SQL_DEC34:
        plan.type = DBX_DECIMAL;
        plan.textLength = 64;
        break;
    // The time, then the zone's name or offset.
    case SQL_TIME_TZ:
    case SQL_TIME_TZ_EX:
    case SQL_TIMESTAMP_TZ:
    case SQL_TIMESTAMP_TZ_EX:
        plan.textLength = 96;
        break;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
    case SQL_BOOLEAN:
    case SQL_NULL:
        break;
    default:
        // BLOB, ARRAY and QUAD end here too: typeName can name them, but they have no plan.
        why = "不支援欄位「" + plan.name + "」的資料型態 " + typeName(v.sqltype);
        return false;
    }
    // Only the text case sets a character set; numbers, dates and the like get this one.
    if (plan.charSet.empty())
        plan.charSet = "ASCII";
    return true;
}

// Does not look at the null indicator, so the caller must sort out nulls first. Numbers are copied
// out with memcpy, which needs no alignment of the buffer. A type without a case gives an empty
// string.
std::string cellText(const ClientApi &api, const XSQLVAR &v)
{
    const char *d = v.sqldata;
    std::string text;
    switch (v.sqltype & ~1) {
    case SQL_TEXT: text.assign(d, size_t(v.sqllen)); break;
    case SQL_VARYING: {
        // VARCHAR data starts with a two-byte length; clamping it to sqllen keeps the read inside
        // the declared column size.
        short len;
        std::memcpy(&len, d, sizeof len);
        text.assign(d + 2, size_t(std::clamp<short>(len, 0, v.sqllen)));
        break;
    }
    case SQL_SHORT: { std::int16_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
    case SQL_LONG: { std::int32_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
    case SQL_INT64: { std::int64_t x; std::memcpy(&x, d, sizeof x); text = integerText(x, v.sqlscale); break; }
    case SQL_FLOAT: { float x; std::memcpy(&x, d, sizeof x); text = doubleText(double(x)); break; }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double x; std::memcpy(&x, d, sizeof x); text = doubleText(x); break; }
    case SQL_BOOLEAN: text = *d ? "True" : "False"; break;
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP: {
        ISC_DATE date;
        std::memcpy(&date, d, sizeof date);
        struct tm tm {};
        api.isc_decode_sql_date(&date, &tm);
        // struct tm counts years from 1900 and months from 0, hence the two corrections.
        text = padded(tm.tm_year + 1900, 4) + '-' + padded(tm.tm_mon + 1, 2) + '-' + padded(tm.tm_mday, 2);
        if ((v.sqltype & ~1) == SQL_TIMESTAMP) {
            ISC_TIME time;
            // A timestamp is the date followed directly by the time of day.
            std::memcpy(&time, d + sizeof date, sizeof time);
            text += ' ' + timeText(time);
        }
        break;
    }
    case SQL_TYPE_TIME: { ISC_TIME x; std::memcpy(&x, d, sizeof x); text = timeText(x); break; }
    default: break;
    }
    return text;
}

} // namespace ib

// The driver alone, over whatever client library the system's search finds
// for libfbclient.so.2: reads statements, one a line, from standard input,
// runs each through the driver beside this program and prints its rows.
// Plain C++ with nothing but the C library and the driver, so that the same
// program runs on this machine and in the Firebird 4 chroot, where the
// client is Firebird 4's.
//   drivercheck DATABASE PASSWORD < statements
// Each row prints as "TYPE:text | TYPE:text ..." (NULL for a null), each
// failure as "error: " and its first line.
#include "platform/sql/dbxdriver.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string message;

void report(void *, const char *text, size_t n) { message.assign(text, n); }

std::string firstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

const char *typeName(int type)
{
    switch (type) {
    case DBX_INTEGER: return "INTEGER";
    case DBX_DECIMAL: return "DECIMAL";
    case DBX_FLOAT: return "FLOAT";
    default: return "TEXT";
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: drivercheck DATABASE PASSWORD < statements\n");
        return 2;
    }
    char self[PATH_MAX];
    if (!realpath("/proc/self/exe", self))
        return 1;
    std::string driverPath = self;
    driverPath = driverPath.substr(0, driverPath.rfind('/')) + "/libdbexpint.so";
    void *library = dlopen(driverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto getDriver = library ? reinterpret_cast<DbxGetDriverFunc>(dlsym(library, "getSQLDriverINTERBASE")) : nullptr;
    if (!getDriver) {
        std::fprintf(stderr, "drivercheck: cannot load %s\n", driverPath.c_str());
        return 1;
    }
    DbxErrorSink sink{nullptr, report};
    const DbxDriverApi *api = nullptr;
    DbxDriver *driver = nullptr;
    if (getDriver(DBX_ABI_VERSION, "libfbclient.so.2", "", &api, &driver, &sink) != DBX_OK) {
        std::printf("error: %s\n", firstLine(message).c_str());
        return 1;
    }
    const DbxParam params[] = {{"Database", argv[1]}, {"User_Name", "SYSDBA"}, {"Password", argv[2]},
                               {"ServerCharSet", "UTF8"}, {"SQLDialect", "3"}};
    DbxConnection *connection = nullptr;
    if (api->connect(driver, params, sizeof params / sizeof params[0], &connection, &sink) != DBX_OK) {
        std::printf("error: %s\n", firstLine(message).c_str());
        api->releaseDriver(driver);
        return 1;
    }
    std::string sql;
    while (std::getline(std::cin, sql)) {
        if (sql.empty())
            continue;
        DbxResult *result = nullptr;
        if (api->execute(connection, sql.c_str(), nullptr, 0, &result, &sink) != DBX_OK) {
            std::printf("error: %s\n", firstLine(message).c_str());
            continue;
        }
        const size_t columns = api->columnCount(result);
        for (size_t r = 0; r < api->rowCount(result); ++r) {
            std::string line;
            for (size_t c = 0; c < columns; ++c) {
                size_t length = 0;
                const char *value = api->value(result, r, c, &length);
                line += std::string(c ? " | " : "") + typeName(api->column(result, c)->type) + ':'
                    + (value ? std::string(value, length) : std::string("NULL"));
            }
            std::printf("%s\n", line.c_str());
        }
        api->releaseResult(result);
    }
    api->disconnect(connection);
    api->releaseDriver(driver);
    return 0;
}

#pragma once
// For the tools that speak the Firebird client API directly (the demo
// database maker, the benchmarks): a failed call becomes an exception with
// every line of the status vector.
#include <ibase.h>

#include <stdexcept>
#include <string>

struct FbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void check(ISC_STATUS rc, const ISC_STATUS *status, const std::string &what)
{
    if (!rc)
        return;
    std::string text = what;
    char line[1024];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0)
        text += std::string("\n  ") + line;
    throw FbError(text);
}

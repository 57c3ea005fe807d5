#pragma once
// The one rule for finding a library we load by its configured name, used
// by the connection layer for the driver and by the driver for the client.
// Plain C++, like the rest of the seam.
#include <string>

namespace syslib {

// A bare name: beside the library (or program) this code is linked into
// first, then the system's search. A relative path with a separator: against
// that folder, never the working folder. An absolute path: as given.
// keepLoaded and reason as for open(); the reason is that of the file
// beside when there is one, else that of the system's search. Null on
// failure.
void *openBesideThisLibrary(const std::string &name, bool keepLoaded = false, std::string *reason = nullptr);

} // namespace syslib

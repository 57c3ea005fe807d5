#include "platform/core/librarysearch.h"

#include "platform/core/syslib.h"

namespace syslib {

void *openBesideThisLibrary(const std::string &name, bool keepLoaded, std::string *reason)
{
    if (name.empty())
        return nullptr;
    if (isAbsolute(name))
        return open(name, keepLoaded, reason);
    // This seam is linked into each library that uses it, so its own
    // address names the library asking.
    const std::string folder = folderOf(moduleOf(reinterpret_cast<const void *>(&openBesideThisLibrary)));
    const std::string beside = folder.empty() ? std::string() : join(folder, name);
    if (hasSeparator(name))
        return beside.empty() ? nullptr : open(beside, keepLoaded, reason);
    if (!beside.empty() && isRegularFile(beside)) {
        // A file beside that does not load says more than the search after it.
        std::string besideReason;
        if (void *h = open(beside, keepLoaded, &besideReason))
            return h;
        void *h = open(name, keepLoaded);
        if (!h && reason)
            *reason = besideReason;
        return h;
    }
    return open(name, keepLoaded, reason);
}

} // namespace syslib

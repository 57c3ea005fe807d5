#include "platform/core/librarysearch.h"

#include "platform/core/syslib.h"

namespace syslib {

void *openBesideThisLibrary(const std::string &name, bool keepLoaded)
{
    if (name.empty())
        return nullptr;
    if (isAbsolute(name))
        return open(name, keepLoaded);
    // This seam is linked into each library that uses it, so its own
    // address names the library asking.
    const std::string folder = folderOf(moduleOf(reinterpret_cast<const void *>(&openBesideThisLibrary)));
    const std::string beside = folder.empty() ? std::string() : join(folder, name);
    if (hasSeparator(name))
        return beside.empty() ? nullptr : open(beside, keepLoaded);
    if (!beside.empty() && isRegularFile(beside))
        if (void *h = open(beside, keepLoaded))
            return h;
    return open(name, keepLoaded);
}

} // namespace syslib

// libFuzzer target: the connection-file reader takes any bytes without
// crashing, and what it reads obeys its own rules.
#include "platform/core/inifile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TIniFile ini = TIniFile::fromText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const QString &name : {QStringLiteral("Kestrel"), QStringLiteral("Interbase"), QString()}) {
        const TIniFile::Entries entries = ini.section(name);
        if (!entries.isEmpty() && !ini.hasSection(name))
            std::abort();
        for (const auto &[key, value] : entries) {
            // Every key read can be looked up, also in other letter case.
            // (Only ASCII: some letters change length when upper-cased.)
            const auto found = ini.value(name, key);
            if (!found)
                std::abort();
            bool ascii = true;
            for (QChar c : key)
                ascii = ascii && c.unicode() < 0x80;
            if (ascii && !ini.value(name, key.toUpper()))
                std::abort();
            (void)value;
        }
    }
    return 0;
}

// libFuzzer target: the amount-text parser must never crash, must accept
// only whole numbers-as-text, and what it accepts must read back the same.
#include "platform/core/numtext.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = numtext::parse(text);
    if (parsed) {
        if (!std::isfinite(*parsed))
            std::abort();
        const auto again = numtext::parse(numtext::roundTrip(*parsed));
        if (!again || *again != *parsed)
            std::abort();
        (void)numtext::general15(*parsed);
        (void)numtext::roundHalfEven(*parsed);
    } else if (numtext::parseOrZero(text) != 0.0) {
        std::abort();
    }
    return 0;
}

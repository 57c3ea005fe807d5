#include "tests/big5.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <type_traits>
#include <iconv.h>
#include <memory>
#endif

namespace {
#ifndef _WIN32
struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;
#endif
} // namespace

bool encodesInBig5(const QString &text)
{
    QByteArray in = text.toUtf8();
    if (text.contains(QChar::ReplacementCharacter) || QString::fromUtf8(in) != text)
        return false; // unpaired surrogates have no code anywhere
#ifdef _WIN32
    // Code page 950 with no best-fit mapping: a character without a Big5
    // code comes out as the default character.
    if (text.isEmpty())
        return true;
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(950, WC_NO_BEST_FIT_CHARS, reinterpret_cast<LPCWCH>(text.utf16()), int(text.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
#else
    // Qt 6 has no Big5 codec; glibc's iconv has.
    iconv_t raw = iconv_open("BIG5", "UTF-8");
    if (raw == reinterpret_cast<iconv_t>(-1))
        return false;
    IconvHandle cd(raw);
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    QByteArray out(in.size() * 2 + 8, '\0');
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
            return false; // EILSEQ: a character without a Big5 code
    }
    return true;
#endif
}

#include "platform/core/fontfamilies.h"

QStringList fontFamilies(FontRole role)
{
    // Debian's fonts-arphic-uming and fonts-arphic-bsmi00lp: Traditional
    // Chinese glyphs for the Latin lists, which have none of their own.
    const QStringList cjkFallback = {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL Mingti2L Big5")};
    switch (role) {
    case FontRole::Ming:
        return QStringList{QStringLiteral("細明體"), QStringLiteral("MingLiU"), QStringLiteral("PMingLiU")} + cjkFallback;
    case FontRole::MsSansSerif:
        return QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                           QStringLiteral("DejaVu Sans")} +
               cjkFallback;
    case FontRole::Arial:
        return QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")} + cjkFallback;
    }
    return cjkFallback;
}

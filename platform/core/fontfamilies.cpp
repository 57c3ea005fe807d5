#include "platform/core/fontfamilies.h"

QStringList fontFamilies(FontRole role)
{
    // Traditional Chinese glyphs for the Latin lists, which have none of
    // their own: the one face every Windows has (Vista on), then Debian's
    // fonts-arphic-bsmi00lp and fonts-arphic-uming, which Wine also finds.
    // The Ming face that reads well unsmoothed before the one that does not.
    const QStringList cjkFallback = {QStringLiteral("Microsoft JhengHei"), QStringLiteral("AR PL Mingti2L Big5"),
                                     QStringLiteral("AR PL UMing TW")};
    switch (role) {
    case FontRole::Ming:
        // 細明體 is on a Windows with the Traditional Chinese fonts; a
        // Western one has none of the three.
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

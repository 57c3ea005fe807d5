#include "fonts.h"

#include <QFontMetrics>

namespace {
// Debian's fonts-arphic-uming and fonts-arphic-bsmi00lp: Traditional Chinese
// glyphs for the Latin lists, which have none of their own.
const QStringList cjkFallback = {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL Mingti2L Big5")};

// Small Chinese text blurs to grey when smoothed; drawn without smoothing it
// keeps the crisp one-pixel strokes the Windows Ming fonts have there.
constexpr int smoothFromPixels = 14;

void smoothOnlyWhenLarge(QFont &font)
{
    const bool crisp = font.pixelSize() < smoothFromPixels && !font.bold(); // bold strokes merge unsmoothed
    font.setStyleStrategy(crisp ? QFont::NoAntialias : QFont::PreferDefault);
}
} // namespace

QStringList skinFamilies(SkinFamily family)
{
    switch (family) {
    case SkinFamily::Ming:
        return {QStringLiteral("細明體"), QStringLiteral("MingLiU"), QStringLiteral("PMingLiU"),
                QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL Mingti2L Big5")};
    case SkinFamily::MsSansSerif:
        return QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                           QStringLiteral("DejaVu Sans")} +
               cjkFallback;
    case SkinFamily::Arial:
        return QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")} + cjkFallback;
    }
    return cjkFallback;
}

QFont skinFont(SkinFamily family, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(skinFamilies(family));
    font.setPixelSize(qMax(1, pixelSize));
    font.setBold(bold);
    smoothOnlyWhenLarge(font);
    return font;
}

QFont fontFromHeight(SkinFamily family, int height, bool bold)
{
    if (height < 0)
        return skinFont(family, -height, bold);
    QFont font = skinFont(family, qMax(1, height), bold);
    for (int px = height; px > 1; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).height() <= height)
            break;
    }
    smoothOnlyWhenLarge(font);
    return font;
}

#include "platform/skin/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>

namespace {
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
    // A name that is not installed costs a fontconfig substitution and a
    // fallback sort of its own for every font asked for; only the database's
    // own names are kept (hasFamily would run a substitution for each).
    // Found once per process, like the pixel sizes below.
    static QHash<int, QStringList> kept;
    if (auto it = kept.constFind(int(family)); it != kept.constEnd())
        return *it;
    const QStringList designed = fontFamilies(family);
    const QStringList all = QFontDatabase::families();
    QStringList present;
    for (const QString &name : designed)
        if (all.contains(name, Qt::CaseInsensitive))
            present << name;
    // With none of them installed, fontconfig's substitutes for the names
    // are the best there is.
    return *kept.insert(int(family), present.isEmpty() ? designed : present);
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
    // The search below loads a font for each size it tries; what it found
    // for a height stays the answer for the rest of the process.
    static QHash<QString, int> found;
    QFont font = skinFont(family, qMax(1, height), bold);
    const QString key = font.families().join(u'\n') + (bold ? u'B' : u'R') + QString::number(height);
    if (auto it = found.constFind(key); it != found.constEnd()) {
        font.setPixelSize(*it);
    } else {
        // Each size is measured as it would be drawn (smoothed or not), and
        // every size measured loads a font: start where a sans line of the
        // height usually fits and step from there. Line heights grow with
        // the size, so this ends where a search down from the height would.
        auto fits = [&font, height](int px) {
            font.setPixelSize(px);
            smoothOnlyWhenLarge(font);
            return QFontMetrics(font).height() <= height;
        };
        // Two pixels is the least a height gives, even when nothing fits.
        int px = qMax(1, height);
        if (height > 2) {
            px = qMax(2, height * 6 / 7);
            if (fits(px)) {
                while (px < height && fits(px + 1))
                    ++px;
            } else {
                do
                    --px;
                while (px > 2 && !fits(px));
                px = qMax(2, px);
            }
        }
        font.setPixelSize(px);
        smoothOnlyWhenLarge(font);
        found.insert(key, font.pixelSize());
    }
    smoothOnlyWhenLarge(font);
    return font;
}

#include "platform/skin/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>

namespace {

// How a face is drawn, decided by the face that draws the Latin text (the
// first of the list installed here):
// - the Ming faces made for drawing unsmoothed (細明體 and its Windows
//   siblings, hinted for it and carrying bitmaps at these sizes; AR PL
//   Mingti2L Big5, hinted for it) are drawn crisp at every size: the
//   designed look;
// - any other face is drawn crisp below 14 pixels, where small Chinese text
//   blurs to grey when smoothed, and smoothed from there up. AR PL UMing TW
//   is one of them: Windows' font engine (and Wine's) breaks its digits and
//   drops its full stops when it draws it unsmoothed at the grid's size.
// Bold strokes merge unsmoothed, so bold text is always smoothed.
constexpr int smoothFromPixels = 14;

bool crispAtEverySize(const QString &face)
{
    static const QStringList faces{QStringLiteral("細明體"), QStringLiteral("MingLiU"), QStringLiteral("PMingLiU"),
                                   QStringLiteral("AR PL Mingti2L Big5")};
    return faces.contains(face, Qt::CaseInsensitive);
}

struct Families {
    QStringList names;
    bool installed = false; // false: none of them is, fontconfig or GDI substitutes
};

const Families &installedFamilies(SkinFamily family)
{
    // A name that is not installed costs a fontconfig substitution and a
    // fallback sort of its own for every font asked for; only the database's
    // own names are kept (hasFamily would run a substitution for each).
    // Found once per process, like the pixel sizes below.
    static QHash<int, Families> kept;
    if (auto it = kept.constFind(int(family)); it != kept.constEnd())
        return *it;
    const QStringList designed = fontFamilies(family);
    const QStringList all = QFontDatabase::families();
    Families present;
    for (const QString &name : designed)
        if (all.contains(name, Qt::CaseInsensitive))
            present.names << name;
    present.installed = !present.names.isEmpty();
    // With none of them installed, the substitutes for the names are the
    // best there is.
    if (!present.installed)
        present.names = designed;
    return *kept.insert(int(family), present);
}

void applySmoothing(QFont &font, SkinFamily family)
{
    const Families &f = installedFamilies(family);
    bool crisp = false;
    if (!font.bold())
        crisp = (f.installed && crispAtEverySize(f.names.first())) || font.pixelSize() < smoothFromPixels;
    font.setStyleStrategy(crisp ? QFont::NoAntialias : QFont::PreferDefault);
}

} // namespace

QStringList skinFamilies(SkinFamily family) { return installedFamilies(family).names; }

QFont skinFont(SkinFamily family, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(skinFamilies(family));
    font.setPixelSize(qMax(1, pixelSize));
    font.setBold(bold);
    applySmoothing(font, family);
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
        auto fits = [&font, family, height](int px) {
            font.setPixelSize(px);
            applySmoothing(font, family);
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
        found.insert(key, font.pixelSize());
    }
    applySmoothing(font, family);
    return font;
}

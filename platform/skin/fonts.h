#pragma once
// The system's font families, each a list with fallbacks so that the Chinese
// texts always find a real CJK font on machines without the Windows fonts.
#include <QFont>
#include <QStringList>

enum class SkinFamily {
    Ming,        // 細明體 and its look-alikes (grid cells and titles)
    MsSansSerif, // the dialog's default font
    Arial,       // skin fonts: panels, edit, button, caption, menus
};

// The family list, first choice first.
QStringList skinFamilies(SkinFamily family);

// A font of the family list with the character height in pixels. Below 14
// pixels a regular font is drawn without smoothing, which keeps small
// Chinese crisp.
QFont skinFont(SkinFamily family, int pixelSize, bool bold = false);

// A font from a form-designer height: a negative height is the character
// height in pixels; a positive height is the cell height (ascent plus
// descent), so the largest pixel size whose line fits in it is taken.
QFont fontFromHeight(SkinFamily family, int height, bool bold = false);

#pragma once
// The skin's fonts: the role's family list (fontfamilies.h) with only the
// names installed here, and fonts of it by pixel or form-designer height.
#include "platform/core/fontfamilies.h"

#include <QFont>
#include <QStringList>

// The skin's name for the font roles.
using SkinFamily = FontRole;

// The role's family list without the names this machine lacks, first choice
// first; the whole list when it has none of them.
QStringList skinFamilies(SkinFamily family);

// A font of the family list with the character height in pixels, smoothed
// or not by the face that draws it (fonts.cpp): the Ming faces made for it
// are drawn crisp at every size, other regular faces below 14 pixels.
QFont skinFont(SkinFamily family, int pixelSize, bool bold = false);

// A font from a form-designer height: a negative height is the character
// height in pixels; a positive height is the cell height (ascent plus
// descent), so the largest pixel size whose line fits in it is taken.
QFont fontFromHeight(SkinFamily family, int height, bool bold = false);

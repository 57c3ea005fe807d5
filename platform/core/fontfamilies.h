#pragma once
// The font family list of each of the system's font roles, first choice
// first, with fallbacks so that the Chinese texts always find a real CJK font
// on machines without the Windows fonts. The skin and the chart both take
// their families from here.
#include <QStringList>

enum class FontRole {
    Ming,        // 細明體 and its look-alikes (grid cells and titles)
    MsSansSerif, // the dialog's default font
    Arial,       // skin fonts (panels, edit, button, caption, menus) and the chart
};

// The list as designed, whether this machine has the fonts or not.
QStringList fontFamilies(FontRole role);

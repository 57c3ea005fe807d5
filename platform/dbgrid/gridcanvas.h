#pragma once
// What a grid cell is painted with: the canvas (painter, brush colour and
// font) and its fill and cut-to-fit text.
#include "platform/core/tcolor.h"

#include <QFont>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

// A font with its colour, as cells and titles are drawn with.
struct TFont {
    QFont font;
    TColor color = tcolors::clWindowText;
};

// Where a cell is painted and with what: set before each cell is drawn.
struct TCanvas {
    // Room left free on each side of a cell's text.
    static constexpr int textMargin = 2;

    QPainter *painter = nullptr;
    TColor brushColor = tcolors::clWindow;
    TFont font;
    void fillRect(const QRect &rect) const;
    // Draws the text in the rectangle, cut with an ellipsis when too wide.
    void textRect(const QRect &rect, const QString &text, Qt::Alignment alignment) const;
    static bool textFits(const QFontMetrics &metrics, int width, const QString &text);
};

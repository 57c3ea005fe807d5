#pragma once
// The caption buttons' glyphs, drawn as lines so they stay crisp at any
// size, and as icons for the system menu.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

enum class CaptionGlyph { SystemMenu, Minimize, Maximize, Restore, RollUp, RollDown, Close };
void paintCaptionGlyph(QPainter &p, const QRectF &box, CaptionGlyph glyph, const QColor &color);
// A 16-pixel icon of the glyph for each state of a menu item.
QIcon glyphIcon(CaptionGlyph glyph, const QColor &normal, const QColor &selected, const QColor &disabled);

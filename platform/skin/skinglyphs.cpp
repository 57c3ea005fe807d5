/*
 * Draws the caption glyphs as vector shapes and turns them into menu icons. paintCaptionGlyph
 * works in the painter's logical coordinates and scales its shapes to the box it is given;
 * glyphIcon calls it on a transparent 16 by 16 image for each new colour and wraps the results as
 * one icon. The images stay in a static table without a lock, so glyphIcon belongs on the GUI
 * thread, where QPixmap is used.
 */
#include "platform/skin/skinglyphs_p.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

void paintCaptionGlyph(QPainter &p, const QRectF &box, CaptionGlyph glyph, const QColor &color)
{
    // Pairs with restore() at the end, which gives the caller its pen, brush and hints back; a
    // case that returned early would skip it.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, 1.0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half-pixel offsets keep one-pixel lines crisp.
    const QRectF b = box.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (glyph) {
    case CaptionGlyph::SystemMenu: {
        const QRectF w = b.adjusted(0, 1, 0, -1);
        p.drawRect(w);
        p.fillRect(QRectF(w.left(), w.top(), w.width(), 2.5), color);
        p.fillRect(QRectF(w.left() + 2, w.top() + 4.5, w.width() - 4, 1), color);
        break;
    }
    case CaptionGlyph::Minimize:
        p.fillRect(QRectF(box.left() + 1, box.bottom() - 3, box.width() - 2, 2), color);
        break;
    case CaptionGlyph::Maximize:
        p.drawRect(b);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), 2), color);
        break;
    case CaptionGlyph::Restore: {
        const QRectF back(b.left() + 3, b.top(), b.width() - 3, b.height() - 3);
        const QRectF front(b.left(), b.top() + 3, b.width() - 3, b.height() - 3);
        // The front window is not filled, so the back one's outline would show through it. The
        // front's area, grown by half the pen width, is cut out first.
        QPainterPath backOutline;
        backOutline.addRect(back);
        QPainterPath frontArea;
        frontArea.addRect(front.adjusted(-0.5, -0.5, 0.5, 0.5));
        p.drawPath(backOutline.subtracted(frontArea));
        p.fillRect(QRectF(back.left() - 0.5, back.top() - 0.5, back.width() + 1, 2), color);
        p.drawRect(front);
        p.fillRect(QRectF(front.left() - 0.5, front.top() - 0.5, front.width() + 1, 2), color);
        break;
    }
    case CaptionGlyph::RollUp:
    case CaptionGlyph::RollDown: {
        QPen chevron(color, 1.6);
        chevron.setCapStyle(Qt::RoundCap);
        chevron.setJoinStyle(Qt::RoundJoin);
        p.setPen(chevron);
        const qreal cx = box.center().x();
        const bool up = glyph == CaptionGlyph::RollUp;
        // In a box from 3 to 13, up puts the tips at 4.5 and 8.5 and the bases at 8 and 12; down
        // mirrors this to tips at 11.5 and 7.5, bases at 8 and 4.
        for (qreal dy : {0.0, 4.0}) {
            const qreal tip = up ? box.top() + 1.5 + dy : box.bottom() - 1.5 - dy;
            const qreal base = up ? tip + 3.5 : tip - 3.5;
            const QPointF pts[3] = {{box.left() + 1.5, base}, {cx, tip}, {box.right() - 1.5, base}};
            p.drawPolyline(pts, 3);
        }
        break;
    }
    case CaptionGlyph::Close: {
        QPen x(color, 1.6);
        x.setCapStyle(Qt::RoundCap);
        p.setPen(x);
        // The inset leaves room for the round caps, which reach 0.8 past the line's ends.
        const QRectF c = box.adjusted(1, 1, -1, -1);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
        break;
    }
    }
    p.restore();
}

QIcon glyphIcon(CaptionGlyph glyph, const QColor &normal, const QColor &selected, const QColor &disabled)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Drawn once per process for each glyph, colour and pixel ratio. Kept as
    // images: a static pixmap would outlive the application object.
    static QHash<QString, QImage> drawn;
    auto make = [&](const QColor &c) {
        const QString key = QStringLiteral("%1 %2 %3").arg(int(glyph)).arg(c.rgba()).arg(dpr);
        auto it = drawn.constFind(key);
        if (it == drawn.constEnd()) {
            // Sized in device pixels, 24 by 24 at a ratio of 1.5. The ratio must be set before the
            // painter starts, so that the glyph's box is still measured in 16 by 16 units.
            QImage image(QSize(16, 16) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            paintCaptionGlyph(p, QRectF(3, 3, 10, 10), glyph, c);
            p.end();
            it = drawn.insert(key, image);
        }
        return QPixmap::fromImage(*it);
    };
    QIcon icon;
    const QPixmap plain = make(normal);
    icon.addPixmap(plain, QIcon::Normal);
    icon.addPixmap(plain, QIcon::Active);
    icon.addPixmap(make(selected), QIcon::Selected);
    icon.addPixmap(make(disabled), QIcon::Disabled);
    return icon;
}

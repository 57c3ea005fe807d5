#include "platform/skin/skincontrols.h"

#include "platform/skin/fonts.h"
#include "platform/skin/skindata.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

// A box with a one-pixel border and round corners of `radius`, painted with
// the very geometry Qt's style sheets give `border: 1px solid; border-radius`
// (a sheet would cost a parse and a polish at every open): the fill is the
// border's centre line as a path, anti-aliased; the border is four edges of
// one pixel between the corners, then each corner's two half-arcs with
// square caps, bottom, right, left, top in that order, as the overlapping
// anti-aliased arcs blend in it.
void paintSkinBox(QPainter &p, const QRect &box, int radius, const QBrush &fill, const QColor &border)
{
    const qreal x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const qreal r = radius, d = 2 * r - 1; // the arcs' diameter on the centre line
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(x + r, y + 0.5);
    path.lineTo(x + w - r, y + 0.5);
    path.arcTo(x + w - 0.5 - d, y + 0.5, d, d, 90, -90);
    path.lineTo(x + w - 0.5, y + h - r);
    path.arcTo(x + w - 0.5 - d, y + h - 0.5 - d, d, d, 0, -90);
    path.lineTo(x + r, y + h - 0.5);
    path.arcTo(x + 0.5, y + h - 0.5 - d, d, d, 270, -90);
    path.lineTo(x + 0.5, y + r);
    path.arcTo(x + 0.5, y + 0.5, d, d, 180, -90);
    path.closeSubpath();
    p.fillPath(path, fill);

    QPen pen(QBrush(border), 1, Qt::SolidLine, Qt::SquareCap);
    const auto edge = [&p, &border](const QRectF &line) {
        p.setPen(Qt::NoPen);
        p.setBrush(border);
        p.drawRect(line);
    };
    const auto arc = [&p, &pen, d](qreal ax, qreal ay, int start, int span) {
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawArc(QRectF(ax, ay, d, d), start * 16, span * 16);
    };
    // bottom
    edge(QRectF(x + r, y + h - 1, w - 2 * r, 1));
    arc(x + 0.5, y + h - 2 * r + 0.5, -90, -45);
    arc(x + w - 2 * r + 0.5, y + h - 2 * r + 0.5, -90, 45);
    // right
    edge(QRectF(x + w - 1, y + r, 1, h - 2 * r));
    arc(x + w - 2 * r + 0.5, y + 0.5, 45, -45);
    arc(x + w - 2 * r + 0.5, y + h - 2 * r + 0.5, 315, 45);
    // left
    edge(QRectF(x, y + r, 1, h - 2 * r));
    arc(x + 0.5, y + 0.5, 135, 45);
    arc(x + 0.5, y + h - 2 * r + 0.5, 180, 45);
    // top
    edge(QRectF(x + r, y, w - 2 * r, 1));
    arc(x + 0.5, y + 0.5, 135, -45);
    arc(x + w - 2 * r + 0.5, y + 0.5, 45, 45);
    p.restore();
}

} // namespace

TbsSkinLink::~TbsSkinLink() { QObject::disconnect(m_connection); }

void TbsSkinLink::link(QWidget *self, TbsSkinData *data)
{
    QObject::disconnect(m_connection);
    m_data = data;
    if (data)
        m_connection = QObject::connect(data, &TbsSkinData::skinChanged, self, [this] { applySkin(); });
    applySkin();
}

void TbsSkinLink::rename(const QString &name)
{
    m_name = name;
    applySkin();
}

TbsSkinPanel::TbsSkinPanel(QWidget *parent) : QFrame(parent), TbsSkinLink(QStringLiteral("panel"))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFont(fontFromHeight(SkinFamily::Arial, 14));
    // paintEvent covers every pixel with opaque colours: nothing beneath a
    // panel (the form's background, a panel it sits in) is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TbsSkinPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const TbsSkinData *d = skinData() && skinData()->isLoaded() ? skinData() : nullptr;
    auto color = [d](const char *name, const QColor &fallback) {
        return d ? d->color(QLatin1String(name), fallback) : fallback;
    };
    const QColor face = color("Face", pal.color(QPalette::Button));
    const QRect r = rect();
    // Bars of controls get a soft sheen; tall panels stay plain.
    if (height() <= 64) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, color("FaceLight", face));
        g.setColorAt(1, face);
        p.fillRect(r, g);
    } else {
        p.fillRect(r, face);
    }
    // The raised bevel: light above and left, shadow below and right. One
    // pixel wide, so filled: the same pixels as drawn lines, far cheaper.
    const QColor bevel = color("Bevel", pal.color(QPalette::Light));
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), bevel);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), bevel);
    const QColor shadow = color("BevelShadow", pal.color(QPalette::Dark));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), shadow);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), shadow);
}

TbsSkinStdLabel::TbsSkinStdLabel(QWidget *parent) : QLabel(parent), TbsSkinLink(QStringLiteral("stdlabel")) {}

void TbsSkinStdLabel::applySkin()
{
    // The skin's text colour in every state over what lies beneath: set in
    // code, as a style sheet costs a parse and a polish at every open.
    const TbsSkinData *d = skinData();
    const bool skinned = skinnedAs(QLatin1String("stdlabel"));
    QPalette pal = palette();
    if (skinned) {
        const QColor text = d->color(QStringLiteral("Text"), pal.color(QPalette::WindowText));
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, text);
        setPalette(pal);
    } else {
        setPalette(QPalette());
    }
    setAutoFillBackground(false);
}

TbsSkinEdit::TbsSkinEdit(QWidget *parent) : QLineEdit(parent), TbsSkinLink(QStringLiteral("edit"))
{
    setFont(fontFromHeight(SkinFamily::Arial, 14));
}

void TbsSkinEdit::applySkin()
{
    const TbsSkinData *d = skinData();
    m_skinned = skinnedAs(QLatin1String("edit"));
    if (m_skinned && d->enableSkinEffects())
        setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    if (!m_skinned) {
        setFrame(true);
        setTextMargins(QMargins());
        setPalette(QPalette());
        update();
        return;
    }
    // The text sits inside the one-pixel border and three pixels of padding
    // either side; the box is painted by paintEvent, so the style's own
    // panel fill is left with nothing to paint.
    setFrame(false);
    setTextMargins(4, 1, 4, 1);
    QPalette pal = palette();
    const auto text = [&pal](QPalette::ColorGroup group, const QColor &c) {
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            pal.setColor(group, role, c);
        QColor placeholder = c;
        placeholder.setAlpha((c.alpha() + 1) / 2);
        pal.setColor(group, QPalette::PlaceholderText, placeholder);
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The box's colour as the window colour too, which the edit is
        // filled with when drawn on its own (QWidget::grab).
        const QColor box = d->color(group == QPalette::Disabled ? QStringLiteral("Face") : QStringLiteral("EditBase"));
        pal.setBrush(group, QPalette::Base, Qt::NoBrush);
        pal.setColor(group, QPalette::Button, box);
        pal.setColor(group, QPalette::Window, box);
        text(group, d->color(QStringLiteral("Text")));
        pal.setColor(group, QPalette::Highlight, d->color(QStringLiteral("Selection")));
        pal.setColor(group, QPalette::HighlightedText, d->color(QStringLiteral("SelectionText")));
    }
    text(QPalette::Disabled, d->color(QStringLiteral("Disabled")));
    setPalette(pal);
    update();
}

void TbsSkinEdit::paintEvent(QPaintEvent *event)
{
    if (const TbsSkinData *d = skinData(); m_skinned && d) {
        const auto color = [d](const char *name) { return d->color(QLatin1String(name)); };
        const bool focus = hasFocus();
        QColor base = color("EditBase"), border = color("EditBorder");
        if (focus) {
            base = color("EditFocusBase");
            border = color("Accent");
        }
        if (!isEnabled()) {
            base = color("Face");
            border = color("FaceDark");
        }
        if (d->enableSkinEffects() && underMouse() && !focus)
            border = color("Accent");
        QPainter p(this);
        paintSkinBox(p, rect(), 2, base, border);
    }
    QLineEdit::paintEvent(event);
}

void TbsSkinEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose); // owned by the edit until then
    // The menu rules are parsed when a menu opens, not with the edit's own
    // sheet at every open of its form.
    const TbsSkinData *d = skinData();
    if (d && d->isLoaded())
        menu->setStyleSheet(d->plainStyleSheet());
    menu->popup(event->globalPos());
}

TbsSkinButton::TbsSkinButton(QWidget *parent) : QPushButton(parent), TbsSkinLink(QStringLiteral("button"))
{
    setFont(fontFromHeight(SkinFamily::Arial, 14));
    setAutoDefault(false);
    setDefault(false);
    setCheckable(false);
    setAutoRepeat(false);
    setFocusPolicy(Qt::StrongFocus);
}

namespace {

// The skin's two-colour top-to-bottom sheen over a box.
QBrush sheen(const TbsSkinData *d, const char *top, const char *bottom)
{
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, d->color(QLatin1String(top)));
    g.setColorAt(1, d->color(QLatin1String(bottom)));
    return QBrush(g);
}

} // namespace

void TbsSkinButton::applySkin()
{
    const TbsSkinData *d = skinData();
    m_skinned = skinnedAs(QLatin1String("button"));
    if (m_skinned && d->enableSkinEffects())
        setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
    if (!m_skinned) {
        setPalette(QPalette());
        update();
        return;
    }
    // The face and the text colour in the palette too: the button is filled
    // with its window colour when drawn on its own (QWidget::grab).
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const QBrush face = off ? QBrush(d->color(QStringLiteral("Face"))) : sheen(d, "ButtonTop", "ButtonBottom");
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            pal.setBrush(group, role, face);
        const QColor text = d->color(off ? QStringLiteral("Disabled") : QStringLiteral("Text"));
        for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
            pal.setColor(group, role, text);
        QColor placeholder = text;
        placeholder.setAlpha((text.alpha() + 1) / 2);
        pal.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    setPalette(pal);
    update();
}

void TbsSkinButton::paintEvent(QPaintEvent *event)
{
    const TbsSkinData *d = skinData();
    if (!m_skinned || !d) {
        QPushButton::paintEvent(event);
        return;
    }
    const auto color = [d](const char *name) { return d->color(QLatin1String(name)); };
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const bool pressed = opt.state & QStyle::State_Sunken;
    const bool enabled = opt.state & QStyle::State_Enabled;
    // The states in rising precedence: focus, pressed, disabled, then hover
    // unless pressed.
    QBrush face = sheen(d, "ButtonTop", "ButtonBottom");
    QColor border = color("ButtonBorder"), text = color("Text");
    if (opt.state & QStyle::State_HasFocus)
        border = color("Accent");
    if (pressed) {
        border = color("Accent");
        face = sheen(d, "ButtonPressedTop", "ButtonPressedBottom");
    }
    if (!enabled) {
        text = color("Disabled");
        border = color("FaceDark");
        face = color("Face");
    }
    if (d->enableSkinEffects() && (opt.state & QStyle::State_MouseOver) && !pressed) {
        border = color("Accent");
        face = sheen(d, "ButtonHoverTop", "ButtonHoverBottom");
    }
    QPainter p(this);
    paintSkinBox(p, rect(), 3, face, border);

    // The text inside the border and 8 pixels either side; a pressed button's
    // text one pixel lower.
    const QRect contents = rect().adjusted(9, pressed ? 2 : 1, -9, -1);
    QPalette pal = opt.palette;
    pal.setBrush(QPalette::ButtonText, text);
    pal.setBrush(QPalette::WindowText, text);
    pal.setBrush(QPalette::Text, text);
    pal.setBrush(QPalette::Button, face);
    pal.setBrush(QPalette::Window, face);
    if (face.style() == Qt::SolidPattern) {
        pal.setBrush(QPalette::Light, face.color().lighter(115));
        pal.setBrush(QPalette::Midlight, face.color().lighter(107));
        pal.setBrush(QPalette::Dark, face.color().darker(150));
        pal.setBrush(QPalette::Shadow, face.color().darker(300));
    }
    int flags = Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this))
        flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&p, contents, flags, pal, enabled, opt.text, QPalette::ButtonText);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = contents;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

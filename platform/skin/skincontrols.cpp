#include "platform/skin/skincontrols.h"

#include "platform/skin/fonts.h"
#include "platform/skin/skindata.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>

TbsSkinLink::~TbsSkinLink() { QObject::disconnect(m_connection); }

void TbsSkinLink::link(QWidget *self, TbsSkinData *data)
{
    QObject::disconnect(m_connection);
    m_data = data;
    if (data)
        m_connection = QObject::connect(data, &TbsSkinData::skinChanged, self, [this] { applySkin(); });
    applySkin();
}

void TbsSkinLink::rename(QWidget *self, const QString &name)
{
    m_name = name;
    // Style sheet rules select on the element name; have them looked at again.
    self->style()->unpolish(self);
    self->style()->polish(self);
    applySkin();
}

void TbsSkinLink::applyStyleSheet(QWidget *self, TbsSkinData *data, const char *className)
{
    // Each control carries the sheet itself rather than an ancestor, so the
    // rules never reach unskinned widgets (grid, chart) inside panels.
    // Polished first: a sheet set on an unpolished widget is parsed for its
    // font at once, and parsed again when the polish throws the rules away.
    self->ensurePolished();
    self->setStyleSheet(data && data->isLoaded() ? data->styleSheetFor(className) : QString());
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
    const bool skinned = d && d->isLoaded() && skinDataName() == QLatin1String("stdlabel");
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

#include "skinform.h"

#include "fonts.h"
#include "form.h"
#include "skindata.h"
#include "skinframe_p.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

namespace {

constexpr int defaultBorder = 4;
constexpr int defaultCaption = 24;
constexpr int keyStep = 8; // pixels per arrow key while moving or sizing

QColor skinColor(const TbsBusinessSkinForm *skin, const char *name, const QColor &fallback)
{
    const TbsSkinData *data = skin->skinData();
    return data && data->isLoaded() ? data->color(QLatin1String(name), fallback) : fallback;
}

bool effectsOn(const TbsBusinessSkinForm *skin) { return !skin->skinData() || skin->skinData()->enableSkinEffects(); }

// The border ring of the whole window, painted in the form's coordinates.
// The pixels QPainter::drawRect(r) sets with a one-pixel pen, filled: the
// same picture at a fraction of a stroke's cost.
void outlineRect(QPainter &p, const QRect &r, const QColor &c)
{
    const int x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    p.fillRect(QRect(x0, y0, x1 - x0 + 1, 1), c);
    p.fillRect(QRect(x0, y1, x1 - x0 + 1, 1), c);
    p.fillRect(QRect(x0, y0, 1, y1 - y0 + 1), c);
    p.fillRect(QRect(x1, y0, 1, y1 - y0 + 1), c);
}

void paintFrameRing(QPainter &p, const TbsBusinessSkinForm *skin, bool active)
{
    const QWidget *form = skin->form();
    const QPalette &pal = form->palette();
    const QRect r = form->rect();
    const QColor fill = active ? skinColor(skin, "Frame", pal.color(QPalette::Mid))
                               : skinColor(skin, "FrameInactive", pal.color(QPalette::Midlight));
    const QColor outer = active ? skinColor(skin, "FrameOuter", pal.color(QPalette::Shadow))
                                : skinColor(skin, "FrameOuterInactive", pal.color(QPalette::Dark));
    p.fillRect(r, fill);
    outlineRect(p, r.adjusted(1, 1, -2, -2), skinColor(skin, "FrameInner", pal.color(QPalette::Light)));
    outlineRect(p, r.adjusted(0, 0, -1, -1), outer);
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

} // namespace

// ---------------------------------------------------------------------------
// Glyphs

void paintCaptionGlyph(QPainter &p, const QRectF &box, CaptionGlyph glyph, const QColor &color)
{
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
        const QRectF c = box.adjusted(1, 1, -1, -1);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
        break;
    }
    }
    p.restore();
}

// ---------------------------------------------------------------------------
// Caption buttons

TbsCaptionButton::TbsCaptionButton(Kind kind, TbsBusinessSkinForm *skin, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_skin(skin)
{
    static const char *const names[] = {"bsCaptionSystemMenu", "bsCaptionMinimize", "bsCaptionMaximize",
                                        "bsCaptionRollUp", "bsCaptionClose"};
    setObjectName(QLatin1String(names[kind]));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    refresh();
}

CaptionGlyph TbsCaptionButton::glyph() const
{
    switch (m_kind) {
    case SystemMenu:
        return CaptionGlyph::SystemMenu;
    case Minimize:
        return CaptionGlyph::Minimize;
    case Maximize:
        return m_skin->isMaximized() ? CaptionGlyph::Restore : CaptionGlyph::Maximize;
    case RollUp:
        return m_skin->isRolledUp() ? CaptionGlyph::RollDown : CaptionGlyph::RollUp;
    case Close:
        return CaptionGlyph::Close;
    }
    return CaptionGlyph::Close;
}

void TbsCaptionButton::refresh()
{
    QString text;
    switch (m_kind) {
    case SystemMenu:
        text = QStringLiteral("系統功能表");
        break;
    case Minimize:
        text = QStringLiteral("最小化");
        break;
    case Maximize:
        text = m_skin->isMaximized() ? QStringLiteral("還原") : QStringLiteral("最大化");
        break;
    case RollUp:
        text = m_skin->isRolledUp() ? QStringLiteral("展開") : QStringLiteral("捲起");
        break;
    case Close:
        text = QStringLiteral("關閉");
        break;
    }
    setToolTip(text);
    setAccessibleName(text);
    update();
}

QSize TbsCaptionButton::sizeHint() const
{
    const TbsSkinData *d = m_skin->skinData();
    return {d ? d->metric(QStringLiteral("CaptionButtonWidth"), 22) : 22,
            d ? d->metric(QStringLiteral("CaptionButtonHeight"), 18) : 18};
}

void TbsCaptionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &pal = m_skin->form()->palette();
    const bool active = m_skin->active();
    const bool hot = effectsOn(m_skin) && underMouse() && isEnabled();
    const bool down = isDown();
    QColor glyphColor = active ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Dark);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_kind == Close && (hot || down)) {
        QColor fill = skinColor(m_skin, "CloseHover", QColor(0xc8, 0x46, 0x3f));
        p.setPen(fill.darker(125));
        p.setBrush(down ? fill.darker(115) : fill);
        p.drawRoundedRect(r, 3, 3);
        glyphColor = skinColor(m_skin, "CloseGlyphHover", Qt::white);
    } else if (down) {
        p.setPen(skinColor(m_skin, "FrameOuter", pal.color(QPalette::Shadow)));
        p.setBrush(skinColor(m_skin, "CaptionButtonPressed", pal.color(QPalette::Mid)));
        p.drawRoundedRect(r, 3, 3);
    } else if (hot) {
        QColor fill = skinColor(m_skin, "CaptionButtonHover", pal.color(QPalette::Light));
        fill.setAlpha(190);
        p.setPen(skinColor(m_skin, "BevelShadow", pal.color(QPalette::Dark)));
        p.setBrush(fill);
        p.drawRoundedRect(r, 3, 3);
    }
    if (!isEnabled())
        glyphColor.setAlpha(110);
    const qreal side = 10;
    const QRectF box(qRound((width() - side) / 2), qRound((height() - side) / 2) + (down ? 1 : 0), side, side);
    paintCaptionGlyph(p, box, glyph(), glyphColor);
}

void TbsCaptionButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on the system menu closes the window, as it always has.
    if (m_kind == SystemMenu && event->button() == Qt::LeftButton) {
        m_skin->close();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------
// Caption bar

TbsCaptionBar::TbsCaptionBar(TbsBusinessSkinForm *skin, QWidget *form) : QWidget(form), m_skin(skin)
{
    setObjectName(QStringLiteral("bsCaptionBar"));
    setFocusPolicy(Qt::NoFocus);
    for (int k = TbsCaptionButton::SystemMenu; k <= TbsCaptionButton::Close; ++k)
        m_buttons[k] = new TbsCaptionButton(TbsCaptionButton::Kind(k), skin, this); // owned by the bar
    connect(m_buttons[TbsCaptionButton::SystemMenu], &QAbstractButton::pressed, this, [this] {
        TbsCaptionButton *b = m_buttons[TbsCaptionButton::SystemMenu];
        b->setDown(false);
        m_skin->popupSystemMenu(b->mapToGlobal(QPoint(0, b->height())));
    });
    connect(m_buttons[TbsCaptionButton::Minimize], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::minimize);
    connect(m_buttons[TbsCaptionButton::Maximize], &QAbstractButton::clicked, skin,
            &TbsBusinessSkinForm::toggleMaximize);
    connect(m_buttons[TbsCaptionButton::RollUp], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::toggleRollUp);
    connect(m_buttons[TbsCaptionButton::Close], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::close);
}

void TbsCaptionBar::refreshButtons()
{
    const auto icons = m_skin->borderIcons();
    m_buttons[TbsCaptionButton::SystemMenu]->setVisible(icons & TbsBusinessSkinForm::biSystemMenu);
    m_buttons[TbsCaptionButton::Minimize]->setVisible(icons & TbsBusinessSkinForm::biMinimize);
    m_buttons[TbsCaptionButton::Maximize]->setVisible(icons & TbsBusinessSkinForm::biMaximize);
    m_buttons[TbsCaptionButton::RollUp]->setVisible(icons & TbsBusinessSkinForm::biRollUp);
    for (TbsCaptionButton *b : m_buttons)
        b->refresh();
    relayout();
}

void TbsCaptionBar::relayout()
{
    const int spacing = m_skin->skinData() ? m_skin->skinData()->metric(QStringLiteral("CaptionButtonSpacing"), 2) : 2;
    const QSize bs = m_buttons[0]->sizeHint();
    const int top = (height() - bs.height()) / 2;
    m_buttons[TbsCaptionButton::SystemMenu]->setGeometry(3, top, bs.width(), bs.height());
    // Right to left: close, maximize, minimize, roll-up.
    int x = width() - 3;
    for (auto k : {TbsCaptionButton::Close, TbsCaptionButton::Maximize, TbsCaptionButton::Minimize,
                   TbsCaptionButton::RollUp}) {
        TbsCaptionButton *b = m_buttons[k];
        if (b->isHidden())
            continue;
        x -= bs.width();
        b->setGeometry(x, top, bs.width(), bs.height());
        x -= spacing;
    }
    update();
}

void TbsCaptionBar::resizeEvent(QResizeEvent *) { relayout(); }

void TbsCaptionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = m_skin->form()->palette();
    const bool active = m_skin->active();
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, active ? skinColor(m_skin, "CaptionTop", pal.color(QPalette::Light))
                           : skinColor(m_skin, "CaptionInactiveTop", pal.color(QPalette::Light)));
    g.setColorAt(1, active ? skinColor(m_skin, "CaptionBottom", pal.color(QPalette::Mid))
                           : skinColor(m_skin, "CaptionInactiveBottom", pal.color(QPalette::Midlight)));
    p.fillRect(rect(), g);
    p.setPen(skinColor(m_skin, "BevelShadow", pal.color(QPalette::Dark)));
    p.drawLine(0, height() - 1, width() - 1, height() - 1);

    int left = 6;
    if (!m_buttons[TbsCaptionButton::SystemMenu]->isHidden())
        left = m_buttons[TbsCaptionButton::SystemMenu]->geometry().right() + 6;
    int right = width() - 6;
    for (TbsCaptionButton *b : m_buttons)
        if (!b->isHidden() && b->kind() != TbsCaptionButton::SystemMenu)
            right = qMin(right, b->geometry().left() - 6);
    const QRect textRect(left, 0, qMax(0, right - left), height() - 1);
    p.setFont(m_skin->captionFont());
    p.setPen(active ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Dark));
    const QString text = QFontMetrics(m_skin->captionFont()).elidedText(m_skin->form()->windowTitle(),
                                                                         Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TbsCaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (m_track != Track::None) {
        endTrack(event->button() == Qt::LeftButton);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_drag = Drag::Pending;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressWindowPos = m_skin->form()->pos();
}

void TbsCaptionBar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_track != Track::None) {
        trackTo(global - m_trackStartCursor + m_trackKeys);
        return;
    }
    if (m_drag == Drag::Pending && (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance()) {
        // A maximized window stays where it is.
        if (m_skin->isMaximized()) {
            m_drag = Drag::None;
            return;
        }
        // The window manager moves it where it can; otherwise we do.
        QWindow *win = m_skin->form()->windowHandle();
        if (win && win->startSystemMove()) {
            m_drag = Drag::None;
            return;
        }
        m_drag = Drag::Manual;
    }
    if (m_drag == Drag::Manual)
        m_skin->form()->move(reachable(m_pressWindowPos + (global - m_pressGlobal)));
}

void TbsCaptionBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag = Drag::None;
    QWidget::mouseReleaseEvent(event);
}

void TbsCaptionBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_drag = Drag::None;
    if (event->button() == Qt::LeftButton && (m_skin->borderIcons() & TbsBusinessSkinForm::biMaximize))
        m_skin->toggleMaximize();
}

void TbsCaptionBar::contextMenuEvent(QContextMenuEvent *event) { m_skin->popupSystemMenu(event->globalPos()); }

void TbsCaptionBar::beginTrack(Track track)
{
    m_track = track;
    m_trackStartCursor = QCursor::pos();
    m_trackKeys = QPoint();
    m_trackStartGeometry = m_skin->form()->geometry();
    setMouseTracking(true);
    m_focusBeforeTrack = QApplication::focusWidget();
    setFocus(Qt::OtherFocusReason);
    // Platforms without grabs (offscreen) still deliver to the focus widget.
    m_grabbed = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (m_grabbed) {
        grabMouse(track == Track::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
        grabKeyboard();
    }
}

QPoint TbsCaptionBar::reachable(const QPoint &topLeft) const
{
    QWidget *form = m_skin->form();
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = form->screen();
    return screen ? withCaptionReachable(topLeft, form->size(), screen->availableGeometry(), m_skin->captionHeight())
                  : topLeft;
}

void TbsCaptionBar::trackTo(const QPoint &offset)
{
    QWidget *form = m_skin->form();
    if (m_track == Track::Move)
        form->move(reachable(m_trackStartGeometry.topLeft() + offset));
    else if (m_track == Track::Size)
        form->setGeometry(resizedGeometry(m_trackStartGeometry, Qt::RightEdge | Qt::BottomEdge, offset,
                                          form->minimumSize(), form->maximumSize()));
}

void TbsCaptionBar::endTrack(bool keep)
{
    if (!keep)
        m_skin->form()->setGeometry(m_trackStartGeometry);
    m_track = Track::None;
    setMouseTracking(false);
    if (m_grabbed) {
        releaseMouse();
        releaseKeyboard();
        m_grabbed = false;
    }
    if (m_focusBeforeTrack)
        m_focusBeforeTrack->setFocus(Qt::OtherFocusReason);
}

void TbsCaptionBar::keyPressEvent(QKeyEvent *event)
{
    if (m_track == Track::None) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        m_trackKeys.rx() -= keyStep;
        break;
    case Qt::Key_Right:
        m_trackKeys.rx() += keyStep;
        break;
    case Qt::Key_Up:
        m_trackKeys.ry() -= keyStep;
        break;
    case Qt::Key_Down:
        m_trackKeys.ry() += keyStep;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endTrack(true);
        return;
    case Qt::Key_Escape:
        endTrack(false);
        return;
    default:
        return;
    }
    trackTo(QCursor::pos() - m_trackStartCursor + m_trackKeys);
}

// ---------------------------------------------------------------------------
// Keeping the caption on screen

QRect placedOnScreen(const QRect &frame, const QRect &available, const QSize &minimum)
{
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()).expandedTo(minimum));
    r.moveCenter(available.center());
    // Larger than the screen even so: the caption's left end, with the
    // system menu, stays reachable.
    if (r.top() < available.top())
        r.moveTop(available.top());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    return r;
}

QPoint withCaptionReachable(const QPoint &topLeft, const QSize &size, const QRect &available, int captionHeight)
{
    if (available.isEmpty())
        return topLeft;
    const int grip = qMin(size.width(), 64);
    const int x = qBound(available.left() - size.width() + grip, topLeft.x(), available.right() + 1 - grip);
    const int y = qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - captionHeight));
    return {x, y};
}

// ---------------------------------------------------------------------------
// Border edges

QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minSize,
                      const QSize &maxSize)
{
    QRect r = start;
    auto clampW = [&](int w) { return qBound(minSize.width(), w, qMax(minSize.width(), maxSize.width())); };
    auto clampH = [&](int h) { return qBound(minSize.height(), h, qMax(minSize.height(), maxSize.height())); };
    if (edges & Qt::LeftEdge) {
        const int w = clampW(start.width() - delta.x());
        r.setLeft(start.right() + 1 - w);
    } else if (edges & Qt::RightEdge) {
        r.setWidth(clampW(start.width() + delta.x()));
    }
    if (edges & Qt::TopEdge) {
        const int h = clampH(start.height() - delta.y());
        r.setTop(start.bottom() + 1 - h);
    } else if (edges & Qt::BottomEdge) {
        r.setHeight(clampH(start.height() + delta.y()));
    }
    return r;
}

TbsFrameEdge::TbsFrameEdge(Qt::Edge side, TbsBusinessSkinForm *skin, QWidget *form)
    : QWidget(form), m_side(side), m_skin(skin)
{
    static const QHash<int, const char *> names = {{Qt::TopEdge, "bsFrameTop"},
                                                   {Qt::BottomEdge, "bsFrameBottom"},
                                                   {Qt::LeftEdge, "bsFrameLeft"},
                                                   {Qt::RightEdge, "bsFrameRight"}};
    setObjectName(QLatin1String(names.value(side)));
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

Qt::Edges TbsFrameEdge::edgesAt(const QPoint &pos) const
{
    const int grip = qMax(12, m_skin->borderWidth() * 3);
    Qt::Edges edges = m_side;
    // Positions along the window, so corners reach round the bend.
    const QPoint at = mapTo(m_skin->form(), pos);
    const QWidget *form = m_skin->form();
    if (m_side == Qt::TopEdge || m_side == Qt::BottomEdge) {
        if (at.x() < grip)
            edges |= Qt::LeftEdge;
        else if (at.x() >= form->width() - grip)
            edges |= Qt::RightEdge;
    } else {
        if (at.y() < grip)
            edges |= Qt::TopEdge;
        else if (at.y() >= form->height() - grip)
            edges |= Qt::BottomEdge;
    }
    return edges;
}

Qt::Edges TbsFrameEdge::resizableEdges(Qt::Edges edges) const
{
    if (m_skin->isMaximized())
        return {};
    if (m_skin->isRolledUp())
        edges &= ~(Qt::TopEdge | Qt::BottomEdge);
    return edges;
}

void TbsFrameEdge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.translate(-pos());
    paintFrameRing(p, m_skin, m_skin->active());
}

void TbsFrameEdge::mousePressEvent(QMouseEvent *event)
{
    m_manual = false;
    m_pressEdges = resizableEdges(edgesAt(event->position().toPoint()));
    if (event->button() != Qt::LeftButton || !m_pressEdges)
        return;
    QWindow *win = m_skin->form()->windowHandle();
    if (win && win->startSystemResize(m_pressEdges))
        return;
    m_manual = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = m_skin->form()->geometry();
}

void TbsFrameEdge::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manual && (event->buttons() & Qt::LeftButton)) {
        QWidget *form = m_skin->form();
        form->setGeometry(resizedGeometry(m_pressGeometry, m_pressEdges,
                                          event->globalPosition().toPoint() - m_pressGlobal, form->minimumSize(),
                                          form->maximumSize()));
        return;
    }
    const Qt::Edges e = resizableEdges(edgesAt(event->position().toPoint()));
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v)
        setCursor(((e & Qt::LeftEdge) != 0) == ((e & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (h)
        setCursor(Qt::SizeHorCursor);
    else if (v)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void TbsFrameEdge::mouseReleaseEvent(QMouseEvent *) { m_manual = false; }

// ---------------------------------------------------------------------------
// The skinned form

TbsBusinessSkinForm::TbsBusinessSkinForm(TForm *form) : QObject(form), m_form(form)
{
    Q_ASSERT(form);
    setObjectName(QStringLiteral("bsBusinessSkinForm1"));
    m_captionFont = fontFromHeight(SkinFamily::Arial, 14, true);
    m_menuFont = fontFromHeight(SkinFamily::Arial, 14);

    form->setWindowFlag(Qt::FramelessWindowHint, true);
    m_caption = new TbsCaptionBar(this, form); // owned by the form
    const Qt::Edge sides[4] = {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge};
    for (int i = 0; i < 4; ++i)
        m_edges[i] = new TbsFrameEdge(sides[i], this, form); // owned by the form

    m_menu = new QMenu(form); // owned by the form
    m_menu->setObjectName(QStringLiteral("bsSystemMenu"));
    m_actRestore = m_menu->addAction(QStringLiteral("還原"), this, &TbsBusinessSkinForm::restore);
    m_actMove = m_menu->addAction(QStringLiteral("移動"), this, &TbsBusinessSkinForm::beginMove);
    m_actSize = m_menu->addAction(QStringLiteral("大小"), this, &TbsBusinessSkinForm::beginSize);
    m_actMinimize = m_menu->addAction(QStringLiteral("最小化"), this, &TbsBusinessSkinForm::minimize);
    m_actMaximize = m_menu->addAction(QStringLiteral("最大化"), this, &TbsBusinessSkinForm::maximize);
    m_menu->addSeparator();
    m_actClose = m_menu->addAction(QStringLiteral("關閉"), this, &TbsBusinessSkinForm::close);
    m_actClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    m_actClose->setShortcutVisibleInContextMenu(true);
    connect(m_menu, &QMenu::aboutToShow, this, &TbsBusinessSkinForm::applyMenuSheet);
    connect(m_menu, &QMenu::aboutToShow, this, &TbsBusinessSkinForm::updateMenuStates);

    auto *menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), form); // owned by the form
    connect(menuKey, &QShortcut::activated, this, [this] {
        popupSystemMenu(m_caption->mapToGlobal(QPoint(0, m_caption->height())));
    });
    auto *closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), form); // owned by the form
    connect(closeKey, &QShortcut::activated, this, &TbsBusinessSkinForm::close);

    m_caption->setAccessibleName(form->windowTitle());
    form->installEventFilter(this);
    applySkin();
}

TbsBusinessSkinForm::~TbsBusinessSkinForm()
{
    // The frame's widgets point back here; they go with the component.
    m_form->removeEventFilter(this);
    delete m_menu;
    delete m_caption;
    for (TbsFrameEdge *e : m_edges)
        delete e;
}

void TbsBusinessSkinForm::setSkinData(TbsSkinData *skinData)
{
    if (m_skinData)
        disconnect(m_skinData, nullptr, this, nullptr);
    m_skinData = skinData;
    if (skinData)
        connect(skinData, &TbsSkinData::skinChanged, this, &TbsBusinessSkinForm::applySkin);
    applySkin();
}

void TbsBusinessSkinForm::setBorderIcons(BorderIcons icons)
{
    m_icons = icons;
    m_caption->refreshButtons();
}

void TbsBusinessSkinForm::setCaptionFont(const QFont &font)
{
    m_captionFont = font;
    m_caption->update();
}

int TbsBusinessSkinForm::borderWidth() const
{
    return m_skinData && m_skinData->isLoaded() ? m_skinData->metric(QStringLiteral("BorderWidth"), defaultBorder)
                                                : defaultBorder;
}

int TbsBusinessSkinForm::captionHeight() const
{
    return m_skinData && m_skinData->isLoaded()
               ? m_skinData->metric(QStringLiteral("CaptionHeight"), defaultCaption)
               : defaultCaption;
}

QMargins TbsBusinessSkinForm::frameMargins() const
{
    const int b = borderWidth();
    return {b, b + captionHeight(), b, b};
}

QSize TbsBusinessSkinForm::clientSizeToWindowSize(const QSize &client) const
{
    const QMargins m = frameMargins();
    return client.grownBy(m);
}

QSize TbsBusinessSkinForm::windowSizeToClientSize(const QSize &window) const
{
    return window.shrunkBy(frameMargins()).expandedTo(QSize(0, 0));
}

void TbsBusinessSkinForm::setClientSize(const QSize &client)
{
    const QSize size = clientSizeToWindowSize(client);
    if (m_rolledUp)
        m_unrolledSize = size;
    else
        m_form->resize(size);
}

QRect TbsBusinessSkinForm::clientRect() const { return m_form->rect().marginsRemoved(frameMargins()); }

int TbsBusinessSkinForm::rolledUpHeight() const { return 2 * borderWidth() + captionHeight(); }

bool TbsBusinessSkinForm::active() const { return m_form->isActiveWindow(); }

void TbsBusinessSkinForm::applySkin()
{
    if (m_skinData && m_skinData->isLoaded()) {
        const QPalette pal = m_skinData->palette();
        m_form->setPalette(pal);
        // The menu takes its sheet when it is first shown: parsing it at
        // every open would cost more than the rest of the frame.
        m_menuSheet = m_skinData->styleSheet();
        m_menuSheetPending = true;
        const QColor text = pal.color(QPalette::Text);
        m_actRestore->setIcon(glyphIcon(CaptionGlyph::Restore, text, Qt::white, pal.color(QPalette::Disabled, QPalette::Text)));
        m_actMinimize->setIcon(glyphIcon(CaptionGlyph::Minimize, text, Qt::white, pal.color(QPalette::Disabled, QPalette::Text)));
        m_actMaximize->setIcon(glyphIcon(CaptionGlyph::Maximize, text, Qt::white, pal.color(QPalette::Disabled, QPalette::Text)));
        m_actClose->setIcon(glyphIcon(CaptionGlyph::Close, text, Qt::white, pal.color(QPalette::Disabled, QPalette::Text)));
    }
    m_menu->setFont(m_menuFont);
    // The client area is the contents rectangle; the frame lives in its margins.
    m_form->setContentsMargins(frameMargins());
    m_caption->refreshButtons();
    layoutFrame();
}

void TbsBusinessSkinForm::layoutFrame()
{
    const int b = borderWidth();
    const int w = m_form->width(), h = m_form->height();
    m_caption->setGeometry(b, b, qMax(0, w - 2 * b), captionHeight());
    m_edges[0]->setGeometry(0, 0, w, b);
    m_edges[1]->setGeometry(0, h - b, w, b);
    m_edges[2]->setGeometry(0, b, b, qMax(0, h - 2 * b));
    m_edges[3]->setGeometry(w - b, b, b, qMax(0, h - 2 * b));
    m_caption->raise();
    for (TbsFrameEdge *e : m_edges)
        e->raise();
}

bool TbsBusinessSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            layoutFrame();
            break;
        case QEvent::WindowTitleChange:
            m_caption->setAccessibleName(m_form->windowTitle());
            m_caption->update();
            break;
        case QEvent::ActivationChange:
        case QEvent::PaletteChange:
            m_caption->update();
            for (TbsCaptionButton *b : {m_caption->button(TbsCaptionButton::SystemMenu),
                                        m_caption->button(TbsCaptionButton::Minimize),
                                        m_caption->button(TbsCaptionButton::Maximize),
                                        m_caption->button(TbsCaptionButton::RollUp),
                                        m_caption->button(TbsCaptionButton::Close)})
                b->update();
            for (TbsFrameEdge *e : m_edges)
                e->update();
            break;
        case QEvent::ChildAdded:
            // Widgets added later stay below the frame.
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType())
                QMetaObject::invokeMethod(this, &TbsBusinessSkinForm::layoutFrame, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TbsBusinessSkinForm::minimize()
{
    if (m_icons & biMinimize)
        m_form->showMinimized();
}

void TbsBusinessSkinForm::maximize()
{
    if (m_rolledUp)
        rollDown();
    if (m_maximized)
        return;
    // Done here rather than by the window manager: a frameless window is
    // not maximized by every one, and not at all without one.
    QScreen *screen = m_form->screen() ? m_form->screen() : QGuiApplication::primaryScreen();
    m_normalGeometry = m_form->geometry();
    m_maximized = true;
    if (screen)
        m_form->setGeometry(screen->availableGeometry());
    m_caption->refreshButtons();
    emit maximizedChanged(true);
}

void TbsBusinessSkinForm::restore()
{
    if (m_form->isMinimized()) {
        m_form->showNormal();
        return;
    }
    if (m_rolledUp) {
        rollDown();
        return;
    }
    if (!m_maximized)
        return;
    m_maximized = false;
    m_form->setGeometry(m_normalGeometry);
    m_caption->refreshButtons();
    emit maximizedChanged(false);
}

void TbsBusinessSkinForm::toggleMaximize()
{
    if (!m_maximized) {
        maximize();
        return;
    }
    rollDown();
    restore();
}

void TbsBusinessSkinForm::rollUp()
{
    if (m_rolledUp)
        return;
    m_rolledUp = true;
    m_unrolledSize = m_form->size();
    m_unrolledMax = m_form->maximumSize();
    // The client widgets keep their places and are cut off by the window;
    // the layout must not push the window back open.
    if (QLayout *l = m_form->layout())
        l->setEnabled(false);
    const int h = rolledUpHeight();
    m_form->setMinimumHeight(h);
    m_form->setMaximumHeight(h);
    m_form->resize(m_form->width(), h);
    layoutFrame();
    m_caption->refreshButtons();
    emit rollUpChanged(true);
}

void TbsBusinessSkinForm::rollDown()
{
    if (!m_rolledUp)
        return;
    m_rolledUp = false;
    m_form->setMinimumSize(0, 0); // the layout sets it again
    m_form->setMaximumSize(m_unrolledMax);
    if (QLayout *l = m_form->layout()) {
        l->setEnabled(true);
        l->invalidate();
        l->activate();
    }
    m_form->resize(m_form->width(), m_unrolledSize.height());
    layoutFrame();
    m_caption->refreshButtons();
    emit rollUpChanged(false);
}

void TbsBusinessSkinForm::toggleRollUp()
{
    if (m_rolledUp)
        rollDown();
    else
        rollUp();
}

void TbsBusinessSkinForm::close() { m_form->close(); }

void TbsBusinessSkinForm::beginMove()
{
    if (!m_maximized)
        m_caption->beginTrack(TbsCaptionBar::Track::Move);
}

void TbsBusinessSkinForm::beginSize()
{
    if (!m_maximized && !m_rolledUp)
        m_caption->beginTrack(TbsCaptionBar::Track::Size);
}

void TbsBusinessSkinForm::updateMenuStates()
{
    const bool minimized = m_form->isMinimized();
    m_actRestore->setEnabled(m_maximized || m_rolledUp || minimized);
    m_actMove->setEnabled(!m_maximized && !minimized);
    m_actSize->setEnabled(!m_maximized && !m_rolledUp && !minimized);
    m_actMinimize->setEnabled((m_icons & biMinimize) && !minimized);
    m_actMaximize->setEnabled((m_icons & biMaximize) && (!m_maximized || m_rolledUp));
}

void TbsBusinessSkinForm::applyMenuSheet()
{
    if (!m_menuSheetPending)
        return;
    m_menuSheetPending = false;
    m_menu->setStyleSheet(m_menuSheet);
}

QMenu *TbsBusinessSkinForm::systemMenu()
{
    applyMenuSheet();
    updateMenuStates();
    return m_menu;
}

void TbsBusinessSkinForm::popupSystemMenu(const QPoint &globalPos)
{
    if (!(m_icons & biSystemMenu))
        return;
    applyMenuSheet();
    updateMenuStates();
    m_menu->popup(globalPos);
}

/*
 * Draws a skinned window's title bar and turns clicks, drags and keys on it into calls on the skin
 * or moves of its form. Each button asks the skin for the window's state when it refreshes or
 * paints, so it keeps no copy that could go stale. The bar has two separate ways of moving: a drag
 * that starts with a press on it, and a tracking mode started by beginTrack and finished by
 * endTrack. Both compute the new place from positions saved at the start. The two free functions
 * at the end hold the plain rectangle arithmetic.
 */
#include "platform/skin/skincaption_p.h"

#include "platform/skin/skindata.h"
#include "platform/skin/skinedges_p.h"
#include "platform/forms/form.h"
#include "platform/skin/skinform.h"
#include "platform/skin/skinframe_p.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int keyStep = 8; // pixels per arrow key while moving or sizing

// A form without skin data counts as having effects on, so hover feedback still works there.
bool effectsOn(const TbsBusinessSkinForm *skin) { return !skin->skinData() || skin->skinData()->enableSkinEffects(); }

} // namespace

// ---------------------------------------------------------------------------
// Caption buttons

TbsCaptionButton::TbsCaptionButton(Kind kind, TbsBusinessSkinForm *skin, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_skin(skin)
{
    // Indexed by Kind, so the names must stay in the order of the enum; a new kind needs its name
    // in the same place.
    static const char *const names[] = {"bsCaptionSystemMenu", "bsCaptionMinimize", "bsCaptionMaximize",
                                        "bsCaptionRollUp", "bsCaptionClose"};
    setObjectName(QLatin1String(names[kind]));
    setFocusPolicy(Qt::NoFocus);
    // Has Qt repaint the button when the mouse enters or leaves; paintEvent reads underMouse() and
    // would otherwise show an outdated hover state.
    setAttribute(Qt::WA_Hover);
    // Asks the skin whether it is maximized or rolled up, so the skin must be able to answer
    // before its caption bar is built.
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
    // Reached only with a value outside the enum; every listed kind has returned by now.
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
    // Half a pixel in on each side, so that the one-pixel outline falls on whole pixels and is not
    // cut off: a button 22 wide gets an outline from 0.5 to 21.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Tested before the plain pressed case, so that a pressed close button keeps its own colour,
    // only darker, and does not take the common pressed look.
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
        // Partly transparent, so the caption's gradient shows through the highlight.
        fill.setAlpha(190);
        p.setPen(skinColor(m_skin, "BevelShadow", pal.color(QPalette::Dark)));
        p.setBrush(fill);
        p.drawRoundedRect(r, 3, 3);
    }
    if (!isEnabled())
        glyphColor.setAlpha(110);
    const qreal side = 10;
    // Rounded to whole pixels to keep the glyph sharp. A 22 by 18 button puts the box at (6, 4),
    // and at (6, 5) while pressed, which makes the glyph appear to sink.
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
    // For the other kinds the base class treats the second press as an ordinary press, so quick
    // repeated clicks all count.
    QAbstractButton::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------
// Caption bar

TbsCaptionBar::TbsCaptionBar(TbsBusinessSkinForm *skin, QWidget *form) : QWidget(form), m_skin(skin)
{
    setObjectName(QStringLiteral("bsCaptionBar"));
    setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole bar first: the form beneath is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Runs over the enum's values as numbers: SystemMenu must stay first and Close last, and
    // m_buttons needs a slot for each.
    for (int k = TbsCaptionButton::SystemMenu; k <= TbsCaptionButton::Close; ++k)
        m_buttons[k] = new TbsCaptionButton(TbsCaptionButton::Kind(k), skin, this); // owned by the bar
    connect(m_buttons[TbsCaptionButton::SystemMenu], &QAbstractButton::pressed, this, [this] {
        TbsCaptionButton *b = m_buttons[TbsCaptionButton::SystemMenu];
        // The menu opens on the press, not on the click. The button is raised first, so that it
        // does not stay drawn as pressed if the menu takes the mouse release.
        b->setDown(false);
        m_skin->popupSystemMenu(b->mapToGlobal(QPoint(0, b->height())));
    });
    connect(m_buttons[TbsCaptionButton::Minimize], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::minimize);
    connect(m_buttons[TbsCaptionButton::Maximize], &QAbstractButton::clicked, skin,
            &TbsBusinessSkinForm::toggleMaximize);
    connect(m_buttons[TbsCaptionButton::RollUp], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::toggleRollUp);
    connect(m_buttons[TbsCaptionButton::Close], &QAbstractButton::clicked, skin, &TbsBusinessSkinForm::close);
}

// Visibility is set before relayout, which gives hidden buttons no room. Call this when the border
// icons or the window's maximized or rolled-up state change.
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
    // One button's size serves for all of them, as the hint depends on the skin and not on the
    // kind.
    const QSize bs = m_buttons[0]->sizeHint();
    const int top = (height() - bs.height()) / 2;
    m_buttons[TbsCaptionButton::SystemMenu]->setGeometry(3, top, bs.width(), bs.height());
    // Right to left: close, maximize, minimize, roll-up.
    int x = width() - 3;
    // With a bar 300 wide, buttons 22 wide and a spacing of 2, close lands at 275, maximize at
    // 251, minimize at 227 and roll-up at 203. A hidden button leaves no gap; the ones after it
    // move right.
    for (auto k : {TbsCaptionButton::Close, TbsCaptionButton::Maximize, TbsCaptionButton::Minimize,
                   TbsCaptionButton::RollUp}) {
        TbsCaptionButton *b = m_buttons[k];
        // isHidden and not !isVisible: before the window is shown no button is visible yet, and
        // all would be skipped.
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
    // The system menu button at 3 with a width of 22 ends at pixel 24, so the title starts at 30;
    // without the button it starts at 6.
    if (!m_buttons[TbsCaptionButton::SystemMenu]->isHidden())
        left = m_buttons[TbsCaptionButton::SystemMenu]->geometry().right() + 6;
    int right = width() - 6;
    for (TbsCaptionButton *b : m_buttons)
        if (!b->isHidden() && b->kind() != TbsCaptionButton::SystemMenu)
            right = qMin(right, b->geometry().left() - 6);
    // On a very narrow bar the buttons can leave less than nothing for the title; the width then
    // stops at zero. The last row is left to the line drawn above.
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
        // While tracking, a left click accepts the new geometry and any other button restores the
        // old one. The press is used up by this and starts no drag.
        endTrack(event->button() == Qt::LeftButton);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only armed here: the window stays put until the cursor has gone the drag distance, so a
    // slightly shaky click does not move it.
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
            // Gives up the drag until the next press, even if the window is restored meanwhile
            // with the button still held.
            m_drag = Drag::None;
            return;
        }
        // The window manager moves it where it can; otherwise we do. Either
        // way it first catches up with the cursor, which has gone the drag
        // distance already: the window system's move follows the cursor from
        // where it is when the move starts.
        m_skin->form()->move(reachable(m_pressWindowPos + (global - m_pressGlobal)));
        QWindow *win = m_skin->form()->windowHandle();
        if (win && win->startSystemMove()) {
            // The window system now does the moving; staying in the drag would have both place the
            // window.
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
    // A double click is no start of a drag, so its second press leaves nothing armed.
    m_drag = Drag::None;
    if (event->button() == Qt::LeftButton && (m_skin->borderIcons() & TbsBusinessSkinForm::biMaximize))
        m_skin->toggleMaximize();
}

void TbsCaptionBar::contextMenuEvent(QContextMenuEvent *event) { m_skin->popupSystemMenu(event->globalPos()); }

// Saves all that endTrack needs to undo the change. Expects Move or Size, since None would take
// the grabs without a mode in which a click or key could release them.
void TbsCaptionBar::beginTrack(Track track)
{
    m_track = track;
    m_trackStartCursor = QCursor::pos();
    m_trackKeys = QPoint();
    m_trackStartGeometry = m_skin->form()->geometry();
    // Move events must arrive with no button held, as tracking can start from a menu command or a
    // key.
    setMouseTracking(true);
    // Read before setFocus, which would make the bar itself the answer.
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
    // The screen under the cursor, not the window's own, so that the window can be dragged across
    // to another monitor. The form's screen serves when the cursor is on none.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = form->screen();
    return screen ? withCaptionReachable(topLeft, form->size(), screen->availableGeometry(), m_skin->captionHeight())
                  : topLeft;
}

// The offset is the total since beginTrack, applied to the saved geometry, so repeated calls do
// not add up. Sizing works on the right and bottom edges.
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
    // Must come before the mode is left only in the sense that the saved geometry is still that of
    // this run; the next beginTrack overwrites it.
    if (!keep)
        m_skin->form()->setGeometry(m_trackStartGeometry);
    m_track = Track::None;
    setMouseTracking(false);
    if (m_grabbed) {
        releaseMouse();
        releaseKeyboard();
        m_grabbed = false;
    }
    // Null when nothing had the focus or when that widget was destroyed during tracking.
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
        // Other keys are swallowed while tracking, so they do not reach the form.
        return;
    }
    // Mouse and keys add up: with the cursor 10 pixels right of its start and two presses of
    // Right, the offset is 10 + 16 = 26.
    trackTo(QCursor::pos() - m_trackStartCursor + m_trackKeys);
}

// ---------------------------------------------------------------------------
// Keeping the caption on screen

QRect placedOnScreen(const QRect &frame, const QRect &available, const QSize &minimum)
{
    // The minimum is applied last and wins over the screen. A 2400 by 800 frame on a 1920 by 1040
    // area with a smaller minimum becomes 1920 by 800 and, once centred, has its top at 120.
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
    // At least 64 pixels of the width stay on the screen, or all of a narrower window. For a width
    // of 800 on an area from 0 to 1919, x may run from -736 to 1856.
    const int grip = qMin(size.width(), 64);
    const int x = qBound(available.left() - size.width() + grip, topLeft.x(), available.right() + 1 - grip);
    // The whole caption stays within the area's height. The inner qMax keeps the upper limit from
    // falling below the lower one when the area is shorter than the caption, as qBound needs them
    // in order.
    const int y = qBound(available.top(), topLeft.y(), qMax(available.top(), available.bottom() + 1 - captionHeight));
    return {x, y};
}

#pragma once
// The caption bar and its buttons: the window's title, the caption buttons,
// and moving or sizing the window by dragging the bar or by keys. A child of
// the skinned form, placed in its frame's top margin.
#include "platform/skin/skinglyphs_p.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class TbsBusinessSkinForm;
class TbsCaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { SystemMenu, Minimize, Maximize, RollUp, Close };
    TbsCaptionButton(Kind kind, TbsBusinessSkinForm *skin, QWidget *parent);
    Kind kind() const { return m_kind; }
    // Tool tip, accessible name and glyph for the window's state.
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    CaptionGlyph glyph() const;
    Kind m_kind;
    TbsBusinessSkinForm *m_skin;
};

class TbsCaptionBar : public QWidget {
    Q_OBJECT
public:
    enum class Track { None, Move, Size };
    TbsCaptionBar(TbsBusinessSkinForm *skin, QWidget *form);
    TbsCaptionButton *button(TbsCaptionButton::Kind kind) const { return m_buttons[kind]; }
    void relayout();
    void refreshButtons();
    // Moving or sizing the window by mouse and arrow keys until a click,
    // Enter or Esc (which puts the window back).
    void beginTrack(Track track);
    Track track() const { return m_track; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void trackTo(const QPoint &offset);
    QPoint reachable(const QPoint &topLeft) const;
    void endTrack(bool keep);

    TbsBusinessSkinForm *m_skin;
    TbsCaptionButton *m_buttons[5] = {};
    enum class Drag { None, Pending, Manual } m_drag = Drag::None;
    QPoint m_pressGlobal;
    QPoint m_pressWindowPos;
    Track m_track = Track::None;
    QPoint m_trackStartCursor;
    QPoint m_trackKeys;
    QRect m_trackStartGeometry;
    QPointer<QWidget> m_focusBeforeTrack;
    bool m_grabbed = false;
};

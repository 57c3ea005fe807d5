#pragma once
// The frame's own widgets: caption bar, caption buttons and border edges.
// They are children of the skinned form, placed in its frame margins.
#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class TbsBusinessSkinForm;

enum class CaptionGlyph { SystemMenu, Minimize, Maximize, Restore, RollUp, RollDown, Close };
void paintCaptionGlyph(QPainter &p, const QRectF &box, CaptionGlyph glyph, const QColor &color);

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

class TbsFrameEdge : public QWidget {
    Q_OBJECT
public:
    TbsFrameEdge(Qt::Edge side, TbsBusinessSkinForm *skin, QWidget *form);
    // The edges that a press at `pos` resizes (corners take two).
    Qt::Edges edgesAt(const QPoint &pos) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Qt::Edges resizableEdges(Qt::Edges edges) const;
    Qt::Edge m_side;
    TbsBusinessSkinForm *m_skin;
    Qt::Edges m_pressEdges;
    bool m_manual = false;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};

// The window geometry after dragging `edges` of `start` by `delta`, kept
// within the size limits; the opposite edges stay where they are.
QRect resizedGeometry(const QRect &start, Qt::Edges edges, const QPoint &delta, const QSize &minSize,
                      const QSize &maxSize);

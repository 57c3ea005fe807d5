#pragma once
// The frame's border edges: they paint the border ring and resize the
// window from its sides and corners. Children of the skinned form, placed in
// its frame margins.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class TbsBusinessSkinForm;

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

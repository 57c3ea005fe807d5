#pragma once
// The title row and the indicator column: headers whose sections the grid
// paints as fixed cells.
#include <QHeaderView>

class TCustomDBGrid;

class TGridHeader : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, TCustomDBGrid *grid);

    int extent = 0; // title row height or indicator column width

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click on the indicator moves to that record.
    void mousePressEvent(QMouseEvent *event) override;

private:
    TCustomDBGrid *m_grid;
};

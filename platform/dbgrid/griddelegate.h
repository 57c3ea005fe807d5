#pragma once
// The data cells' delegate: paints each cell through the grid and edits it
// in a line edit that writes through the dataset.
#include <QPointer>
#include <QStyledItemDelegate>

class TCustomDBGrid;

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TCustomDBGrid *grid);

    QWidget *editor() const { return m_editor; }
    void forget(QWidget *editor)
    {
        if (m_editor == editor)
            m_editor = nullptr;
    }
    bool commitFailed() const { return m_failed; }
    void clearFailure() { m_failed = false; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TCustomDBGrid *m_grid;
    mutable QPointer<QWidget> m_editor;
    mutable bool m_failed = false;
};

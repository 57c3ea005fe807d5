#pragma once
// The data grid base: a table view bound to a data source, with one column
// per field when no columns are designed.
#include "datasourcemodel.h"

#include <QTableView>
#include <QPointer>

class TCustomDBGrid;

class TColumn {
public:
    TColumn(TCustomDBGrid *grid, int index) : m_grid(grid), m_index(index) {}
    int index() const { return m_index; }
    TField *field() const;
    QString titleCaption() const;
    void setTitleCaption(const QString &caption);

private:
    TCustomDBGrid *m_grid;
    int m_index;
};

class TCustomDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TCustomDBGrid(QWidget *parent = nullptr);
    ~TCustomDBGrid() override;

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_model->dataSource(); }
    TDataSet *dataSet() const { return m_model->dataSet(); }
    TDataSourceModel *dataModel() const { return m_model; }

    int columnCount() const;
    TColumn column(int index);

private:
    TDataSourceModel *m_model; // child of the grid
};

#include "dbgrid.h"

#include <QHeaderView>

TField *TColumn::field() const
{
    TDataSet *ds = m_grid->dataSet();
    if (!ds || !ds->active() || m_index >= ds->fieldCount())
        return nullptr;
    return &ds->field(m_index);
}

QString TColumn::titleCaption() const
{
    return m_grid->dataModel()->headerData(m_index, Qt::Horizontal).toString();
}

void TColumn::setTitleCaption(const QString &caption)
{
    m_grid->dataModel()->setHeaderData(m_index, Qt::Horizontal, caption);
}

TCustomDBGrid::TCustomDBGrid(QWidget *parent) : QTableView(parent), m_model(new TDataSourceModel(this))
{
    setModel(m_model);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

TCustomDBGrid::~TCustomDBGrid() = default;

void TCustomDBGrid::setDataSource(TDataSource *source) { m_model->setDataSource(source); }

int TCustomDBGrid::columnCount() const { return m_model->columnCount(); }

TColumn TCustomDBGrid::column(int index)
{
    if (index < 0 || index >= columnCount())
        throw EDatabaseError(QStringLiteral("%1：欄位索引 %2 超出範圍").arg(objectName()).arg(index));
    return TColumn(this, index);
}

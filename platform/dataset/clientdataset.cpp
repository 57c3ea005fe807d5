/*
 * Fills an in-memory dataset either from its own field definitions or through a provider found by
 * name. The provider checks that it has a source and that command text is allowed, then runs the
 * command; the result becomes fields first and rows second, because setRows() completes the reset
 * that buildFields() begins. A data source only records which dataset is linked and announces a
 * change of it.
 */
#include "platform/dataset/clientdataset.h"

TDataSetProvider::TDataSetProvider(QObject *owner) : QObject(owner) {}

TResultSet TDataSetProvider::getRecords(const QString &commandText, const QVariantList &params)
{
    if (!m_source)
        throw EDatabaseError(QStringLiteral("%1：未指定資料集").arg(objectName()));
    if (!commandText.isEmpty() && !m_allowCommandText)
        throw EDatabaseError(QStringLiteral("%1：不允許動態 SQL 指令").arg(objectName()));
    return m_source->execute(commandText, params);
}

TClientDataSet::TClientDataSet(QObject *owner) : TDataSet(owner) {}

void TClientDataSet::createDataSet()
{
    if (fieldDefs().isEmpty())
        throw EDatabaseError(QStringLiteral("%1：沒有欄位定義，無法建立資料集").arg(objectName()));
    close();
    buildFields(fieldDefs());
    setRows({});
}

TDataSetProvider *TClientDataSet::findProvider() const
{
    // The provider lives beside the dataset, in the same owner.
    if (QObject *owner = parent()) {
        if (auto *p = owner->findChild<TDataSetProvider *>(m_providerName, Qt::FindDirectChildrenOnly))
            return p;
    }
    return nullptr;
}

void TClientDataSet::open()
{
    if (active())
        return;
    if (m_providerName.isEmpty()) {
        TDataSet::open();
        return;
    }
    TDataSetProvider *provider = findProvider();
    if (!provider)
        throw EDatabaseError(QStringLiteral("%1：找不到資料提供者「%2」").arg(objectName(), m_providerName));
    TResultSet result = provider->getRecords(m_commandText, m_params);
    buildFields(result.columns);
    // Gives each row exactly one value per column: short rows are filled up with nulls.
    for (auto &row : result.rows)
        row.resize(result.columns.size());
    setRows(std::move(result.rows));
}

TDataSource::TDataSource(QObject *owner) : QObject(owner) {}

void TDataSource::setDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    emit dataSetChanged(dataSet);
}

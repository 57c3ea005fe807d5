#pragma once
// A Qt item model over a data source: one row per record, one column per
// field. Values come through the dataset's edit buffer, so a record being
// edited shows its new values.
#include "platform/dataset/clientdataset.h"

#include <QAbstractTableModel>
#include <QPointer>

class TDataSourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSourceModel(QObject *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    TDataSet *dataSet() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Writes through the dataset: moves to the row, enters edit mode, sets the
    // field from text. Conversion errors are raised (EDatabaseError) to the caller.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Column titles; empty means the field name.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

private:
    void attach(TDataSet *dataSet);

    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_dataSet;
    QList<QString> m_titles;
    QList<QMetaObject::Connection> m_links;
    bool m_resetting = false;
};

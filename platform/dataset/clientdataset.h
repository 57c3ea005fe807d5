#pragma once
// The in-memory dataset of the dialog: created from its own definitions, or
// filled from a provider that runs a command on a source dataset.
#include "platform/dataset/dataset.h"

#include <QVariantList>

// Rows as the provider hands them over: one value per column, a null QVariant
// for NULL, text or number otherwise as the column type says.
struct TResultSet {
    QList<TFieldDef> columns;
    std::vector<QList<QVariant>> rows;
};

// What a provider runs its command on (the database query dataset).
class TCommandSource {
public:
    virtual ~TCommandSource() = default;
    virtual TResultSet execute(const QString &commandText, const QVariantList &params) = 0;
};

class TDataSetProvider : public QObject {
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject *owner = nullptr);
    void setDataSet(TCommandSource *source) { m_source = source; }
    TCommandSource *dataSet() const { return m_source; }
    void setAllowCommandText(bool allow) { m_allowCommandText = allow; }
    bool allowCommandText() const { return m_allowCommandText; }

    TResultSet getRecords(const QString &commandText, const QVariantList &params);

private:
    TCommandSource *m_source = nullptr;
    bool m_allowCommandText = false;
};

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *owner = nullptr);

    // Builds the fields from the definitions and opens the dataset empty.
    void createDataSet();

    void setProviderName(const QString &name) { m_providerName = name; }
    const QString &providerName() const { return m_providerName; }
    void setCommandText(const QString &text) { m_commandText = text; }
    const QString &commandText() const { return m_commandText; }
    void setParams(const QVariantList &params) { m_params = params; }
    const QVariantList &params() const { return m_params; }

    // With a provider: runs the command and copies every row.
    void open() override;

private:
    TDataSetProvider *findProvider() const;

    QString m_providerName;
    QString m_commandText;
    QVariantList m_params;
};

// Links a dataset to data-aware controls.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);
    void setDataSet(TDataSet *dataSet);
    TDataSet *dataSet() const { return m_dataSet; }

signals:
    void dataSetChanged(TDataSet *dataSet);

private:
    TDataSet *m_dataSet = nullptr;
};

/*
 * Translates a dataset's signals into the begin/end calls that Qt views need, and answers their
 * reads and writes straight from the dataset without keeping a copy of the cells. Setting a source
 * leads to attach, which runs again whenever the source reports another dataset. The connections
 * made there then drive resets, row changes and repaints until the next attach. Without an active
 * dataset the model counts no rows or columns.
 */
#include "platform/dataset/datasourcemodel.h"

TDataSourceModel::TDataSourceModel(QObject *parent) : QAbstractTableModel(parent) {}

TDataSet *TDataSourceModel::dataSet() const { return m_dataSet.data(); }

void TDataSourceModel::setDataSource(TDataSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, &TDataSourceModel::attach);
    // The signal reports later changes only, so the present dataset is attached here.
    attach(source ? source->dataSet() : nullptr);
}

void TDataSourceModel::attach(TDataSet *dataSet)
{
    beginResetModel();
    // The old dataset's signals must be cut, or they would go on driving this model after the
    // switch.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &TDataSet::aboutToReset, this, [this] {
            // Several aboutToReset signals may precede one layoutChanged; the flag opens a single
            // reset for them.
            if (!m_resetting) {
                m_resetting = true;
                beginResetModel();
            }
        });
        m_links << connect(dataSet, &TDataSet::layoutChanged, this, [this] {
            // A layoutChanged with no aboutToReset before it opens the reset itself, so begin and
            // end stay paired.
            if (!m_resetting)
                beginResetModel();
            m_resetting = false;
            endResetModel();
        });
        m_links << connect(dataSet, &TDataSet::rowAboutToBeInserted, this,
                           [this](int row) { beginInsertRows({}, row, row); });
        m_links << connect(dataSet, &TDataSet::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(dataSet, &TDataSet::rowAboutToBeRemoved, this,
                           [this](int row) { beginRemoveRows({}, row, row); });
        m_links << connect(dataSet, &TDataSet::rowRemoved, this, [this] { endRemoveRows(); });
        m_links << connect(dataSet, &TDataSet::rowChanged, this, [this](int row) {
            // An inactive dataset counts zero rows and columns, so the signal never carries an
            // invalid index.
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_links << connect(dataSet, &QObject::destroyed, this, [this] { attach(nullptr); });
    }
    endResetModel();
}

int TDataSourceModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->active())
        return 0;
    return m_dataSet->recordCount();
}

int TDataSourceModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataSet || !m_dataSet->active())
        return 0;
    return m_dataSet->fieldCount();
}

QVariant TDataSourceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet || !m_dataSet->active())
        return {};
    TField &f = m_dataSet->field(index.column());
    const QVariant stored = m_dataSet->valueAt(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return f.displayTextOf(stored);
    case Qt::EditRole: return f.textOf(stored);
    case Qt::TextAlignmentRole:
        if (f.dataType() == TFieldType::String)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TDataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles may be stored for sections beyond the present columns; they stay hidden until the
    // dataset has that many.
    if (section < 0 || section >= columnCount())
        return {};
    const QString title = m_titles.value(section);
    return title.isEmpty() ? m_dataSet->field(section).fieldName() : title;
}

bool TDataSourceModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0)
        return false;
    // Pads with empty titles: setting section 2 on an empty list leaves 0 and 1 empty, and those
    // still show their field names.
    while (m_titles.size() <= section)
        m_titles.append(QString());
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TDataSourceModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is editable here; the grid limits editing through its edit triggers.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TDataSourceModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_dataSet || !m_dataSet->active())
        return false;
    // The field calls below take no row, so the dataset has to stand on the edited record first.
    if (m_dataSet->recNo() != index.row())
        m_dataSet->setRecNo(index.row());
    TField &f = m_dataSet->field(index.column());
    const QVariant stored = f.storedFromString(value.toString()); // raises before anything changes
    // An unchanged value does not start an edit while browsing, yet counts as success.
    if (stored == f.value() && m_dataSet->state() == TDataSetState::Browse)
        return true;
    f.setValue(stored);
    return true;
}

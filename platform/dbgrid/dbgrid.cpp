// The grid itself: building it on its data source, its settings and
// measures, following the dataset's cursor, and reporting errors.
#include "platform/dbgrid/dbgrid.h"

#include "platform/forms/form.h"
#include "platform/dbgrid/griddelegate.h"
#include "platform/forms/palette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace {

constexpr int kIndicatorWidth = 11;
// A text field of no fixed size, and every number, shows this many digits wide.
constexpr int kNumberDisplayChars = 10;
constexpr int kFreeTextDisplayChars = 20;

bool inside(const QWidget *w, const QWidget *ancestor)
{
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

} // namespace

// ---- TCustomDBGrid ----------------------------------------------------------

TCustomDBGrid::DisplayRecordScope::DisplayRecordScope(TDataSet *ds, int record)
    : m_ds(ds), m_saved(ds ? ds->displayRecord() : -1)
{
    if (ds)
        ds->setDisplayRecord(record);
}

TCustomDBGrid::DisplayRecordScope::~DisplayRecordScope()
{
    if (m_ds)
        m_ds->setDisplayRecord(m_saved);
}

TCustomDBGrid::TCustomDBGrid(QWidget *parent)
    : QTableView(parent),
      m_model(new TDataSourceModel(this)),
      m_titles(horizontalHeader()),
      m_indicator(verticalHeader()),
      m_delegate(new TGridDelegate(this))
{
    m_titleFont.font = font();
    // Rows coming and going move the view's current index on their own; only
    // the user's moves go to the dataset. These run before the view's own.
    auto changing = [this] { m_modelChanging = true; };
    auto done = [this] { m_modelChanging = false; };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, done);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, done);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    connect(m_model, &QAbstractItemModel::modelReset, this, done);

    // The view's own headers, painted by the grid (paintHeader): headers of
    // our own would have the view make its two and throw them away.
    adoptHeader(m_titles);
    adoptHeader(m_indicator);
    // The view takes its model when it is first shown (attachView): a grid
    // that starts hidden, as the dialog's does until its first run, is not
    // wired to the model at every open for nothing.
    setItemDelegate(m_delegate);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { applyColumnWidths(); });

    // Titles and the indicator do not select columns or rows.
    disconnect(m_titles, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(m_titles, &QHeaderView::sectionEntered, this, nullptr);
    disconnect(m_indicator, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(m_indicator, &QHeaderView::sectionEntered, this, nullptr);
    m_titles->setSectionsClickable(true);
    m_indicator->setSectionsClickable(false);
    m_indicator->setSectionResizeMode(QHeaderView::Fixed);
    connect(m_titles, &QHeaderView::sectionClicked, this, &TCustomDBGrid::titleClick);
    connect(m_titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_following)
            props(column).width = size;
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { emit cellClick(i.column()); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (inside(old, this) && now && !inside(now, this) && now->window() == window())
            focusLeft(now);
    });

    setShowGrid(false); // lines are drawn per option, row and column apart
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    if (auto *corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(this);

    applyOptions();
    applyLook();
}

TCustomDBGrid::~TCustomDBGrid() = default;

void TCustomDBGrid::setDataSource(TDataSource *source)
{
    if (TDataSource *old = m_model->dataSource())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSource(source);
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, &TCustomDBGrid::attachDataSet);
    attachDataSet(source ? source->dataSet() : nullptr);
}

void TCustomDBGrid::attachDataSet(TDataSet *ds)
{
    for (const auto &c : m_dsLinks)
        disconnect(c);
    m_dsLinks.clear();
    m_ds = ds;
    if (ds) {
        m_dsLinks << connect(ds, &TDataSet::currentChanged, this, [this] { followDataSet(); });
        m_dsLinks << connect(ds, &TDataSet::stateChanged, this, [this] { m_indicator->viewport()->update(); });
    }
    applyColumnWidths();
    followDataSet();
}

int TCustomDBGrid::columnCount() const { return m_model->columnCount(); }

TColumn TCustomDBGrid::column(int index)
{
    if (index < 0 || index >= columnCount())
        throw EDatabaseError(QStringLiteral("%1：欄位索引 %2 超出範圍").arg(objectName()).arg(index));
    return TColumn(this, index);
}

TCustomDBGrid::ColumnProps &TCustomDBGrid::props(int column)
{
    if (column >= int(m_columns.size()))
        m_columns.resize(size_t(column) + 1);
    return m_columns[size_t(column)];
}

const TCustomDBGrid::ColumnProps *TCustomDBGrid::findProps(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? &m_columns[size_t(column)] : nullptr;
}

// ---- settings ----------------------------------------------------------------

void TCustomDBGrid::setOptions(TDBGridOptions options)
{
    m_options = options;
    applyOptions();
}

void TCustomDBGrid::setColor(TColor color)
{
    m_color = color;
    applyLook();
}

void TCustomDBGrid::setFixedColor(TColor color)
{
    m_fixedColor = color;
    applyLook();
}

void TCustomDBGrid::setFontColor(TColor color)
{
    m_fontColor = color;
    viewport()->update();
}

void TCustomDBGrid::setGridFont(const TFont &font)
{
    m_fontColor = font.color;
    setFont(font.font); // FontChange updates the metrics
    viewport()->update();
}

void TCustomDBGrid::setTitleFont(const TFont &font)
{
    m_titleFont = font;
    updateMetrics();
    applyColumnWidths();
}

void TCustomDBGrid::setBorderStyle(TBorderStyle style)
{
    m_borderStyle = style;
    applyLook();
}

void TCustomDBGrid::setCtl3D(bool on)
{
    m_ctl3D = on;
    applyLook();
}

void TCustomDBGrid::setDefaultDrawing(bool on)
{
    m_defaultDrawing = on;
    viewport()->update();
}

void TCustomDBGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    applyOptions();
}

void TCustomDBGrid::endLoad()
{
    m_loading = false;
    applyOptions();
    applyLook();
}

bool TCustomDBGrid::canModify() const
{
    return m_options.testFlag(dgEditing) && !m_options.testFlag(dgRowSelect) && !m_readOnly;
}

void TCustomDBGrid::applyOptions()
{
    m_titles->setVisible(m_options.testFlag(dgTitles));
    m_indicator->setVisible(m_options.testFlag(dgIndicator));
    m_titles->setSectionResizeMode(m_options.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                      : QHeaderView::Fixed);
    setTabKeyNavigation(m_options.testFlag(dgTabs));
    const bool rows = m_options.testFlag(dgRowSelect) || m_options.testFlag(dgMultiSelect);
    setSelectionBehavior(rows ? SelectRows : SelectItems);
    setSelectionMode(m_options.testFlag(dgMultiSelect) ? ExtendedSelection : SingleSelection);
    setEditTriggers(canModify() ? (AnyKeyPressed | EditKeyPressed | DoubleClicked | SelectedClicked)
                                : NoEditTriggers);
    updateMetrics();
    applyColumnWidths();
    viewport()->update();
}

void TCustomDBGrid::applyLook()
{
    if (m_borderStyle == TBorderStyle::bsNone)
        setFrameStyle(QFrame::NoFrame);
    else if (m_ctl3D)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(m_color, systemPalette()));
    pal.setColor(QPalette::Window, toQColor(m_color, systemPalette()));
    setPalette(pal);
    viewport()->update();
    m_titles->viewport()->update();
    m_indicator->viewport()->update();
}

void TCustomDBGrid::updateMetrics()
{
    // Measuring loads the font; a hidden grid measures when it is shown.
    if (!isVisible() && !m_measureHidden) {
        m_metricsPending = true;
        return;
    }
    m_metricsPending = false;
    const int rowHeight = QFontMetrics(font()).height() + 3 + rowLine();
    m_indicator->setMinimumSectionSize(1);
    m_indicator->setDefaultSectionSize(rowHeight);
    // The view sizes its headers by their hints within these bounds.
    m_titles->setFixedHeight(QFontMetrics(m_titleFont.font).height() + 3 + rowLine());
    m_indicator->setFixedWidth(kIndicatorWidth + colLine());
    updateGeometries();
    m_titles->viewport()->update();
    m_indicator->viewport()->update();
}

int TCustomDBGrid::defaultColumnWidth(int column) const
{
    const TField *f = TColumn(const_cast<TCustomDBGrid *>(this), column).field();
    int chars = kNumberDisplayChars;
    if (f && f->dataType() == TFieldType::String)
        chars = f->size() > 0 ? f->size() : kFreeTextDisplayChars;
    const TFont cellFont = TColumn(const_cast<TCustomDBGrid *>(this), column).font();
    const int textWidth = chars * QFontMetrics(cellFont.font).horizontalAdvance(QLatin1Char('0'));
    const QString title = m_model->headerData(column, Qt::Horizontal).toString();
    const int titleWidth = QFontMetrics(m_titleFont.font).horizontalAdvance(title);
    return qMax(textWidth, titleWidth) + 2 * TCanvas::textMargin + colLine();
}

void TCustomDBGrid::applyColumnWidths()
{
    if (!isVisible() && !m_measureHidden) {
        m_widthsPending = true;
        return;
    }
    m_widthsPending = false;
    QScopedValueRollback guard(m_following, true); // not the user's widths
    for (int c = 0; c < columnCount(); ++c) {
        const ColumnProps *p = findProps(c);
        setColumnWidth(c, p && p->width >= 0 ? p->width : defaultColumnWidth(c));
    }
}

void TCustomDBGrid::attachView()
{
    if (m_viewAttached)
        return;
    m_viewAttached = true;
    setModel(m_model);
    followDataSet();
}

void TCustomDBGrid::measurePending()
{
    attachView();
    if (!m_metricsPending && !m_widthsPending)
        return;
    // Measured as if shown: the widths depend on the metrics, not on being seen.
    const bool metrics = std::exchange(m_metricsPending, false);
    const bool widths = std::exchange(m_widthsPending, false);
    QScopedValueRollback shown(m_measureHidden, true);
    if (metrics)
        updateMetrics();
    if (widths)
        applyColumnWidths();
}

// Showing sends the put-off resize first: measure before the scroll bars are
// laid out for it.
void TCustomDBGrid::resizeEvent(QResizeEvent *event)
{
    measurePending();
    QTableView::resizeEvent(event);
}

void TCustomDBGrid::showEvent(QShowEvent *event)
{
    measurePending();
    QTableView::showEvent(event);
}

void TCustomDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        applyColumnWidths();
    }
}

// ---- cursor ------------------------------------------------------------------

void TCustomDBGrid::followDataSet()
{
    m_indicator->viewport()->update();
    if (!m_viewAttached || !dataLinkActive() || columnCount() == 0)
        return;
    const int row = m_ds->recNo();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int col = qBound(0, currentIndex().column(), columnCount() - 1);
    const QModelIndex idx = m_model->index(row, col);
    if (idx != currentIndex()) {
        QScopedValueRollback guard(m_following, true);
        QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
        if (selectionBehavior() == SelectRows)
            how |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(idx, how);
    }
    scrollTo(idx);
}

void TCustomDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous); // commits an editor of the old cell
    m_indicator->viewport()->update();
    if (m_following || m_modelChanging || !current.isValid() || !dataLinkActive())
        return;
    if (current.row() != m_ds->recNo())
        moveDataSetTo(current.row());
}

void TCustomDBGrid::moveDataSetTo(int row)
{
    guarded([this, row] {
        int target = row;
        // Leaving an untouched new row drops it, and the rows after it move up.
        if (m_ds->state() == TDataSetState::Insert && !m_ds->modified() && m_ds->recNo() < target)
            --target;
        m_ds->setRecNo(target);
    });
    followDataSet();
}

void TCustomDBGrid::focusLeft(QWidget *)
{
    if (m_options.testFlag(dgCancelOnExit) && dataLinkActive() && m_ds->state() == TDataSetState::Insert &&
        !m_ds->modified())
        guarded([this] { m_ds->cancel(); });
}

// ---- errors ----------------------------------------------------------------------

bool TCustomDBGrid::guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (...) {
        reportError(currentErrorText());
    }
    return false;
}

void TCustomDBGrid::reportError(const QString &message)
{
    // Shown once the current event is done, so no editor or key handler
    // is left half-way inside a modal box.
    QTimer::singleShot(0, this, [this, message] { showErrorBox(window(), message); });
}

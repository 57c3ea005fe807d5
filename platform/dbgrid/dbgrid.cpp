#include "dbgrid.h"

#include "form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <set>
#include <utility>

namespace {

constexpr int kIndicatorWidth = 11;
constexpr int kTextMargin = 2;
// A text field of no fixed size, and every number, shows this many digits wide.
constexpr int kNumberDisplayChars = 10;
constexpr int kFreeTextDisplayChars = 20;

bool inside(const QWidget *w, const QWidget *ancestor)
{
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

} // namespace

// ---- TCanvas ---------------------------------------------------------------

void TCanvas::fillRect(const QRect &rect) const
{
    painter->fillRect(rect, toQColor(brushColor));
}

void TCanvas::textRect(const QRect &rect, const QString &text, Qt::Alignment alignment) const
{
    if (text.isEmpty())
        return;
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font.font);
    painter->setPen(toQColor(font.color));
    const QRect room = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    // A text too wide is cut visibly, with an ellipsis, never silently: a
    // figure losing its sign or leading digits would read as another one.
    const QFontMetrics metrics(font.font);
    const QString shown = textFits(metrics, room.width(), text)
        ? text
        : metrics.elidedText(text, Qt::ElideRight, qMax(0, room.width()));
    painter->drawText(room, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine,
                      shown);
    painter->restore();
}

bool TCanvas::textFits(const QFontMetrics &metrics, int width, const QString &text)
{
    return metrics.horizontalAdvance(text) <= width;
}

// ---- the title row and the indicator column ---------------------------------

class TGridHeader : public QHeaderView {
public:
    TGridHeader(Qt::Orientation orientation, TCustomDBGrid *grid) : QHeaderView(orientation, grid), m_grid(grid)
    {
        setMinimumSectionSize(1);
        setHighlightSections(false);
    }

    int extent = 0; // title row height or indicator column width

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (orientation() == Qt::Horizontal)
            s.setHeight(extent);
        else
            s.setWidth(extent);
        return s;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(viewport());
        p.fillRect(event->rect(), toQColor(m_grid->color()));
        const bool horizontal = orientation() == Qt::Horizontal;
        const int top = m_grid->rowAt(0);
        for (int v = 0; v < count(); ++v) {
            const int logical = logicalIndex(v);
            if (isSectionHidden(logical))
                continue;
            const int pos = sectionViewportPosition(logical);
            const int size = sectionSize(logical);
            const QRect section = horizontal ? QRect(pos, 0, size, viewport()->height())
                                             : QRect(0, pos, viewport()->width(), size);
            if (!section.intersects(event->rect()))
                continue;
            if (horizontal)
                m_grid->paintSection(p, logical + m_grid->indicatorOffset(), 0, section, gdFixed);
            else
                m_grid->paintSection(p, 0, logical - top + m_grid->titleOffset(), section, gdFixed);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (orientation() == Qt::Horizontal) {
            QHeaderView::mousePressEvent(event);
            return;
        }
        // A click on the indicator moves to that record.
        const int row = logicalIndexAt(event->position().toPoint());
        if (row < 0 || m_grid->columnCount() == 0)
            return;
        const int col = qMax(0, m_grid->currentIndex().column());
        m_grid->setCurrentIndex(m_grid->model()->index(row, col));
    }

private:
    TCustomDBGrid *m_grid;
};

// ---- cells and their editor -------------------------------------------------

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TCustomDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *editor() const { return m_editor; }
    void forget(QWidget *editor)
    {
        if (m_editor == editor)
            m_editor = nullptr;
    }
    bool commitFailed() const { return m_failed; }
    void clearFailure() { m_failed = false; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TGridDrawState state;
        if ((option.state & QStyle::State_Selected) || index == m_grid->currentIndex())
            state |= gdSelected;
        if (index == m_grid->currentIndex() && m_grid->hasFocus())
            state |= gdFocused;
        const int aRow = index.row() - m_grid->rowAt(0) + m_grid->titleOffset();
        m_grid->paintSection(*painter, index.column() + m_grid->indicatorOffset(), aRow, option.rect, state);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *ed = new QLineEdit(parent); // owned by the view, which deletes it on closing
        ed->setFrame(false);
        TColumn col(m_grid, index.column());
        if (TField *f = col.field(); f && f->dataType() == TFieldType::String && f->size() > 0)
            ed->setMaxLength(f->size());
        const TFont font = col.font();
        ed->setFont(font.font);
        QPalette pal = ed->palette();
        pal.setColor(QPalette::Base, toQColor(col.color()));
        pal.setColor(QPalette::Text, toQColor(font.color));
        ed->setPalette(pal);
        ed->setAlignment((col.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        const int row = index.row();
        TCustomDBGrid *grid = m_grid;
        // The first keystroke puts the record in edit mode.
        QObject::connect(ed, &QLineEdit::textEdited, grid, [grid, row] {
            TDataSet *ds = grid->dataSet();
            grid->guarded([ds, row] {
                if (ds && ds->state() == TDataSetState::Browse && ds->recNo() == row)
                    ds->edit();
            });
        });
        m_editor = ed;
        return ed;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *ed = qobject_cast<QLineEdit *>(editor);
        if (!ed)
            return;
        // A text the field refuses leaves the old value and says why.
        m_failed = !m_grid->guarded([&] { model->setData(index, ed->text(), Qt::EditRole); });
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect.adjusted(0, 0, -m_grid->colLine(), -m_grid->rowLine()));
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (qobject_cast<QWidget *>(object)) {
                m_grid->cancelEdit(); // closes this editor too
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TCustomDBGrid *m_grid;
    mutable QPointer<QWidget> m_editor;
    mutable bool m_failed = false;
};

// ---- TColumn ----------------------------------------------------------------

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

TColor TColumn::color() const
{
    const auto *p = m_grid->findProps(m_index);
    return p && p->color ? *p->color : m_grid->color();
}

void TColumn::setColor(TColor color)
{
    m_grid->props(m_index).color = color;
    m_grid->viewport()->update();
}

TFont TColumn::font() const
{
    const auto *p = m_grid->findProps(m_index);
    return p && p->font ? *p->font : m_grid->gridFont();
}

void TColumn::setFont(const TFont &font)
{
    m_grid->props(m_index).font = font;
    m_grid->viewport()->update();
}

Qt::Alignment TColumn::alignment() const
{
    if (const auto *p = m_grid->findProps(m_index); p && p->alignment)
        return *p->alignment;
    const QVariant a = m_grid->dataModel()->data(m_grid->dataModel()->index(0, m_index), Qt::TextAlignmentRole);
    if (a.isValid())
        return Qt::Alignment(a.toInt());
    TField *f = field();
    return f && f->dataType() != TFieldType::String ? Qt::AlignRight : Qt::AlignLeft;
}

void TColumn::setAlignment(Qt::Alignment alignment)
{
    m_grid->props(m_index).alignment = alignment;
    m_grid->viewport()->update();
}

int TColumn::width() const
{
    m_grid->measurePending();
    return m_grid->columnWidth(m_index);
}

void TColumn::setWidth(int pixels)
{
    m_grid->props(m_index).width = pixels;
    m_grid->setColumnWidth(m_index, pixels);
}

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
      m_titles(new TGridHeader(Qt::Horizontal, this)),
      m_indicator(new TGridHeader(Qt::Vertical, this)),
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

    setHorizontalHeader(m_titles);
    setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(m_delegate);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { applyColumnWidths(); });

    // Titles and the indicator do not select columns or rows.
    disconnect(m_titles, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(m_titles, &QHeaderView::sectionEntered, this, nullptr);
    disconnect(m_indicator, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(m_indicator, &QHeaderView::sectionEntered, this, nullptr);
    m_titles->setSectionsClickable(true);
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
    pal.setColor(QPalette::Base, toQColor(m_color));
    pal.setColor(QPalette::Window, toQColor(m_color));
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
    m_titles->extent = QFontMetrics(m_titleFont.font).height() + 3 + rowLine();
    m_indicator->extent = kIndicatorWidth + colLine();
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
    return qMax(textWidth, titleWidth) + 2 * kTextMargin + colLine();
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

void TCustomDBGrid::measurePending()
{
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

// ---- painting ----------------------------------------------------------------

bool TCustomDBGrid::dataLinkActive() const { return m_ds && m_ds->active(); }

int TCustomDBGrid::recordOfVisibleRow(int r) const
{
    const int top = rowAt(0);
    if (top < 0 || r < 0 || top + r >= m_model->rowCount())
        return -1;
    return top + r;
}

QString TCustomDBGrid::cellText(int column, int record) const
{
    if (record < 0 || !dataLinkActive())
        return QString();
    return m_model->data(m_model->index(record, column), Qt::DisplayRole).toString();
}

bool TCustomDBGrid::highlightCell(int, int, const QString &, TGridDrawState state) const
{
    return state.testFlag(gdSelected) && (m_options.testFlag(dgAlwaysShowSelection) || hasFocus());
}

bool TCustomDBGrid::showsFocusRect(TGridDrawState state) const
{
    return m_defaultDrawing && state.testFlag(gdSelected) &&
           (m_options.testFlag(dgAlwaysShowSelection) || hasFocus()) && !m_options.testFlag(dgRowSelect) &&
           updatesEnabled() && window()->focusWidget() == this;
}

void TCustomDBGrid::defaultDrawColumnCell(const QRect &rect, int, TColumn col, TGridDrawState)
{
    m_canvas.fillRect(rect);
    TField *f = col.field();
    const bool showsRecord = f && m_ds && m_ds->displayRecord() >= 0;
    m_canvas.textRect(rect, showsRecord ? f->displayText() : QString(), col.alignment());
}

void TCustomDBGrid::drawFocusRect(const QRect &rect)
{
    QPainter *p = m_canvas.painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(toQColor(m_canvas.font.color), 0);
    pen.setDashPattern({1.0, 1.0});
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(rect.adjusted(0, 0, -1, -1));
    p->restore();
}

void TCustomDBGrid::drawRaisedEdge(const QRect &rect)
{
    QPainter *p = m_canvas.painter;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(toQColor(tcolors::clBtnShadow), 0));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->setPen(QPen(toQColor(tcolors::clBtnHighlight), 0));
    p->drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
    p->drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
    p->restore();
}

void TCustomDBGrid::paintSection(QPainter &painter, int aCol, int aRow, const QRect &section, TGridDrawState state)
{
    const bool fixed = state.testFlag(gdFixed);
    // Lines lie on the bottom and right edge of each section.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor line = toQColor(fixed ? tcolors::clBlack : tcolors::clSilver);
    if (rowLine())
        painter.fillRect(QRect(section.left(), section.bottom(), section.width(), 1), line);
    if (colLine())
        painter.fillRect(QRect(section.right(), section.top(), 1, section.height()), line);
    const QRect cell = section.adjusted(0, 0, -colLine(), -rowLine());
    m_canvas.painter = &painter;
    try {
        drawCell(aCol, aRow, cell, state);
    } catch (const std::exception &e) {
        // A failing paint hook cannot be reported from inside painting.
        qWarning("%s: cell (%d, %d) not drawn: %s", qPrintable(objectName()), aCol, aRow, e.what());
    }
    m_canvas.painter = nullptr;
    painter.restore();
}

void TCustomDBGrid::drawCell(int aCol, int aRow, const QRect &rect, TGridDrawState state)
{
    TCanvas &cv = m_canvas;
    if (m_loading) {
        cv.brushColor = m_color;
        cv.fillRect(rect);
        return;
    }
    const int c = aCol - indicatorOffset();
    const bool titleRow = titleOffset() && aRow == 0;
    if (c < 0 || titleRow) {
        cv.brushColor = m_fixedColor;
        cv.fillRect(rect);
        if (m_ctl3D && rowLine() && colLine())
            drawRaisedEdge(rect);
        if (titleRow && c >= 0) {
            cv.font = m_titleFont;
            cv.textRect(rect, TColumn(this, c).titleCaption(), Qt::AlignLeft);
            return;
        }
        if (titleRow || !dataLinkActive())
            return;
        const int record = recordOfVisibleRow(aRow - titleOffset());
        if (record < 0 || record != m_ds->recNo())
            return;
        // The current record: a triangle; an I-beam while editing; a star while inserting.
        QPainter *p = cv.painter;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        const QColor ink = toQColor(tcolors::clWindowText);
        const QPoint m = rect.center();
        switch (m_ds->state()) {
        case TDataSetState::Edit:
            p->fillRect(QRect(m.x(), m.y() - 4, 1, 9), ink);
            p->fillRect(QRect(m.x() - 2, m.y() - 4, 5, 1), ink);
            p->fillRect(QRect(m.x() - 2, m.y() + 4, 5, 1), ink);
            break;
        case TDataSetState::Insert:
            p->setPen(QPen(ink, 0));
            p->drawLine(m + QPoint(0, -3), m + QPoint(0, 3));
            p->drawLine(m + QPoint(-3, 0), m + QPoint(3, 0));
            p->drawLine(m + QPoint(-2, -2), m + QPoint(2, 2));
            p->drawLine(m + QPoint(-2, 2), m + QPoint(2, -2));
            break;
        default:
            for (int i = 0; i < 4; ++i)
                p->fillRect(QRect(m.x() - 2 + i, m.y() - 3 + i, 1, 7 - 2 * i), ink);
            break;
        }
        p->restore();
        return;
    }

    const int r = aRow - titleOffset();
    TColumn col(this, c);
    cv.font = col.font();
    cv.brushColor = col.color();
    if (!dataLinkActive()) {
        cv.fillRect(rect);
        return;
    }
    {
        const int record = recordOfVisibleRow(r);
        DisplayRecordScope scope(m_ds, record);
        const QString text = cellText(c, record);
        if (highlightCell(c, r, text, state)) {
            cv.brushColor = tcolors::clHighlight;
            cv.font.color = tcolors::clHighlightText;
        }
        if (m_defaultDrawing)
            defaultDrawColumnCell(rect, c, col, state);
        if (defaultColumns() && OnDrawDataCell)
            OnDrawDataCell(this, rect, col.field(), state);
        if (OnDrawColumnCell)
            OnDrawColumnCell(this, rect, c, col, state);
    }
    if (showsFocusRect(state))
        drawFocusRect(rect);
}

QString TCustomDBGrid::cutTextAt(const QPoint &viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || !dataLinkActive())
        return QString();
    const QString text = cellText(index.column(), index.row());
    const QRect rect = visualRect(index);
    const TFont cellFont = column(index.column()).font();
    if (text.isEmpty() || TCanvas::textFits(QFontMetrics(cellFont.font), rect.width() - 2 * kTextMargin, text))
        return QString();
    return text;
}

bool TCustomDBGrid::viewportEvent(QEvent *event)
{
    // A cell cut short shows its whole text as the tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = cutTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool TCustomDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The corner over the indicator and the titles is a fixed cell too.
    if (event->type() == QEvent::Paint && qobject_cast<QAbstractButton *>(watched)) {
        auto *corner = static_cast<QWidget *>(watched);
        QPainter p(corner);
        paintSection(p, 0, 0, corner->rect(), gdFixed);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void TCustomDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    const int top = verticalScrollBar()->value();
    const int distance = top - m_lastTop;
    m_lastTop = top;
    if (distance != 0)
        scroll(distance);
}

void TCustomDBGrid::scroll(int) {}

// ---- cursor ------------------------------------------------------------------

void TCustomDBGrid::followDataSet()
{
    m_indicator->viewport()->update();
    if (!dataLinkActive() || columnCount() == 0)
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

// ---- editing -------------------------------------------------------------------

bool TCustomDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!canModify())
        return false;
    return QTableView::edit(index, trigger, event);
}

void TCustomDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    m_delegate->forget(editor);
    QTableView::closeEditor(editor, hint);
}

bool TCustomDBGrid::commitEditor()
{
    QWidget *ed = m_delegate->editor();
    if (!ed)
        return true;
    m_delegate->clearFailure();
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
    return !m_delegate->commitFailed();
}

void TCustomDBGrid::cancelEdit()
{
    if (QWidget *ed = m_delegate->editor())
        closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    if (dataLinkActive() && (m_ds->state() == TDataSetState::Edit || m_ds->state() == TDataSetState::Insert))
        guarded([this] { m_ds->cancel(); });
    viewport()->update();
}

void TCustomDBGrid::appendOrInsert(bool append)
{
    if (!dataLinkActive() || !commitEditor())
        return;
    guarded([this, append] {
        if (append)
            m_ds->append();
        else
            m_ds->insert();
    });
}

void TCustomDBGrid::deleteCurrent()
{
    if (!dataLinkActive() || m_ds->isEmpty())
        return;
    if (m_options.testFlag(dgConfirmDelete)) {
        QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                        QStringLiteral("刪除這筆記錄嗎？"), QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("ConfirmDeleteBox"));
        box.setDefaultButton(QMessageBox::No);
        box.exec();
        if (box.clickedButton() != box.button(QMessageBox::Yes))
            return;
    }
    if (QWidget *ed = m_delegate->editor())
        closeEditor(ed, QAbstractItemDelegate::RevertModelCache);
    guarded([this] { m_ds->deleteRecord(); });
}

void TCustomDBGrid::keyPressEvent(QKeyEvent *event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        copyToClipboard();
        event->accept();
        return;
    }
    const bool data = dataLinkActive();
    switch (event->key()) {
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && canModify() && data && m_ds->recNo() == m_ds->recordCount() - 1) {
            // An untouched new row at the end stays the only new row.
            if (!(m_ds->state() == TDataSetState::Insert && !m_ds->modified()))
                appendOrInsert(true);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && canModify() && data) {
            appendOrInsert(false);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier && canModify() && data) {
            deleteCurrent();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (data && (m_ds->state() == TDataSetState::Edit || m_ds->state() == TDataSetState::Insert)) {
            cancelEdit();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (canModify() && state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex(), EditKeyPressed, event);
            event->accept();
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void TCustomDBGrid::copyToClipboard()
{
    std::set<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        rows.insert(i.row());
    if (rows.empty() && currentIndex().isValid())
        rows.insert(currentIndex().row());
    QStringList lines;
    for (int row : rows) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c)
            cells << m_model->data(m_model->index(row, c), Qt::DisplayRole).toString();
        lines << cells.join(u'\t');
    }
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(u'\n'));
}

// ---- errors ----------------------------------------------------------------------

bool TCustomDBGrid::guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const Exception &e) {
        reportError(e.message());
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    }
    return false;
}

void TCustomDBGrid::reportError(const QString &message)
{
    // Shown once the current event is done, so no editor or key handler
    // is left half-way inside a modal box.
    QTimer::singleShot(0, this, [this, message] { showErrorBox(window(), message); });
}

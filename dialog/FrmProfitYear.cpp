// The dialog's handlers: creation, the query button, and the run's progress
// and cancel while it waits for the database.
#include "dialog/FrmProfitYear.h"

#include "data/ClassTotals.h"
#include "analysis/MonthTable.h"
#include "analysis/RunNote.h"
#include "analysis/YearlyRun.h"
#include "analysis/YearText.h"
#include "platform/core/exception.h"
#include "platform/chart/chart.h"
#include "platform/dataset/clientdataset.h"
#include "platform/skin/skincontrols.h"
#include "platform/sql/sqlconnection.h"
#include "grid/zebdbgrid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>

void TFormProfitYear::wireRun()
{
    connect(bsSkinButton1, &QPushButton::clicked, this, [this] {
        QPointer<TFormProfitYear> self(this);
        handleEvent([this] {
            try {
                bsSkinButton1Click(bsSkinButton1);
            } catch (...) {
                // Closed during the run: the user asked for the window to
                // go, not for word of how the run ended.
                if (!m_closePending)
                    throw;
            }
        });
        // A close asked for during the run, once the run has ended.
        if (self && m_closePending && !m_running) {
            m_closePending = false;
            reject();
        }
    });

    // Enter in the year box queries, as in any query form.
    connect(bsSkinEdit1, &QLineEdit::returnPressed, bsSkinButton1, &QPushButton::click);

    // A run that waits longer than this shows its progress.
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setInterval(500);
    connect(&m_progressDelay, &QTimer::timeout, this, &TFormProfitYear::showProgress);
}

void TFormProfitYear::showProgress()
{
    if (!m_running)
        return;
    if (!progressLabel)
        buildProgressRow();
    setProgressMonth(m_month);
    progressLabel->show();
    cancelButton->show();
}

void TFormProfitYear::setProgressMonth(const QString &monthCode)
{
    m_month = monthCode;
    if (!progressLabel)
        return;
    progressLabel->setText(m_cancelRequested ? QStringLiteral("正在取消查詢…")
                                             : QStringLiteral("正在查詢 %1 月的資料…（Esc 取消）").arg(monthCode));
}

void TFormProfitYear::cancelRun()
{
    if (!m_running || m_cancelRequested)
        return;
    m_cancelRequested = true;
    setProgressMonth(m_month);
    if (TSQLConnection *connection = SQLDataSet1->sqlConnection())
        connection->cancel();
}

void TFormProfitYear::reject()
{
    if (m_running) {
        m_closePending = true;
        cancelRun();
        return;
    }
    TForm::reject();
}

bool TFormProfitYear::eventFilter(QObject *watched, QEvent *event)
{
    // While a run waits, the window paints and can be closed, but the year
    // box, the query button and the grid take no input: the run reads the
    // year for every month and writes the month table.
    if (!m_running || !watched->isWidgetType())
        return TForm::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != this)
        return TForm::eventFilter(watched, event);
    const bool inputArea = bsSkinPanel1->isAncestorOf(widget) || widget == bsSkinPanel1
        || bsSkinPanel2->isAncestorOf(widget) || widget == bsSkinPanel2;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancelRun();
            return true;
        }
        return inputArea;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return inputArea;
    default:
        return TForm::eventFilter(watched, event);
    }
}

void TFormProfitYear::FormCreate(QObject *)
{
    {
        // The grid meets the table filled: one layout of the grid rather than
        // one for each appended row. Linked also when building fails, so the
        // grid shows what there is.
        const auto link = qScopeGuard([this] { DataSource1->setDataSet(CDS_TMP); });
        monthtable::build(*CDS_TMP);
    }
    zebdbgrid1->column(monthtable::MM).setTitleCaption(QStringLiteral("月"));
    zebdbgrid1->column(monthtable::RAMT).setTitleCaption(QStringLiteral("損益"));
}

void TFormProfitYear::bsSkinButton1Click(QObject *)
{
    if (m_running)
        return;
    // A text that cannot be a year would give twelve silent zeros.
    if (const QString problem = yeartext::problem(bsSkinEdit1->text()); !problem.isEmpty()) {
        bsSkinEdit1->setFocus();
        bsSkinEdit1->selectAll();
        throw Exception(problem);
    }
    // The requests run off this thread; until they end the window paints,
    // shows after a moment which month it waits for, and can cancel.
    m_running = true;
    m_cancelRequested = false;
    m_month.clear();
    qApp->installEventFilter(this);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_progressDelay.start();
    // A run that stops says, until the next one, which months it filled.
    if (progressLabel)
        progressLabel->hide();
    const QString previousTitle = Chart1->titleText();
    QStringList filled;
    bool finished = false;
    const auto noteStop = qScopeGuard([&] {
        if (finished)
            return;
        if (!progressLabel)
            buildProgressRow();
        cancelButton->hide();
        progressLabel->setText(
            yearlyrun::stoppedRunNote(yeartext::meant(bsSkinEdit1->text()), filled, previousTitle));
        progressLabel->show();
    });
    const auto endRun = qScopeGuard([this] {
        // Other programs may open a file of this process's engine between
        // runs; a server is told to let go of the run's transaction.
        if (TSQLConnection *connection = SQLDataSet1->sqlConnection())
            connection->releaseFile();
        m_progressDelay.stop();
        QGuiApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
        if (progressLabel) {
            progressLabel->hide();
            cancelButton->hide();
        }
        m_running = false;
    });
    // The twelve months read the books as they stood at the first.
    if (TSQLConnection *connection = SQLDataSet1->sqlConnection())
        connection->beginRun();
    yearlyrun::run({
        *CDS_TMP,
        [this] { Series1->clear(); },
        [this, &filled](double value, const QString &label, TColor color, double exactValue) {
            Series1->add(value, label, color, exactValue);
            filled << label;
        },
        [this](const QString &monthCode, const QString &yearText) -> TDataSet & {
            if (m_cancelRequested)
                throw EDatabaseError(TSQLConnection::cancelledMessage());
            setProgressMonth(monthCode);
            openClassTotals(*ClientDataSet1, monthCode, yearText);
            if (m_cancelRequested)
                throw EDatabaseError(TSQLConnection::cancelledMessage());
            return *ClientDataSet1;
        },
        [this] { return yeartext::meant(bsSkinEdit1->text()); },
        [this] { bsSkinPanel4->setVisible(true); },
        [this](const QString &title) { Chart1->setTitleLine(0, title); },
        [this](bool held) { held ? Chart1->holdUpdates() : Chart1->releaseUpdates(); },
        [this] { Chart1->catchUp(); },
    });
    finished = true;
}

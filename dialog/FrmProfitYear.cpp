#include "FrmProfitYear.h"

#include "MonthTable.h"
#include "chart.h"
#include "clientdataset.h"
#include "sqlconnection.h"
#include "zebdbgrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <class T>
T *make(QObject *owner, const char *name)
{
    auto *c = new T(owner); // owned by the dialog
    c->setObjectName(QLatin1String(name));
    return c;
}

template <class T>
T *makeWidget(QWidget *parent, const char *name)
{
    auto *w = new T(parent); // owned by its parent widget
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TFormProfitYear::TFormProfitYear(QWidget *owner) : TForm(owner)
{
    setObjectName(QStringLiteral("FormProfitYear"));
    buildDesign();
    // The creation event runs once the whole design exists.
    handleEvent([this] { FormCreate(this); });
}

TFormProfitYear::~TFormProfitYear() = default;

void TFormProfitYear::buildDesign()
{
    setWindowTitle(QStringLiteral("損益統計分析圖"));
    resize(688, 446);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    bsSkinPanel1 = makeWidget<QFrame>(this, "bsSkinPanel1");
    bsSkinPanel1->setFixedHeight(41);
    bsSkinStdLabel1 = makeWidget<QLabel>(bsSkinPanel1, "bsSkinStdLabel1");
    bsSkinStdLabel1->setText(QStringLiteral("查詢年度"));
    bsSkinStdLabel1->setGeometry(24, 16, 48, 13);
    bsSkinEdit1 = makeWidget<QLineEdit>(bsSkinPanel1, "bsSkinEdit1");
    bsSkinEdit1->setGeometry(88, 13, 65, 20);
    bsSkinButton1 = makeWidget<QPushButton>(bsSkinPanel1, "bsSkinButton1");
    bsSkinButton1->setText(QStringLiteral("查詢"));
    bsSkinButton1->setGeometry(160, 14, 75, 25);
    bsSkinButton1->setAutoDefault(false);
    root->addWidget(bsSkinPanel1);

    bsSkinPanel2 = makeWidget<QFrame>(this, "bsSkinPanel2");
    auto *middle = new QHBoxLayout(bsSkinPanel2);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    bsSkinPanel4 = makeWidget<QFrame>(bsSkinPanel2, "bsSkinPanel4");
    bsSkinPanel4->setFixedWidth(152);
    bsSkinPanel4->setVisible(false);
    auto *gridBox = new QVBoxLayout(bsSkinPanel4);
    gridBox->setContentsMargins(0, 0, 0, 0);
    zebdbgrid1 = makeWidget<Tzebdbgrid>(bsSkinPanel4, "zebdbgrid1");
    gridBox->addWidget(zebdbgrid1);
    middle->addWidget(bsSkinPanel4);
    bsSkinPanel5 = makeWidget<QFrame>(bsSkinPanel2, "bsSkinPanel5");
    auto *chartBox = new QVBoxLayout(bsSkinPanel5);
    chartBox->setContentsMargins(0, 0, 0, 0);
    Chart1 = makeWidget<TChart>(bsSkinPanel5, "Chart1");
    Chart1->setTitleLines({QStringLiteral("損益統計分析")});
    Series1 = Chart1->addBarSeries(QStringLiteral("Series1"));
    Series1->setSeriesColor(tcolors::clRed);
    Series1->setMarksVisible(true);
    Series1->setMarksArrowLength(20);
    chartBox->addWidget(Chart1);
    middle->addWidget(bsSkinPanel5, 1);
    root->addWidget(bsSkinPanel2, 1);

    bsSkinPanel3 = makeWidget<QFrame>(this, "bsSkinPanel3");
    bsSkinPanel3->setFixedHeight(41);
    root->addWidget(bsSkinPanel3);

    setTabOrder(bsSkinEdit1, bsSkinButton1);

    // Non-visual components.
    SQLDataSet1 = make<TSQLDataSet>(this, "SQLDataSet1");
    SQLDataSet1->setConnectionReference(QStringLiteral("DataModPub.SQLConnection1"));
    SQLDataSet1->setMaxBlobSize(200);
    DataSetProvider1 = make<TDataSetProvider>(this, "DataSetProvider1");
    DataSetProvider1->setDataSet(SQLDataSet1);
    DataSetProvider1->setAllowCommandText(true);
    ClientDataSet1 = make<TClientDataSet>(this, "ClientDataSet1");
    ClientDataSet1->setProviderName(QStringLiteral("DataSetProvider1"));
    DataSource2 = make<TDataSource>(this, "DataSource2");
    DataSource2->setDataSet(ClientDataSet1);
    CDS_TMP = make<TClientDataSet>(this, "CDS_TMP");
    DataSource1 = make<TDataSource>(this, "DataSource1");
    DataSource1->setDataSet(CDS_TMP);
    zebdbgrid1->setDataSource(DataSource1);

    connect(bsSkinButton1, &QPushButton::clicked, this,
            [this] { handleEvent([this] { bsSkinButton1Click(bsSkinButton1); }); });
}

void TFormProfitYear::FormCreate(QObject *)
{
    monthtable::build(*CDS_TMP);
    zebdbgrid1->column(monthtable::MM).setTitleCaption(QStringLiteral("月"));
    zebdbgrid1->column(monthtable::RAMT).setTitleCaption(QStringLiteral("損益"));
}

void TFormProfitYear::bsSkinButton1Click(QObject *)
{
    bsSkinPanel4->setVisible(true);
}

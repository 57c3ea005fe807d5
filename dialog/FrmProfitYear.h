#pragma once
// The yearly profit-and-loss dialog.
#include "form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class TClientDataSet;
class TDataSetProvider;
class TSQLDataSet;
class TDataSource;
class TChart;
class TBarSeries;
class Tzebdbgrid;

class TFormProfitYear : public TForm {
    Q_OBJECT
public:
    explicit TFormProfitYear(QWidget *owner = nullptr);
    ~TFormProfitYear() override;

    // Components, named as in the design; all owned by the dialog.
    QFrame *bsSkinPanel1 = nullptr;
    QLabel *bsSkinStdLabel1 = nullptr;
    QLineEdit *bsSkinEdit1 = nullptr;
    QPushButton *bsSkinButton1 = nullptr;
    QFrame *bsSkinPanel2 = nullptr;
    QFrame *bsSkinPanel4 = nullptr;
    Tzebdbgrid *zebdbgrid1 = nullptr;
    QFrame *bsSkinPanel5 = nullptr;
    TChart *Chart1 = nullptr;
    TBarSeries *Series1 = nullptr;
    QFrame *bsSkinPanel3 = nullptr;

    TSQLDataSet *SQLDataSet1 = nullptr;
    TDataSetProvider *DataSetProvider1 = nullptr;
    TClientDataSet *ClientDataSet1 = nullptr;
    TDataSource *DataSource2 = nullptr;
    TClientDataSet *CDS_TMP = nullptr;
    TDataSource *DataSource1 = nullptr;

    // Event handlers.
    void FormCreate(QObject *sender);
    void bsSkinButton1Click(QObject *sender);

private:
    void buildDesign();
};

// The bars a yearly run adds, drawn by the real chart: one month's result,
// however far out, among eleven zero months.
#include "analysis/MonthTable.h"
#include "analysis/YearlyRun.h"
#include "platform/chart/chart.h"
#include "platform/dataset/clientdataset.h"

#include <QtTest>

// Runs the yearly run against a real month table and a real bar series, then paints the chart to
// see that it copes with the values. The totals callback answers each month's query from one
// reused data set, which holds a row only for March, so the other eleven months come back without
// rows. The bars must be in the series before the chart is sized and painted, and the axis labels
// are looked at last.
class TestYearlyChart : public QObject {
    Q_OBJECT
private slots:
    void chartDrawsTheRunsBars_data();
    void chartDrawsTheRunsBars();
};

void TestYearlyChart::chartDrawsTheRunsBars_data()
{
    QTest::addColumn<QString>("adding"); // March's sum of what adds; nothing subtracts
    for (const char *text : {"1050", "-0.40", "2.50", "-1.50", "0", "1234567.88", "3000000000.50", "-5000000000",
                             "2E300", "-2E300", "1E19"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestYearlyChart::chartDrawsTheRunsBars()
{
    QFETCH(QString, adding);
    TClientDataSet months, totals;
    monthtable::build(months);
    TChart chart;
    TBarSeries *series = chart.addBarSeries(QStringLiteral("Series1"));
    yearlyrun::run({months, [series] { series->clear(); },
                    [series](double value, const QString &label, TColor color, double exact) {
                        series->add(value, label, color, exact);
                    },
                    [&](const QString &mm, const QString &) -> TDataSet & {
                        // One data set serves all twelve queries, so it is closed and its
                        // definitions cleared first; otherwise the columns of earlier months would
                        // pile up.
                        totals.close();
                        totals.fieldDefs().clear();
                        totals.addFieldDef(QStringLiteral("ADDING"), TFieldType::String);
                        totals.addFieldDef(QStringLiteral("SUBTRACTING"), TFieldType::String);
                        totals.createDataSet();
                        if (mm == QLatin1String("03")) {
                            totals.append();
                            // Field 0 is ADDING. SUBTRACTING is left unset, so it stays null.
                            totals.field(0).setAsString(adding);
                            totals.post();
                        }
                        // The caller gets a reference to the shared set, so a month's row has to
                        // be read before the next query rebuilds it.
                        return totals;
                    },
                    [] { return QStringLiteral("2025"); }, [] {}, [&](const QString &t) { chart.setTitleLine(0, t); }});
    QCOMPARE(series->count(), 12);
    chart.resize(536, 364);
    QVERIFY(!chart.toImage(1).isNull());
    QVERIFY(!chart.axisLabels().isEmpty());
}

QTEST_MAIN(TestYearlyChart)
#include "tst_yearlychart.moc"

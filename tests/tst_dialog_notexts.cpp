// ShowDlg where Qt's Traditional Chinese translation is not installed: this
// program's qt.conf names an empty translations folder. The dialog works,
// Qt's own texts stay English, and nothing is said about the missing file.
#include "dialog/FrmProfitYear.h"
#include "entry/RunShowDlg.h"
#include "platform/skin/skincontrols.h"
#include "tests/dialogwatch.h"

#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// What Qt or the plug-in say about a translation (the offscreen platform has
// words of its own about every window).
QStringList messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("translat"), Qt::CaseInsensitive) || text.contains(QLatin1String(".qm")))
        messages << text;
}

} // namespace

class TestDialogNoTexts : public QObject {
    Q_OBJECT
private slots:
    void qtTextsStayEnglish();
};

void TestDialogNoTexts::qtTextsStayEnglish()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    QVERIFY2(folder.endsWith(QLatin1String("/notexts/translations")), qPrintable(folder));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/qtbase_zh_TW.qm")));

    QStringList menuTexts;
    QString cancel;
    whenDialogShows([&](QWidget *w) {
        const auto closeAtEnd = qScopeGuard([w] { w->close(); });
        auto *d = qobject_cast<TFormProfitYear *>(w);
        QVERIFY(d);
        const std::unique_ptr<QMenu> menu(d->bsSkinEdit1->createStandardContextMenu());
        for (QAction *a : menu->actions())
            menuTexts << a->text();
        cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    });
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    const int result = runShowDlg();
    qInstallMessageHandler(previous);
    QCOMPARE(result, 0);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    QCOMPARE(cancel, QStringLiteral("Cancel"));
    QVERIFY2(std::any_of(menuTexts.cbegin(), menuTexts.cend(), [](const QString &t) { return t.startsWith(QLatin1String("&Copy")); }),
             qPrintable(menuTexts.join(u'|')));
}

QTEST_MAIN(TestDialogNoTexts)
#include "tst_dialog_notexts.moc"

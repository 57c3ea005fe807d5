// Opening the dialog: ShowDlg of the plug-in to the first painted frame,
// against a bare QDialog with plain Qt widgets of the same kinds and no data
// layer; time and peak memory, each in fresh processes, and time of repeated
// opens in one process.
//
//   bench_open [--reps N] [--repeat N]          the comparison (spawns children)
//   bench_open --child dialog|bare [--repeat N]  one process: prints its figures
#include "benchutil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace {

// Ends the clock once a window has painted and its frame has gone out: the
// first paint event of a window is seen, and a queued call then runs after
// the whole repaint and flush of that update, which stops the clock and
// closes the dialog.
class FirstFrame : public QObject {
public:
    QElapsedTimer clock;
    double ms = -1;
    long hwmKb = 0;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_seen && o->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(o)->window();
            if (window && window->isVisible()) {
                m_seen = true;
                QMetaObject::invokeMethod(
                    this,
                    [this, window] {
                        ms = double(clock.nsecsElapsed()) / 1e6;
                        hwmKb = bench::procStatusKb("VmHWM");
                        if (auto *d = qobject_cast<QDialog *>(window))
                            d->done(0);
                        else
                            window->close();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }
    void arm()
    {
        m_seen = false;
        ms = -1;
        clock.start();
    }

private:
    bool m_seen = false;
};

// The same widget kinds as the dialog, plain Qt, no data layer, no skin.
[[gnu::noinline]] int showBareDialog()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("損益統計分析圖"));
    auto *root = new QVBoxLayout(&dialog); // owned by the dialog
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *top = new QFrame(&dialog); // owned by the dialog
    top->setFixedHeight(41);
    auto *label = new QLabel(QStringLiteral("查詢年度"), top);
    label->setGeometry(24, 16, 48, 13);
    auto *edit = new QLineEdit(top);
    edit->setGeometry(88, 13, 65, 20);
    label->setBuddy(edit);
    auto *button = new QPushButton(QStringLiteral("查詢"), top);
    button->setGeometry(160, 14, 75, 25);
    root->addWidget(top);

    auto *middle = new QFrame(&dialog);
    auto *row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The grid panel starts hidden, as in the dialog until its first run.
    auto *gridPanel = new QFrame(middle);
    gridPanel->setFixedWidth(152);
    gridPanel->setVisible(false);
    auto *gridBox = new QVBoxLayout(gridPanel);
    gridBox->setContentsMargins(0, 0, 0, 0);
    auto *model = new QStandardItemModel(12, 2, &dialog);
    model->setHorizontalHeaderLabels({QStringLiteral("月"), QStringLiteral("損益")});
    for (int m = 0; m < 12; ++m) {
        model->setItem(m, 0, new QStandardItem(QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'))));
        model->setItem(m, 1, new QStandardItem(QStringLiteral("0")));
    }
    auto *grid = new QTableView(gridPanel);
    grid->setModel(model);
    gridBox->addWidget(grid);
    row->addWidget(gridPanel);
    auto *chart = new QWidget(middle); // blank where the chart goes
    chart->setAutoFillBackground(true);
    row->addWidget(chart, 1);
    root->addWidget(middle, 1);

    auto *bottom = new QFrame(&dialog);
    bottom->setFixedHeight(41);
    root->addWidget(bottom);

    dialog.resize(688, 446);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

int child(const QString &kind, int repeat)
{
    static char name[] = "bench_open";
    static char *argv[] = {name, nullptr};
    static int argc = 1;
    QApplication app(argc, argv);
    const long baseKb = bench::procStatusKb("VmHWM");
    FirstFrame frame;
    app.installEventFilter(&frame);

    using ShowDlgFunc = std::int32_t (*)();
    ShowDlgFunc showDlg = nullptr;
    double dlopenMs = 0;
    if (kind == QLatin1String("dialog")) {
        QElapsedTimer t;
        t.start();
        const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/libprofityear.so"));
        void *lib = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL); // kept for the process
        if (!lib) {
            std::fprintf(stderr, "bench_open: %s\n", dlerror());
            return 1;
        }
        showDlg = reinterpret_cast<ShowDlgFunc>(dlsym(lib, "ShowDlg"));
        dlopenMs = double(t.nsecsElapsed()) / 1e6;
        if (!showDlg)
            return 1;
    }
    for (int i = 0; i < repeat; ++i) {
        frame.arm();
        if (showDlg)
            showDlg();
        else
            showBareDialog();
        if (frame.ms < 0) {
            std::fprintf(stderr, "bench_open: no frame was painted\n");
            return 1;
        }
        std::printf("RESULT kind=%s open=%d open_ms=%.3f dlopen_ms=%.3f hwm_kb=%ld base_kb=%ld\n", qPrintable(kind), i,
                    frame.ms, dlopenMs, frame.hwmKb, baseKb);
    }
    std::fflush(stdout);
    return 0;
}

struct Run {
    std::vector<double> openMs, dlopenMs, hwmKb, baseKb;
};

bool spawn(const QStringList &args, const QProcessEnvironment &env, std::map<QString, Run> &out, bool firstOnly,
           bool skipFirst)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        std::map<QByteArray, QByteArray> kv;
        for (const QByteArray &part : line.mid(7).split(' '))
            kv[part.left(part.indexOf('='))] = part.mid(part.indexOf('=') + 1);
        const int open = kv["open"].toInt();
        if ((firstOnly && open != 0) || (skipFirst && open == 0))
            continue;
        Run &r = out[QString::fromLatin1(kv["kind"])];
        r.openMs.push_back(kv["open_ms"].toDouble());
        r.dlopenMs.push_back(kv["dlopen_ms"].toDouble());
        r.hwmKb.push_back(kv["hwm_kb"].toDouble());
        r.baseKb.push_back(kv["base_kb"].toDouble());
    }
    return true;
}

int parent(int reps, int repeat)
{
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path()); // no personal connection settings

    std::map<QString, Run> fresh, warm;
    for (int i = 0; i < reps; ++i) {
        // Alternate which kind goes first, so neither always meets a colder disk cache.
        const QStringList order = i % 2 ? QStringList{QStringLiteral("bare"), QStringLiteral("dialog")}
                                        : QStringList{QStringLiteral("dialog"), QStringLiteral("bare")};
        for (const QString &kind : order)
            if (!spawn({QStringLiteral("--child"), kind}, env, fresh, true, false)) {
                std::fprintf(stderr, "bench_open: the %s child failed\n", qPrintable(kind));
                return 1;
            }
    }
    for (const QString &kind : {QStringLiteral("dialog"), QStringLiteral("bare")})
        if (!spawn({QStringLiteral("--child"), kind, QStringLiteral("--repeat"), QString::number(repeat)}, env, warm,
                   false, true))
            return 1;

    const Run &d = fresh[QStringLiteral("dialog")], &b = fresh[QStringLiteral("bare")];
    const double dOpen = bench::median(d.openMs), bOpen = bench::median(b.openMs);
    const double dHwm = bench::median(d.hwmKb), bHwm = bench::median(b.hwmKb);
    const double dBase = bench::median(d.baseKb), bBase = bench::median(b.baseKb);
    const double dWarm = bench::median(warm[QStringLiteral("dialog")].openMs);
    const double bWarm = bench::median(warm[QStringLiteral("bare")].openMs);
    std::printf("fresh processes: %d each; in-process: opens 2..%d of one process each\n\n", reps, repeat);
    std::printf("%-28s %12s %12s %8s\n", "", "ShowDlg", "bare QDialog", "ratio");
    std::printf("%-28s %12.2f %12.2f %8.2f\n", "first frame, fresh (ms)", dOpen, bOpen, dOpen / bOpen);
    std::printf("%-28s %12.2f %12s %8s\n", "  + dlopen of the plug-in", bench::median(d.dlopenMs), "-", "");
    std::printf("%-28s %12.2f %12.2f %8.2f\n", "first frame, in-process (ms)", dWarm, bWarm, dWarm / bWarm);
    std::printf("%-28s %12.0f %12.0f %8.2f\n", "VmHWM at first frame (kB)", dHwm, bHwm, dHwm / bHwm);
    std::printf("%-28s %12.0f %12.0f %8s\n", "  VmHWM after QApplication", dBase, bBase, "");
    std::printf("%-28s %12.0f %12.0f %8.2f\n", "  growth over that (kB)", dHwm - dBase, bHwm - bBase,
                (dHwm - dBase) / (bHwm - bBase));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QString kind;
    int reps = 15, repeat = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--child" && i + 1 < argc)
            kind = QString::fromLatin1(argv[++i]);
        else if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, QByteArray(argv[++i]).toInt());
        else {
            std::fprintf(stderr, "usage: bench_open [--reps N] [--repeat N] | --child dialog|bare [--repeat N]\n");
            return 2;
        }
    }
    if (!kind.isEmpty()) {
        if (kind != QLatin1String("dialog") && kind != QLatin1String("bare"))
            return 2;
        return child(kind, repeat > 0 ? repeat : 1);
    }
    // The parent only spawns; it needs an application object for its paths.
    QCoreApplication app(argc, argv);
    return parent(reps, repeat > 0 ? std::max(2, repeat) : 10);
}

// Opening the dialog: ShowDlg of the plug-in to the first painted frame,
// against two plain-Qt dialogs with widgets of the same kinds and no data
// layer: a bare one, and one with the same look (the same fonts, a drawn
// caption, painted panels and a painted empty chart). Time and peak memory,
// each in fresh processes, cold (the first text of the process is the
// dialog's) and pre-warmed (the host has drawn text before, as a real host
// has), and time of repeated opens in one process.
//
//   bench_open [--reps N] [--repeat N] [--cpu N|none]    the comparison (spawns children)
//   bench_open --child dialog|look|bare [--warm] [--repeat N] [--cpu N|none]  one process: prints its figures
// Each child pins itself to one core (by default the last one allowed): this
// machine's cores change speed by themselves, and a child moved between
// them measures the move.
#include "bench/benchutil.h"

#include <profityear.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace {

// The twelve month rows both baselines show, as the dialog's month table starts.
QStandardItemModel *monthModel(QObject *parent)
{
    auto *model = new QStandardItemModel(12, 2, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("月"), QStringLiteral("損益")});
    for (int m = 0; m < 12; ++m) {
        model->setItem(m, 0, new QStandardItem(QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'))));
        model->setItem(m, 1, new QStandardItem(QStringLiteral("0")));
    }
    return model;
}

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
    auto *model = monthModel(&dialog);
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

// The same look in plain Qt: the fonts the dialog ends up with on this
// machine (the same family lists, pixel sizes and smoothing), a frameless
// window with a painted caption, panels painted with a sheen and a bevel,
// and a chart area that paints its title and value axis. No skin, no style
// sheets, no data layer.
QFont lookFont(QStringList families, int pixelSize, bool bold, bool crisp)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(crisp ? QFont::NoAntialias : QFont::PreferDefault);
    return f;
}

const QStringList cjk = {QStringLiteral("Microsoft JhengHei"), QStringLiteral("AR PL Mingti2L Big5"),
                         QStringLiteral("AR PL UMing TW")};
const QStringList mingFamilies = QStringList{QStringLiteral("細明體"), QStringLiteral("MingLiU"), QStringLiteral("PMingLiU")} + cjk;
const QStringList sansFamilies =
    QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")} + cjk;
const QStringList arialFamilies = QStringList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans")} + cjk;

class LookPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xf6f8fb));
        g.setColorAt(1, QColor(0xe8ecf1));
        p.fillRect(rect(), g);
        p.setPen(Qt::white);
        p.drawLine(rect().topLeft(), rect().topRight());
        p.setPen(QColor(0x9aa7b9));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
};

class LookCaption : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0xe6edf6));
        g.setColorAt(1, QColor(0xb3c3d8));
        p.fillRect(rect(), g);
        p.setFont(lookFont(arialFamilies, 12, true, false));
        p.setPen(QColor(0x1b2433));
        p.drawText(rect().adjusted(28, 0, -100, 0), Qt::AlignLeft | Qt::AlignVCenter, window()->windowTitle());
    }
};

class LookChart : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QStringList families = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                      QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL Mingti2L Big5")};
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(221, 230, 241));
        p.fillRect(rect(), g);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont title = lookFont(families, 15, true, false);
        title.setStyleHint(QFont::SansSerif);
        p.setFont(title);
        p.setPen(QColor(31, 45, 77));
        p.drawText(QRect(6, 6, width() - 12, 20), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("損益統計分析"));
        QFont axis = lookFont(families, 11, false, false);
        axis.setStyleHint(QFont::SansSerif);
        p.setFont(axis);
        const QRect plot(24, 34, width() - 34, height() - 46);
        p.setPen(QColor(150, 160, 174));
        p.drawRect(plot);
        for (int i = 0; i <= 5; ++i) {
            const int y = plot.bottom() - i * plot.height() / 5;
            p.fillRect(QRect(plot.left() + 1, y, plot.width() - 2, 1), QColor(214, 221, 230));
            p.setPen(Qt::black);
            p.drawText(QRect(0, y - 7, plot.left() - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(i));
        }
    }
};

[[gnu::noinline]] int showLookDialog()
{
    QDialog dialog;
    dialog.setWindowFlag(Qt::FramelessWindowHint, true);
    dialog.setWindowTitle(QStringLiteral("損益統計分析圖"));
    dialog.setFont(lookFont(sansFamilies, 11, false, true));
    dialog.setContentsMargins(4, 28, 4, 4);
    auto *caption = new LookCaption(&dialog); // owned by the dialog
    caption->setGeometry(4, 4, 688, 24);
    auto *root = new QVBoxLayout(&dialog); // owned by the dialog
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *top = new LookPanel(&dialog);
    top->setFixedHeight(41);
    auto *label = new QLabel(QStringLiteral("查詢年度"), top);
    label->setFont(lookFont(sansFamilies, 11, false, true));
    label->setGeometry(24, 16, 48, 13);
    const QFont arial = lookFont(arialFamilies, 12, false, true);
    auto *edit = new QLineEdit(top);
    edit->setFont(arial);
    edit->setGeometry(88, 13, 65, 20);
    label->setBuddy(edit);
    auto *button = new QPushButton(QStringLiteral("查詢"), top);
    button->setFont(arial);
    button->setGeometry(160, 14, 75, 25);
    root->addWidget(top);

    auto *middle = new LookPanel(&dialog);
    auto *row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *gridPanel = new LookPanel(middle);
    gridPanel->setFixedWidth(152);
    gridPanel->setVisible(false);
    auto *gridBox = new QVBoxLayout(gridPanel);
    gridBox->setContentsMargins(0, 0, 0, 0);
    auto *model = monthModel(&dialog);
    auto *grid = new QTableView(gridPanel);
    grid->setFont(lookFont(mingFamilies, 15, false, true));
    grid->setModel(model);
    gridBox->addWidget(grid);
    row->addWidget(gridPanel);
    auto *chartPanel = new LookPanel(middle);
    auto *chartBox = new QVBoxLayout(chartPanel);
    chartBox->setContentsMargins(0, 0, 0, 0);
    chartBox->addWidget(new LookChart(chartPanel));
    row->addWidget(chartPanel, 1);
    root->addWidget(middle, 1);

    auto *bottom = new LookPanel(&dialog);
    bottom->setFixedHeight(41);
    root->addWidget(bottom);

    dialog.resize(696, 478);
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec();
}

// What a host has done before it calls the plug-in: drawn its own window's
// text (Latin and Chinese) in the application font.
void warmUp()
{
    QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(QApplication::font());
    p.drawText(QRect(0, 0, 400, 30), Qt::AlignLeft, QStringLiteral("會計系統 Accounting 2025/12"));
    QLabel label(QStringLiteral("損益統計分析圖…"));
    label.render(&p, QPoint(0, 30));
}

int child(const QString &kind, bool warm, int repeat)
{
    static char name[] = "bench_open";
    static char *argv[] = {name, nullptr};
    static int argc = 1;
    QApplication app(argc, argv);
    if (warm)
        warmUp();
    const long baseKb = bench::procStatusKb("VmHWM");
    FirstFrame frame;
    app.installEventFilter(&frame);

    ProfitYearShowDlgFn showDlg = nullptr;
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
        showDlg = reinterpret_cast<ProfitYearShowDlgFn>(dlsym(lib, "ShowDlg"));
        dlopenMs = double(t.nsecsElapsed()) / 1e6;
        if (!showDlg)
            return 1;
    }
    for (int i = 0; i < repeat; ++i) {
        // Page faults of the whole open, to its end: memory given back and
        // taken again shows here.
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        frame.arm();
        if (showDlg)
            showDlg();
        else if (kind == QLatin1String("look"))
            showLookDialog();
        else
            showBareDialog();
        getrusage(RUSAGE_SELF, &after);
        if (frame.ms < 0) {
            std::fprintf(stderr, "bench_open: no frame was painted\n");
            return 1;
        }
        std::printf("RESULT kind=%s%s open=%d open_ms=%.3f dlopen_ms=%.3f hwm_kb=%ld base_kb=%ld faults=%ld\n",
                    qPrintable(kind), warm ? "-warm" : "", i, frame.ms, dlopenMs, frame.hwmKb, baseKb,
                    after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt);
    }
    std::fflush(stdout);
    return 0;
}

struct Run {
    std::vector<double> openMs, dlopenMs, hwmKb, baseKb, faults;
    std::vector<double> processMs; // each process's median open, in the order they ran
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
    std::map<QString, std::vector<double>> opens; // this process's, by kind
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
        r.faults.push_back(kv["faults"].toDouble());
        opens[QString::fromLatin1(kv["kind"])].push_back(kv["open_ms"].toDouble());
    }
    for (const auto &[kind, ms] : opens)
        out[kind].processMs.push_back(bench::median(ms));
    return true;
}

int parent(int reps, int repeat, const QString &cpu)
{
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path()); // no personal connection settings

    const QString dialog = QStringLiteral("dialog"), look = QStringLiteral("look"), bare = QStringLiteral("bare");
    auto childArgs = [&cpu](const QString &kind, bool warm) {
        QStringList a{QStringLiteral("--child"), kind, QStringLiteral("--cpu"), cpu};
        if (warm)
            a << QStringLiteral("--warm");
        return a;
    };
    std::map<QString, Run> fresh, repeated;
    for (int i = 0; i < reps; ++i) {
        // Rotate which kind goes first, so none always meets a colder disk cache.
        QList<QPair<QString, bool>> order = {{dialog, false}, {look, false}, {bare, false}, {dialog, true}, {look, true}};
        std::rotate(order.begin(), order.begin() + (i % order.size()), order.end());
        for (const auto &[kind, warm] : order)
            if (!spawn(childArgs(kind, warm), env, fresh, true, false)) {
                std::fprintf(stderr, "bench_open: the %s child failed\n", qPrintable(kind));
                return 1;
            }
    }
    // Repeated opens: several processes of each kind, interleaved, so that no
    // kind alone meets a busy moment of the machine; each round's processes
    // run back to back, so their ratio is taken at one speed of the core.
    const int rounds = std::max(3, reps / 2);
    for (int i = 0; i < rounds; ++i) {
        QList<QString> order = {dialog, look, bare};
        std::rotate(order.begin(), order.begin() + (i % order.size()), order.end());
        for (const QString &kind : order)
            if (!spawn(childArgs(kind, false) << QStringLiteral("--repeat") << QString::number(repeat), env,
                       repeated, false, true))
                return 1;
    }

    auto med = [](std::map<QString, Run> &m, const QString &k, std::vector<double> Run::*field) {
        return bench::median(m[k].*field);
    };
    const QString dWarm = dialog + QStringLiteral("-warm"), lWarm = look + QStringLiteral("-warm");
    std::printf("fresh processes: %d of each kind; repeated: opens 2..%d of %d processes each\n\n", reps, repeat,
                rounds);
    std::printf("%-34s %10s %10s %10s %18s %18s\n", "", "ShowDlg", "same look", "bare", "dlg/look", "dlg/bare");
    // Beside each ratio of medians, in brackets, the median of the ratios of
    // processes that ran one after the other (the same repetition or round).
    auto pairRatio = [](const std::vector<double> &a, const std::vector<double> &b) {
        std::vector<double> r;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            r.push_back(a[i] / b[i]);
        return bench::median(r);
    };
    auto row = [&pairRatio](const char *what, const Run &d, const Run &l, const Run *b) {
        const double dm = bench::median(d.openMs), lm = bench::median(l.openMs);
        std::printf("%-34s %10.2f %10.2f", what, dm, lm);
        if (b) {
            const double bm = bench::median(b->openMs);
            std::printf(" %10.2f %8.3f (%6.3f) %8.3f (%6.3f)\n", bm, dm / lm, pairRatio(d.processMs, l.processMs),
                        dm / bm, pairRatio(d.processMs, b->processMs));
        } else {
            std::printf(" %10s %8.3f (%6.3f)\n", "-", dm / lm, pairRatio(d.processMs, l.processMs));
        }
    };
    row("first frame, fresh, cold (ms)", fresh[dialog], fresh[look], &fresh[bare]);
    row("first frame, fresh, pre-warmed (ms)", fresh[dWarm], fresh[lWarm], nullptr);
    row("first frame, repeated (ms)", repeated[dialog], repeated[look], &repeated[bare]);
    std::printf("%-34s %10.2f\n", "  dlopen of the plug-in (ms)", med(fresh, dialog, &Run::dlopenMs));
    const double dHwm = med(fresh, dialog, &Run::hwmKb), lHwm = med(fresh, look, &Run::hwmKb),
                 bHwm = med(fresh, bare, &Run::hwmKb);
    const double dBase = med(fresh, dialog, &Run::baseKb), lBase = med(fresh, look, &Run::baseKb),
                 bBase = med(fresh, bare, &Run::baseKb);
    auto plainRow = [](const char *what, double d, double l, double b) {
        std::printf("%-34s %10.2f %10.2f %10.2f %8.3f %9s %8.3f\n", what, d, l, b, d / l, "", d / b);
    };
    plainRow("VmHWM at first frame, cold (kB)", dHwm, lHwm, bHwm);
    plainRow("  growth over QApplication (kB)", dHwm - dBase, lHwm - lBase, bHwm - bBase);
    // Faults of a repeated open: the median is the usual open, the mean
    // counts the rare one that maps its memory afresh.
    auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    std::printf("%-34s %10.1f %10.1f %10.1f\n", "page faults, repeated (median)", med(repeated, dialog, &Run::faults),
                med(repeated, look, &Run::faults), med(repeated, bare, &Run::faults));
    std::printf("%-34s %10.1f %10.1f %10.1f\n", "page faults, repeated (mean)", mean(repeated[dialog].faults),
                mean(repeated[look].faults), mean(repeated[bare].faults));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QString kind;
    bool warm = false;
    int reps = 15, repeat = 0;
    QString cpu = QStringLiteral("-1");
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--child" && i + 1 < argc)
            kind = QString::fromLatin1(argv[++i]);
        else if (a == "--warm")
            warm = true;
        else if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, QByteArray(argv[++i]).toInt());
        else if (a == "--cpu" && i + 1 < argc)
            cpu = QString::fromLatin1(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_open [--reps N] [--repeat N] [--cpu N|none] | --child dialog|look|bare [--warm] "
                                 "[--repeat N] [--cpu N|none]\n");
            return 2;
        }
    }
    if (!kind.isEmpty()) {
        if (kind != QLatin1String("dialog") && kind != QLatin1String("look") && kind != QLatin1String("bare"))
            return 2;
        if (cpu != QLatin1String("none"))
            bench::pinTo(cpu.toInt());
        return child(kind, warm, repeat > 0 ? repeat : 1);
    }
    if (cpu == QLatin1String("-1"))
        std::printf("children pinned to core %d\n", bench::pinTo(-1));
    else if (cpu != QLatin1String("none"))
        std::printf("children pinned to core %s\n", qPrintable(cpu));
    // The parent only spawns; it needs an application object for its paths.
    QCoreApplication app(argc, argv);
    return parent(reps, repeat > 0 ? std::max(2, repeat) : 10, cpu);
}

// Shows a dialog with Traditional Chinese text, grabs it to a PNG and
// checks that the text left ink on it.
//   qtsmoke OUT.png
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qtsmoke OUT.png\n");
        return 2;
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("年度損益"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("請輸入年度，再按「查詢」。"), &dialog);
    layout->addWidget(label);
    layout->addWidget(new QPushButton(QStringLiteral("查詢"), &dialog));
    dialog.resize(320, 120);
    dialog.show();
    QApplication::processEvents();

    const QStringList chinese = QFontDatabase::families(QFontDatabase::TraditionalChinese);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("Traditional Chinese font families: %lld\n", static_cast<long long>(chinese.size()));

    const QImage shot = dialog.grab().toImage();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not grab or save the dialog\n");
        return 1;
    }
    // The label's own area must hold more than one colour: its text drew.
    const QImage text = label->grab().toImage();
    const QRgb first = text.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            ink += text.pixel(x, y) != first;
    std::printf("label %dx%d, %d pixels of ink\n", text.width(), text.height(), ink);
    if (ink == 0) {
        std::fprintf(stderr, "the label drew no text\n");
        return 1;
    }
    return 0;
}

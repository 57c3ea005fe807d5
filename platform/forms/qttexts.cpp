#include "platform/forms/qttexts.h"

#include "platform/core/qsyslib.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString kQtBase = QStringLiteral("qtbase_zh_TW.qm");

// The folder the translation is read from. On Windows the deployment's own,
// beside this library, which ships the Qt the file belongs to: Qt's own
// translations path follows its build's layout (a folder beside the bin
// folder of its DLLs), which a flat deployment does not have.
QString translationsFolder()
{
#ifdef Q_OS_WIN
    const std::string self = syslib::moduleOf(reinterpret_cast<const void *>(&translationsFolder));
    if (self.empty())
        return QString();
    return QFileInfo(syslib::toQString(self)).absolutePath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

// Holds back the LanguageChange that adding or removing a translator sends
// the application object. Qt's translators are global, so ours must be the
// application's; but a plug-in inside another's Qt application must not make
// the host's windows retranslate (with our texts first, for the call) or
// recompute its layout direction. Ours need no event: they are all made
// after the install and take their texts as they are built. Only that one
// synchronous event is held, so nothing the host posts is lost.
class LanguageChangeHold : public QObject {
public:
    LanguageChangeHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~LanguageChangeHold() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance();
    }
};

} // namespace

namespace qttexts {

class Scope::Translator : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // The layout direction stays the host's translators' choice.
        if (qstrcmp(context, "QGuiApplication") == 0 && qstrcmp(sourceText, "QT_LAYOUT_DIRECTION") == 0)
            return QString();
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

Scope::Scope()
{
    // A missing file is no error: Qt's texts stay English.
    const QString folder = translationsFolder();
    if (folder.isEmpty())
        return;
    auto translator = std::make_unique<Translator>();
    // That file or none: with its usual delimiters load() would go on to
    // shorter names (qtbase_zh.qm, qtbase.qm); '/' is in no file name.
    if (!translator->load(kQtBase, folder, QStringLiteral("/")))
        return;
    const LanguageChangeHold hold;
    // In the list even if this said no: kept, and removed again at the end.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
}

Scope::~Scope()
{
    if (!m_translator)
        return;
    const LanguageChangeHold hold;
    QCoreApplication::removeTranslator(m_translator.get());
}

} // namespace qttexts

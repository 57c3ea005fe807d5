#include "platform/forms/qttexts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTranslator>

// Outside any namespace, as Qt's resource initialisation needs; it also keeps
// the resource of this static library from being dropped by the linker.
static void initQtTextsResource() { Q_INIT_RESOURCE(qttexts); }

namespace {

const QString kQtBase = QStringLiteral(":/profityear/translations/qtbase_zh_TW.qm");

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
    initQtTextsResource();
    auto translator = std::make_unique<Translator>();
    if (!translator->load(kQtBase))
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

bool Scope::active() const { return m_translator != nullptr; }

} // namespace qttexts

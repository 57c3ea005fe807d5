#include "platform/forms/systemmenukey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace systemmenukey {
namespace {

// Lives as the owner's child; looks at the keys fetched for the window
// before Qt's key mapping, which would open the empty native menu.
class Router : public QObject, public QAbstractNativeEventFilter {
public:
    Router(QWidget *window, QObject *owner, std::function<void()> popup)
        : QObject(owner), m_window(window), m_popup(std::move(popup))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Router() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *result) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        const bool key = msg->message == WM_SYSKEYDOWN && msg->wParam == VK_SPACE;
        // The menu mode Windows enters when Alt comes up (or Alt+Space
        // reaches it some other way) would open the empty native menu too;
        // a frameless window has neither that nor a menu bar.
        const bool menuMode = msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == SC_KEYMENU;
        if ((!key && !menuMode) || !m_window || !m_window->internalWinId())
            return false;
        if (GetAncestor(msg->hwnd, GA_ROOT) != reinterpret_cast<HWND>(m_window->internalWinId()))
            return false;
        if (key || msg->lParam == ' ')
            m_popup();
        if (result)
            *result = 0;
        return true;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_popup;
};

} // namespace

void route(QWidget *window, QObject *owner, std::function<void()> popup)
{
    new Router(window, owner, std::move(popup)); // owned by `owner`
}

} // namespace systemmenukey

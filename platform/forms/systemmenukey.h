#pragma once
// Alt+Space, which the window system may keep from Qt.
#include <functional>

class QObject;
class QWidget;

namespace systemmenukey {

// Windows opens a window's own system menu on Alt+Space and Qt never sees
// the key; a frameless window's menu is empty. This calls `popup` instead,
// for as long as `owner` lives. Elsewhere the key reaches Qt's shortcuts
// and this does nothing.
void route(QWidget *window, QObject *owner, std::function<void()> popup);

} // namespace systemmenukey

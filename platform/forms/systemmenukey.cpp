// Elsewhere than Windows Alt+Space reaches Qt's shortcuts.
#include "platform/forms/systemmenukey.h"

namespace systemmenukey {

void route(QWidget *, QObject *, std::function<void()>) {}

} // namespace systemmenukey

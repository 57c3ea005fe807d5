// Elsewhere than Windows a modal call needs nothing beyond Qt's application
// modality: a host's windows are Qt's own there.
#include "platform/forms/hostmodal.h"

namespace hostmodal {

struct Scope::Impl {};

Scope::Scope() = default;
Scope::~Scope() = default;

void showRefusal(const QString &, const QString &) {}

} // namespace hostmodal

#pragma once
// The system's colours that a design names (window text, button face, the
// selection) and that a form's own palette starts from.
#include <QPalette>

// The application palette as the platform gives it. A palette the host set
// for its own windows is the host's look, not the system's: then the Fusion
// style's palette stands in for the system's.
QPalette systemPalette();

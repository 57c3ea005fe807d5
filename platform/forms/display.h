#pragma once
// Finds out, before any application object exists, whether a window-system
// platform will start: Qt ends the process when none does.
#include <QString>
#include <QStringList>

namespace display {

struct Choice {
    QString platform; // "name" or "name:arguments", to hand to Qt as -platform
    QString failure;  // why none will start; empty when platform is set
    QString pluginFolder; // where its plugin was found
};

// Tries QT_QPA_PLATFORM's names in order (or X11 then Wayland when it is
// unset; on Windows the Windows platform): the platform plugin must be installed, and a window system it
// needs must accept a connection.
Choice choosePlatform();

} // namespace display

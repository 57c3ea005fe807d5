#pragma once
// Qt's own texts in Traditional Chinese: the buttons of the standard dialogs
// and message boxes, the file dialog, the print preview's tools, the print
// and page setup dialogs, the line edit's menu. They come from Qt's
// translation of its base modules, qtbase_zh_TW.qm, a data file of its own
// read at run time: from Qt's translations folder (Linux, where Debian's
// qt6-translations-l10n installs it), or from the translations folder
// beside this library (a Windows deployment, which ships the Qt it was
// built for). Without the file Qt's texts stay as they were (English).
#include <memory>

namespace qttexts {

// For the length of one call on the application's thread, made once the
// application object exists: Qt's texts of the windows made meanwhile (a
// host's too, should it make one then) are Chinese; the windows that exist
// already are not told; on return the translators are exactly as they were.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    class Translator;

private:
    std::unique_ptr<Translator> m_translator;
};

} // namespace qttexts

#pragma once
// Qt's own texts in Traditional Chinese: the buttons of the standard dialogs
// and message boxes, the file dialog, the print preview's tools, the print
// and page setup dialogs, the line edit's menu. Qt's translation of its
// base modules (qtbase_zh_TW.qm of the same Qt release) is built into the
// library as a resource, so nothing depends on files the user may lack.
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

    // Whether the translation is in place (false only if the resource is
    // missing, in which case Qt's texts stay as they were).
    bool active() const;

    class Translator;

private:
    std::unique_ptr<Translator> m_translator;
};

} // namespace qttexts

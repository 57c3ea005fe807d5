#pragma once
// Plain INI as the host's tools write it: [Section] lines and key=value lines.
// Section and key names ignore case, the first '=' splits, CRLF or LF, a UTF-8
// byte-order mark is skipped, ';' starts a comment line. On Windows, text
// that is not UTF-8 and has no byte-order mark is in the ANSI code page. Values keep what they
// hold (backslashes, '%', ';', inner spaces); only blanks around a name or a
// value go. Of a key given twice, the first counts.
// Every INI file the system reads goes through it: the connection and driver
// definition files, the settings file that names them, the skin's index.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TIniFile {
public:
    using Entries = QList<QPair<QString, QString>>;

    static TIniFile fromText(const QByteArray &bytes);
    // Empty when the file cannot be read or is not a plain file (a FIFO,
    // a device, a folder): it is opened without blocking and checked first.
    static std::optional<TIniFile> load(const QString &path);
    // A plain file, or a link to one; false when missing.
    static bool isRegularFile(const QString &path);

    // Overwrites every name and value (one of them may be a password) and
    // leaves the file empty.
    void wipe();

    bool hasSection(const QString &section) const;
    // The section's key=value pairs in file order; empty when there is none.
    Entries section(const QString &section) const;
    std::optional<QString> value(const QString &section, const QString &key) const;

private:
    struct Section {
        QString name;
        Entries entries;
    };
    const Section *find(const QString &name) const;
    QList<Section> m_sections;
};

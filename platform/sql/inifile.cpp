/*
 * Turns the text of a definitions file into sections of key and value pairs, kept in file order,
 * and answers lookups on them. fromText does all the parsing; load only feeds it a file's bytes.
 * The lookups go through find, which ignores case just as the parser does when it looks for
 * duplicates, so a name is found however it was written.
 */
#include "inifile.h"

#include <QFile>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Blanks as the profile tools strip them: spaces and tabs only, so that no
// other character of a value is lost.
QString stripBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin).toString();
}

} // namespace

// Lines that fit nowhere are passed over: those before the first section, without '=' or with an
// empty key.
TIniFile TIniFile::fromText(const QByteArray &utf8)
{
    TIniFile ini;
    QByteArrayView bytes(utf8);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const QString text = QString::fromUtf8(bytes);
    Section *current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = stripBlanks(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // The last bracket closes the name: "[a]b]" gives "a]b". Without one, the name runs to
            // the end of the line.
            qsizetype close = trimmed.lastIndexOf(u']');
            if (close < 0)
                close = trimmed.size();
            const QString name = stripBlanks(QStringView(trimmed).mid(1, close - 1));
            // A repeated header reopens the first section of that name, so its entries are merged
            // there.
            current = nullptr;
            for (Section &s : ini.m_sections)
                if (sameName(s.name, name))
                    current = &s;
            if (!current) {
                ini.m_sections.append(Section{name, {}});
                current = &ini.m_sections.last();
            }
            continue;
        }
        // The first '=' splits the line, so "Key=a=b" has the value "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        const QString key = stripBlanks(line.left(eq));
        if (key.isEmpty())
            continue;
        // The first entry for a key wins; later ones are dropped.
        bool seen = false;
        for (const auto &entry : std::as_const(current->entries))
            seen = seen || sameName(entry.first, key);
        if (!seen)
            current->entries.append({key, stripBlanks(line.mid(eq + 1))});
    }
    return ini;
}

std::optional<TIniFile> TIniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromText(file.readAll());
}

const TIniFile::Section *TIniFile::find(const QString &name) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

bool TIniFile::hasSection(const QString &section) const { return find(section) != nullptr; }

TIniFile::Entries TIniFile::section(const QString &section) const
{
    const Section *s = find(section);
    return s ? s->entries : Entries();
}

// A key written as "key=" gives an empty string; nullopt means the section or the key is absent.
std::optional<QString> TIniFile::value(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const auto &entry : s->entries)
            if (sameName(entry.first, key))
                return entry.second;
    return std::nullopt;
}

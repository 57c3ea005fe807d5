#pragma once
// Qt's strings at the library seam: file names as the system spells them.
#include "platform/core/syslib.h"

#include <QFile>
#include <QString>

namespace syslib {

// UTF-8 on Windows (the seam widens it); the file-name bytes elsewhere.
inline std::string fromQString(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString toQString(const std::string &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

} // namespace syslib

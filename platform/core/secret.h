#pragma once
// Overwrites text that held a secret before its memory goes back to the
// heap, and leaves the variable empty. Only a buffer that this variable
// alone holds is overwritten: one it shares is the sharers' still, and the
// last of them wipes it.
#include <QByteArray>
#include <QString>

namespace secret {

inline void wipeBytes(const void *data, qsizetype size)
{
    // Volatile, so that the stores are not dropped as dead.
    auto *p = static_cast<volatile char *>(const_cast<void *>(data));
    for (qsizetype i = 0; i < size; ++i)
        p[i] = 0;
}

inline void wipe(QString &text)
{
    if (!text.data_ptr().isShared()) // shared, or a literal in read-only memory
        wipeBytes(text.constData(), text.size() * qsizetype(sizeof(QChar)));
    text.clear();
}

inline void wipe(QByteArray &bytes)
{
    if (!bytes.data_ptr().isShared())
        wipeBytes(bytes.constData(), bytes.size());
    bytes.clear();
}

} // namespace secret

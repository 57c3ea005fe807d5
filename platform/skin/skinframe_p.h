#pragma once
// What the frame's widgets share: the skin's colours with a fallback for a
// form whose skin data is missing or not loaded yet.
#include "platform/skin/skindata.h"
#include "platform/skin/skinform.h"

#include <QColor>
#include <QLatin1String>

inline QColor skinColor(const TbsBusinessSkinForm *skin, const char *name, const QColor &fallback)
{
    const TbsSkinData *data = skin->skinData();
    return data && data->isLoaded() ? data->color(QLatin1String(name), fallback) : fallback;
}

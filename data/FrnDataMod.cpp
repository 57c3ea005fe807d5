#include "FrnDataMod.h"

TDataModPub *DataModPub = nullptr;

TDataModPub::TDataModPub(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataModPub"));
}

TDataModPub::~TDataModPub()
{
    if (DataModPub == this)
        DataModPub = nullptr;
}

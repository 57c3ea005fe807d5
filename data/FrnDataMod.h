#pragma once
// The connection module: the one database connection of the system.
#include <QObject>

class TDataModPub : public QObject {
    Q_OBJECT
public:
    explicit TDataModPub(QObject *owner = nullptr);
    ~TDataModPub() override;
};

// The library-wide reference to the current connection module.
extern TDataModPub *DataModPub;

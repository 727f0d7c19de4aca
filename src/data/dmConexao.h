#pragma once

#include "db/connection.h"

#include <QObject>

// The application connection: every table and query of the program works
// through it. It is connected at sign-in to the church's database.
class TdmConn : public QObject
{
    Q_OBJECT
public:
    explicit TdmConn(QObject *parent = nullptr);
    ~TdmConn() override;

    db::Connection zConnR;
};

extern TdmConn *dmConn;

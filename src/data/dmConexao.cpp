/*
 * Holds the single shared connection that dmConn points to while it exists.
 */
#include "data/dmConexao.h"

TdmConn *dmConn = nullptr;

TdmConn::TdmConn(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("dmConn"));
}

TdmConn::~TdmConn()
{
    if (dmConn == this)
        dmConn = nullptr;
}

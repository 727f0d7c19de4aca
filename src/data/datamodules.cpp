/*
 * Creates and destroys the shared data modules in an order that keeps the connection alive for
 * every module that uses it.
 */
#include "data/datamodules.h"

#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"

void createDataModules(QObject *owner)
{
    dt2 = new Tdt2(owner);
    dmConn = new TdmConn(owner);
    // dmQ and dm1 keep a pointer to dmConn's connection, so dmConn must already exist here; the
    // destruction order below frees both before the connection.
    dmQ = new TdmQ(&dmConn->zConnR, owner);
    dm1 = new Tdm1(&dmConn->zConnR, owner);
}

void destroyDataModules()
{
    delete dm1;
    delete dmQ;
    delete dmConn;
    delete dt2;
}

#pragma once

// What the benchmarks share: the heap in use, one measure, a bare connection.

#include "db/connection.h"

#include <malloc.h>
#include <mysql.h>

namespace bench {

inline size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Measure
{
    double ms = 0;
    size_t bytes = 0;
};

// The client library alone, as the bare side of a comparison uses it.
inline MYSQL *bareConnect(const db::ConnectParams &p, unsigned long flags = 0)
{
    MYSQL *m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = p.host.toUtf8(), user = p.user.toUtf8(), pass = p.password.toUtf8(),
                     dbName = p.database.toUtf8(), sock = p.socket.toUtf8();
    if (!mysql_real_connect(m, sock.isEmpty() ? host.constData() : "localhost", user.constData(), pass.constData(),
                            dbName.constData(), p.port, sock.isEmpty() ? nullptr : sock.constData(), flags)) {
        const QString error = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        throw db::DbError(error);
    }
    return m;
}

} // namespace bench

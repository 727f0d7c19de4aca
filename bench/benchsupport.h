#pragma once

// What the benchmarks share: the heap in use, one measure, a bare connection,
// the command line, and a throwaway church database around the measuring.

#include "church/churchdb.h"
#include "app/settings.h"
#include "data/datamodules.h"
#include "data/dmConexao.h"
#include "db/connection.h"

#include <QObject>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <QElapsedTimer>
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

// The best time and the least memory of two runs.
inline Measure best(const Measure &a, const Measure &b)
{
    return {std::min(a.ms, b.ms), std::min(a.bytes, b.bytes)};
}
constexpr Measure none{1e18, SIZE_MAX};

// "best: ..." and the last line, "NAME: time ratio R memory ratio M".
inline void printRatio(const char *name, const Measure &screen, const Measure &bare)
{
    std::printf("best: program %.1f ms %.1f MiB, bare %.1f ms %.1f MiB\n", screen.ms, double(screen.bytes) / 1048576.0,
                bare.ms, double(bare.bytes) / 1048576.0);
    std::printf("%s: time ratio %.2f memory ratio %.2f\n", name, screen.ms / bare.ms,
                double(screen.bytes) / double(std::max<size_t>(bare.bytes, 1)));
}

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

// The bare side of a fetch: the statement stored by the client library and
// every cell read, timed from the send. The heap it holds is measured before
// the result is freed. rows, when given, grows by the rows read.
inline Measure storeAndRead(MYSQL *m, const QByteArray &query, qint64 *rows = nullptr)
{
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    if (mysql_real_query(m, query.constData(), static_cast<unsigned long>(query.size())) != 0)
        throw db::DbError(QString::fromUtf8(mysql_error(m)));
    MYSQL_RES *res = mysql_store_result(m);
    if (!res)
        throw db::DbError(QString::fromUtf8(mysql_error(m)));
    const unsigned n = mysql_num_fields(res);
    size_t touched = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *len = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            touched += row[i] ? len[i] : 0;
        if (rows)
            ++*rows;
    }
    const Measure r{double(t.nsecsElapsed()) / 1e6, heapInUse() - before};
    mysql_free_result(res);
    if (touched == 0)
        std::cerr << "bare fetch: nothing read for " << query.left(60).constData() << '\n';
    return r;
}

struct Options
{
    QString config;
    int runs = 5;
    int size = 0; // --members N, where the benchmark takes it
};

// --config FILE [--runs K] [--members N]; false (usage told) when wrong.
inline bool parseArgs(const char *usage, const QStringList &args, Options &o)
{
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--config"))
            o.config = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            o.runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--members"))
            o.size = args[i + 1].toInt();
    }
    if (o.config.isEmpty() || o.runs <= 0 || o.size < 0) {
        std::cerr << "usage: " << usage << '\n';
        return false;
    }
    return true;
}

// Creates the church prefix + flag, fills it, connects the data modules to it,
// measures, and drops it again, whatever happened. The exit status.
inline int withChurch(const char *name, const Options &o, const QString &flag,
                      const std::function<void(db::Connection &)> &fill,
                      const std::function<void(const db::ConnectParams &)> &measure)
{
    try {
        const Settings settings = Settings::load(o.config);
        setAppSettings(settings);
        db::Connection server;
        server.connect(settings.adminParams());
        churchdb::dropChurch(server, settings, flag);
        churchdb::createChurch(server, settings, flag, QStringLiteral("bench"));
        const db::ConnectParams params = settings.connectParams(settings.churchDatabase(flag));
        int status = 0;
        try {
            // Filled as an installation's data arrives: by the administration
            // account (the program's has no right on the server's sequence tables).
            db::ConnectParams loadParams = settings.adminParams();
            loadParams.database = settings.churchDatabase(flag);
            db::Connection loader;
            loader.connect(loadParams);
            std::cout << name << ": filling the church..." << std::endl;
            fill(loader);
            QObject owner;
            createDataModules(&owner);
            dmConn->zConnR.connect(params);
            measure(params);
        } catch (const std::exception &e) {
            std::cerr << name << ": " << e.what() << '\n';
            status = 1;
        }
        churchdb::dropChurch(server, settings, flag);
        return status;
    } catch (const SettingsError &e) {
        std::cerr << name << ": " << e.what() << '\n';
    } catch (const db::DbError &e) {
        std::cerr << name << ": " << e.what() << '\n';
    }
    return 1;
}

} // namespace bench

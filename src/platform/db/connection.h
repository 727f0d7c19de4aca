#pragma once

#include "db/dberror.h"
#include "db/packedrow.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QElapsedTimer>
#include <QList>
#include <atomic>
#include <functional>
#include <vector>

struct st_mysql;

namespace db {

struct ConnectParams
{
    QString host = QStringLiteral("localhost");
    unsigned port = 3306;
    QString socket;   // a unix socket, used instead of host and port when set
    QString database; // may be empty: no default database
    QString user;
    QString password;
    unsigned connectTimeout = 10; // seconds
    unsigned readTimeout = 120;   // seconds without an answer before a statement fails
    unsigned writeTimeout = 60;   // seconds a send may block
    // TLS over TCP: the server's certificate verified against sslCa and its
    // name against host; a server that cannot be verified is refused. A unix
    // socket never leaves the machine and is used as it is.
    bool sslRequired = false;
    QString sslCa;
    QString sslCert; // optional: this client's certificate and key
    QString sslKey;
    // After this long unused, the session is checked before the next statement
    // (a server restart or an idle timeout is then mended before anything is sent).
    int idleCheckMs = 1000;
    // The nodes of a cluster, in the order they are tried: when set, host and
    // port are the node in use. A session opens on the first that answers and,
    // when it is a Galera node, is synced with the cluster; a session lost
    // opens again on the next ones, under the rules below.
    struct Node
    {
        QString host;
        unsigned port = 3306;
    };
    QList<Node> nodes;
};

enum class ColumnType { Integer, Float, Text, Blob, Date, DateTime, Time, Other };

struct Column
{
    QString name;      // as the statement names it (alias)
    QString orgName;   // the table's column
    QString table;     // the table alias
    QString orgTable;  // the real table
    ColumnType type = ColumnType::Other;
    int sqlType = 0;   // the server's field type
    unsigned long length = 0;
    unsigned decimals = 0;
    bool notNull = false;
    bool primaryKey = false;
    bool autoIncrement = false;
    bool isUnsigned = false;
};


struct Result
{
    std::vector<Column> columns;
    std::vector<Row> rows;

    int columnIndex(const QString &name) const; // -1 when absent (case-insensitive)
};

// Named parameters (":name" in the statement text), rendered as typed SQL literals.
using Params = QVariantMap;

// One connection to a MariaDB/MySQL server: one MYSQL handle, used by one
// thread at a time (a worker may use it and later the UI thread); a second
// user while a statement runs is refused with an error, never let through.
//
// A session that was lost (killed, timed out, server restarted) is opened
// again once, before the next statement, with the same account and session
// settings. A read that failed because the session was lost is run once more;
// a write is never sent twice (its result is unknown): it fails.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Once per process, before any thread uses the client library.
    static void initLibrary();

    void connect(const ConnectParams &params);
    void disconnect();
    // Connected, or holding a session that will be opened again on next use.
    bool connected() const { return m_mysql != nullptr || m_reopen; }
    // A statement that configures the session, run now and after every reconnect
    // (one per key: a later one replaces it).
    void setSessionStatement(const QString &key, const QString &sql);
    // The same, for a setting a statement of the caller's has just made on
    // this session: kept for a session opened again, not sent now.
    void keepSessionStatement(const QString &key, const QString &sql);
    // The largest statement the server takes (its max_allowed_packet).
    quint64 maxStatementBytes();
    // This session's id on the server (for KILL).
    quint64 threadId() const;
    // Transactions opened and not yet ended (inner ones are savepoints).
    int transactionDepth() const { return m_depth; }

    // For fault tests: asked before every statement is sent (COMMIT and
    // ROLLBACK included); when it answers true, the statement fails as if the
    // link to the server had fallen just then (nothing of it reaches the server).
    using FaultHook = std::function<bool(const QString &sql)>;
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
    // For fault tests: asked after a statement ran on the server; when it
    // answers true, the link falls before the reply arrives (the server did
    // the work, the program cannot know it).
    void setReplyLostHook(FaultHook hook) { m_replyLostHook = std::move(hook); }
    const ConnectParams &params() const { return m_params; }
    QString serverVersion() const;

    // A statement that returns rows: all of them, buffered.
    Result query(const QString &sql, const Params &params = {});
    // Streams the rows to onRow as they arrive (no second copy of the result).
    void query(const QString &sql, const Params &params,
               const std::function<void(const std::vector<Column> &)> &onColumns,
               const std::function<void(Row &&)> &onRow);
    // The columns a statement would return, from the server's parse of it,
    // without running it.
    std::vector<Column> describe(const QString &sql, const Params &params = {});
    // A statement without rows: the number of rows it matched or changed.
    quint64 execute(const QString &sql, const Params &params = {});
    quint64 lastInsertId() const;

    void begin();
    void commit();
    void rollback();

    // text as a double-quoted SQL string literal that it can never end.
    QString literal(const QString &text) const;
    // A value as a typed SQL literal (NULL, number, 'date', "text", X'bytes').
    QString valueLiteral(const QVariant &value) const;
    // The statement with every :name replaced by its parameter's literal.
    QString bind(const QString &sql, const Params &params) const;

private:
    class Use;
    void open(const ConnectParams &params);
    void openNode(const ConnectParams &params);
    void requireSynced();
    void closeHandle();
    // After an error with this code: a lost session is closed, to be opened
    // again by the next statement (and breaks a transaction in progress).
    void forgetIfLost(unsigned code);
    void configureSession();
    void ensureSession();
    void reopen();
    void require() const;
    [[noreturn]] void fail(const QString &context = {});
    void run(const QString &sql);
    void checkFault(const QString &sql);
    std::vector<Column> runDescribe(const QString &sql);
    void runQuery(const QString &sql, const std::function<void(const std::vector<Column> &)> &onColumns,
                  const std::function<void(Row &&)> &onRow, bool &delivered);

    st_mysql *m_mysql = nullptr;
    ConnectParams m_params;
    bool m_reopen = false;     // the session was lost: open it again before the next statement
    bool m_broken = false;     // lost inside a transaction: everything fails until it is ended
    int m_depth = 0;
    quint64 m_maxPacket = 0; // 0: not asked yet this session
    // Every server takes a statement this big (MariaDB's smallest
    // max_allowed_packet is 1 KiB, but no server runs a church below 64 KiB).
    static constexpr quint64 smallStatementBytes = 64 * 1024;
    std::vector<std::pair<QString, QString>> m_session;
    QElapsedTimer m_lastUse;
    FaultHook m_faultHook;
    FaultHook m_replyLostHook;
    std::atomic<bool> m_busy{false};
};

// The session was lost (killed, timed out, the server went away or restarted).
bool isLostSession(unsigned errorCode);

// Rolls back unless committed: wrap a group of statements that must all hold.
// Inside another transaction it is a savepoint of it: its rollback undoes only
// its own statements, and nothing is committed before the outer one commits.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

// A worker thread that uses a connection holds one of these for its lifetime.
class ThreadScope
{
public:
    ThreadScope();
    ~ThreadScope();
    ThreadScope(const ThreadScope &) = delete;
    ThreadScope &operator=(const ThreadScope &) = delete;
};

} // namespace db

#pragma once

#include "db/dberror.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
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

using Row = std::vector<QVariant>;

struct Result
{
    std::vector<Column> columns;
    std::vector<Row> rows;

    int columnIndex(const QString &name) const; // -1 when absent (case-insensitive)
};

// Named parameters (":name" in the statement text), rendered as typed SQL literals.
using Params = QVariantMap;

// One connection to a MariaDB/MySQL server: one MYSQL handle, used by one
// thread at a time (a worker may use it and later the UI thread).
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
    bool connected() const { return m_mysql != nullptr; }
    const ConnectParams &params() const { return m_params; }
    QString serverVersion() const;

    // A statement that returns rows: all of them, buffered.
    Result query(const QString &sql, const Params &params = {});
    // Streams the rows to onRow as they arrive (no second copy of the result).
    void query(const QString &sql, const Params &params,
               const std::function<void(const std::vector<Column> &)> &onColumns,
               const std::function<void(Row &&)> &onRow);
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
    void require() const;
    [[noreturn]] void fail(const QString &context = {}) const;
    void run(const QString &sql);

    st_mysql *m_mysql = nullptr;
    ConnectParams m_params;
};

// Rolls back unless committed: wrap a group of statements that must all hold.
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

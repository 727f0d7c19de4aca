#include "db/connection.h"

#include <charconv>
#include <cstring>

#include <algorithm>
#include <optional>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <memory>
#include <mutex>
#include <errmsg.h>
#include <mysql.h>

namespace db {

namespace {

constexpr unsigned binaryCharset = 63;

ColumnType columnType(const MYSQL_FIELD &f)
{
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
        return ColumnType::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ColumnType::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ColumnType::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return ColumnType::DateTime;
    case MYSQL_TYPE_TIME:
        return ColumnType::Time;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
        return f.charsetnr == binaryCharset ? ColumnType::Blob : ColumnType::Text;
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_JSON:
        return ColumnType::Text;
    default:
        return ColumnType::Other;
    }
}

bool wideInteger(const Column &c)
{
    return c.sqlType == MYSQL_TYPE_LONGLONG || c.sqlType == MYSQL_TYPE_BIT
        || (c.sqlType == MYSQL_TYPE_LONG && c.isUnsigned);
}

QVariant nullOf(const Column &c)
{
    switch (c.type) {
    case ColumnType::Integer:
        return wideInteger(c) ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(QMetaType::fromType<int>());
    case ColumnType::Float: return QVariant(QMetaType::fromType<double>());
    case ColumnType::Date: return QVariant(QMetaType::fromType<QDate>());
    case ColumnType::DateTime: return QVariant(QMetaType::fromType<QDateTime>());
    case ColumnType::Time: return QVariant(QMetaType::fromType<QTime>());
    case ColumnType::Blob: return QVariant(QMetaType::fromType<QByteArray>());
    case ColumnType::Text:
    case ColumnType::Other: break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

// A DATE as the server sends it ("YYYY-MM-DD"), read without making a string
// (a listing has one in every row); anything else by Qt's own reading.
QDate isoDate(const char *data, unsigned long length)
{
    auto number = [data](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return -1;
            v = v * 10 + (data[i] - '0');
        }
        return v;
    };
    if (length != 10 || data[4] != '-' || data[7] != '-')
        return QDate::fromString(QString::fromLatin1(data, qsizetype(length)), Qt::ISODate);
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    return y > 0 && m > 0 && d > 0 ? QDate(y, m, d) : QDate(); // the zero date is no date
}

// A number read from the whole of a cell's text, or false.
template <typename T>
bool readWhole(const char *data, unsigned long length, T &value)
{
    const auto r = std::from_chars(data, data + length, value);
    return r.ec == std::errc() && r.ptr == data + length;
}

// One cell of the text protocol as a typed value.
QVariant cellValue(const Column &c, const char *data, unsigned long length)
{
    if (!data)
        return nullOf(c);
    switch (c.type) {
    case ColumnType::Integer: {
        if (c.sqlType == MYSQL_TYPE_BIT) {
            qlonglong v = 0;
            for (unsigned long i = 0; i < length; ++i)
                v = (v << 8) | static_cast<unsigned char>(data[i]);
            return v;
        }
        // Read in place (a listing has thousands); what does not read whole
        // goes the toolkit's way, as before.
        if (wideInteger(c)) {
            qlonglong v = 0;
            return readWhole(data, length, v) ? v : QByteArray::fromRawData(data, qsizetype(length)).toLongLong();
        }
        int v = 0;
        return readWhole(data, length, v) ? v : QByteArray::fromRawData(data, qsizetype(length)).toInt();
    }
    case ColumnType::Float: {
        double v = 0;
        if (readWhole(data, length, v))
            return v;
        return QByteArray::fromRawData(data, qsizetype(length)).toDouble();
    }
    case ColumnType::Date: {
        const QDate d = isoDate(data, length);
        return d.isValid() ? QVariant(d) : nullOf(c); // the zero date reads as empty
    }
    case ColumnType::DateTime: {
        const QString text = QString::fromLatin1(data, qsizetype(std::min<unsigned long>(length, 19)));
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? QVariant(dt) : nullOf(c);
    }
    case ColumnType::Time: {
        const QTime t = QTime::fromString(QString::fromLatin1(data, qsizetype(std::min<unsigned long>(length, 8))),
                                          QStringLiteral("HH:mm:ss"));
        return t.isValid() ? QVariant(t) : nullOf(c);
    }
    case ColumnType::Blob:
        return QByteArray(data, qsizetype(length));
    case ColumnType::Text:
    case ColumnType::Other:
        break;
    }
    return QString::fromUtf8(data, qsizetype(length));
}

std::vector<Column> readColumns(MYSQL_RES *res)
{
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    std::vector<Column> columns;
    columns.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD &f = fields[i];
        Column c;
        c.name = QString::fromUtf8(f.name, f.name_length);
        c.orgName = QString::fromUtf8(f.org_name, f.org_name_length);
        c.table = QString::fromUtf8(f.table, f.table_length);
        c.orgTable = QString::fromUtf8(f.org_table, f.org_table_length);
        c.sqlType = f.type;
        c.type = columnType(f);
        c.length = f.length;
        c.decimals = f.decimals;
        c.notNull = f.flags & NOT_NULL_FLAG;
        c.primaryKey = f.flags & PRI_KEY_FLAG;
        c.autoIncrement = f.flags & AUTO_INCREMENT_FLAG;
        c.isUnsigned = f.flags & UNSIGNED_FLAG;
        columns.push_back(std::move(c));
    }
    return columns;
}

struct ResultDeleter
{
    void operator()(MYSQL_RES *r) const { mysql_free_result(r); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

int Result::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Connection::initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

Connection::Connection()
{
    initLibrary();
}

Connection::~Connection()
{
    closeHandle();
}

// The error of an open session. Over TLS a link cut by the server reads as a
// TLS error: it is the link lost, as over plain TCP.
static unsigned sessionErrno(MYSQL *m)
{
    const unsigned code = mysql_errno(m);
    return code == CR_SSL_CONNECTION_ERROR ? unsigned(CR_SERVER_LOST) : code;
}

bool isLostSession(unsigned code)
{
    switch (code) {
    case 2006: // CR_SERVER_GONE_ERROR
    case 2013: // CR_SERVER_LOST
    case 2055: // CR_SERVER_LOST_EXTENDED
    case 1927: // ER_CONNECTION_KILLED
    case 1053: // ER_SERVER_SHUTDOWN
    case 4031: // the server closed an idle session
        return true;
    default:
        return false;
    }
}

// Marks the handle in use for one call; a second user meanwhile is refused.
class Connection::Use
{
public:
    explicit Use(Connection &c)
        : m_c(c)
    {
        if (m_c.m_busy.exchange(true))
            throw DbError(QStringLiteral("A conexão com o banco de dados está ocupada com outra operação.\r"
                                         "Aguarde o término dela e repita."));
    }
    ~Use()
    {
        m_c.m_lastUse.restart();
        m_c.m_busy = false;
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

private:
    Connection &m_c;
};

void Connection::connect(const ConnectParams &params)
{
    Use use(*this);
    closeHandle();
    m_reopen = false;
    m_broken = false;
    m_depth = 0;
    open(params);
}

// With nodes, each in turn from the one in use: the first that answers and is
// synced. Without, the one server.
void Connection::open(const ConnectParams &params)
{
    if (params.nodes.isEmpty() || !params.socket.isEmpty()) {
        openNode(params);
        return;
    }
    const qsizetype n = params.nodes.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (params.nodes[i].host == params.host && params.nodes[i].port == params.port)
            from = i;
    QStringList failures;
    DbError last(QString(), 0);
    for (qsizetype k = 0; k < n; ++k) {
        ConnectParams p = params;
        p.host = params.nodes[(from + k) % n].host;
        p.port = params.nodes[(from + k) % n].port;
        try {
            openNode(p);
            return;
        } catch (const DbError &e) {
            failures << QStringLiteral("%1:%2: %3").arg(p.host).arg(p.port).arg(e.message());
            last = DbError(e.message(), e.code(), e.sqlState());
        }
    }
    throw DbError(QStringLiteral("Nenhum nó do servidor respondeu.\r") + failures.join(QLatin1Char('\r')), last.code(),
                  last.sqlState());
}

// A Galera node takes statements only while it is part of the cluster and
// synced with it; a server that is no cluster node is taken as it is.
void Connection::requireSynced()
{
    try {
        run(QStringLiteral("SELECT @@GLOBAL.wsrep_on, (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                           "WHERE VARIABLE_NAME = 'WSREP_READY'), (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                           "WHERE VARIABLE_NAME = 'WSREP_LOCAL_STATE_COMMENT')"));
    } catch (const DbError &e) {
        if (e.code() == 1193) // a server built without cluster support
            return;
        throw;
    }
    ResultPtr res(mysql_store_result(m_mysql));
    MYSQL_ROW r = res ? mysql_fetch_row(res.get()) : nullptr;
    if (!r || !r[0] || qstrcmp(r[0], "0") == 0 || qstricmp(r[0], "OFF") == 0)
        return; // no cluster node
    const QString ready = QString::fromUtf8(r[1] ? r[1] : "");
    const QString state = QString::fromUtf8(r[2] ? r[2] : "");
    if (ready.compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0 || state != QLatin1String("Synced"))
        throw DbError(QStringLiteral("O nó %1:%2 não está sincronizado com o cluster (%3).")
                          .arg(m_params.host)
                          .arg(m_params.port)
                          .arg(state.isEmpty() ? ready : state),
                      2013);
    // Reads, changes and deletions wait until this node has applied what the
    // cluster committed before them: a session sees what other nodes wrote
    // (also after moving to another node), and a change is judged against it,
    // as on one server.
    run(QStringLiteral("SET SESSION wsrep_sync_wait = 3"));
}

void Connection::openNode(const ConnectParams &params)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw DbError(QStringLiteral("Memória insuficiente para abrir a conexão"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned timeout = params.connectTimeout;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Without these a dropped link blocks for ever.
    const unsigned readTimeout = params.readTimeout;
    const unsigned writeTimeout = params.writeTimeout;
    if (readTimeout)
        mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    if (writeTimeout)
        mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // Reconnecting is ours to do: the library's own would re-send writes and drop session settings.
    const my_bool noReconnect = 0;
    mysql_options(m, MYSQL_OPT_RECONNECT, &noReconnect);
    const QByteArray host = params.host.toUtf8();
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    const QByteArray database = params.database.toUtf8();
    const QByteArray socket = params.socket.toUtf8();
    if (!socket.isEmpty()) {
        const unsigned protocol = MYSQL_PROTOCOL_SOCKET;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    }
    const bool tls = params.sslRequired && socket.isEmpty();
    const QByteArray sslCa = QFile::encodeName(params.sslCa);
    const QByteArray sslCert = QFile::encodeName(params.sslCert);
    const QByteArray sslKey = QFile::encodeName(params.sslKey);
    if (tls) {
        const my_bool on = 1;
        mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        if (!sslCa.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CA, sslCa.constData());
        if (!sslCert.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_CERT, sslCert.constData());
        if (!sslKey.isEmpty())
            mysql_options(m, MYSQL_OPT_SSL_KEY, sslKey.constData());
    }
    // FOUND_ROWS: an UPDATE that matches a row counts it even when no value changed,
    // so "matched no row" really means the row is gone or was changed elsewhere.
    if (!mysql_real_connect(m, socket.isEmpty() ? host.constData() : "localhost", user.constData(),
                            password.constData(), database.isEmpty() ? nullptr : database.constData(),
                            params.port, socket.isEmpty() ? nullptr : socket.constData(),
                            CLIENT_FOUND_ROWS)) {
        QString text = QString::fromUtf8(mysql_error(m));
        if (tls && mysql_errno(m) == CR_SSL_CONNECTION_ERROR)
            text = QStringLiteral("A conexão segura (TLS) com o servidor %1 não pôde ser confirmada: o servidor precisa "
                                  "de TLS, com um certificado para o nome %1 assinado pela autoridade de %2.\r%3")
                       .arg(params.host, params.sslCa.isEmpty() ? QStringLiteral("ssl-ca") : params.sslCa, text);
        DbError error(text, mysql_errno(m), QByteArray(mysql_sqlstate(m)));
        mysql_close(m);
        throw error;
    }
    m_mysql = m;
    m_params = params;
    try {
        if (params.nodes.size() > 1)
            requireSynced();
        configureSession();
    } catch (...) {
        closeHandle();
        throw;
    }
    m_lastUse.start();
}

// The session's own rules, whatever the server's defaults: strict (a value that
// does not fit is refused, never cut), double quotes are string quotes, and
// one isolation level.
void Connection::configureSession()
{
    // Each statement sees what is committed when it starts, as a cluster node
    // does; whatever must not change under a transaction is locked by it. One
    // statement: a round trip less for an office far from the server.
    // NO_AUTO_CREATE_USER: a GRANT to an account that is not there fails
    // rather than making it without a password.
    run(QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,"
                       "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION,NO_AUTO_CREATE_USER', "
                       "SESSION tx_isolation = 'READ-COMMITTED'"));
    m_maxPacket = 0; // asked for when a statement is big enough to need it
    for (const auto &[key, sql] : m_session)
        run(sql);
}

void Connection::keepSessionStatement(const QString &key, const QString &sql)
{
    auto it = std::find_if(m_session.begin(), m_session.end(), [&](const auto &entry) { return entry.first == key; });
    if (it != m_session.end())
        it->second = sql;
    else
        m_session.emplace_back(key, sql);
}

void Connection::setSessionStatement(const QString &key, const QString &sql)
{
    // Kept first: a session lost on the way gets it when it is opened again.
    auto it = std::find_if(m_session.begin(), m_session.end(), [&](const auto &entry) { return entry.first == key; });
    std::optional<QString> before;
    if (it != m_session.end()) {
        before = it->second;
        it->second = sql;
    } else {
        m_session.emplace_back(key, sql);
    }
    try {
        Use use(*this);
        ensureSession();
        run(sql);
    } catch (const DbError &e) {
        if (!isLostSession(e.code())) { // refused by the server: not a statement to keep
            auto again = std::find_if(m_session.begin(), m_session.end(), [&](const auto &entry) { return entry.first == key; });
            if (before)
                again->second = *before;
            else
                m_session.erase(again);
        }
        throw;
    }
}

void Connection::closeHandle()
{
    if (m_mysql) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

void Connection::forgetIfLost(unsigned code)
{
    if (!isLostSession(code))
        return;
    closeHandle();
    m_reopen = true;
    if (m_depth > 0)
        m_broken = true;
}

void Connection::disconnect()
{
    Use use(*this);
    closeHandle();
    m_reopen = false;
    m_broken = false;
    m_depth = 0;
    m_session.clear();
}

quint64 Connection::threadId() const
{
    require();
    return mysql_thread_id(m_mysql);
}

QString Connection::serverVersion() const
{
    require();
    return QString::fromUtf8(mysql_get_server_info(m_mysql));
}

void Connection::require() const
{
    if (!m_mysql)
        throw DbError(QStringLiteral("Sem conexão com o banco de dados"));
}

void Connection::reopen()
{
    closeHandle();
    try {
        open(m_params);
    } catch (const DbError &e) {
        const QString where = m_params.socket.isEmpty() ? QStringLiteral("%1:%2").arg(m_params.host).arg(m_params.port)
                                                        : m_params.socket;
        throw DbError(QStringLiteral("Não foi possível alcançar o servidor de banco de dados (%1).\r%2")
                          .arg(where, e.message()),
                      e.code(), e.sqlState());
    }
    m_reopen = false;
}

// Before a statement: a session known to be lost, or unused for a while and
// found lost, is opened again (never inside a transaction, which died with it).
void Connection::ensureSession()
{
    if (m_broken)
        throw DbError(QStringLiteral("A conexão com o servidor caiu no meio da operação; nada dela foi gravado."),
                      2013);
    if (m_depth == 0) {
        if (m_reopen) {
            reopen();
        } else if (m_mysql && m_params.idleCheckMs >= 0 && m_lastUse.isValid()
                   && m_lastUse.elapsed() >= m_params.idleCheckMs) {
            if (mysql_ping(m_mysql) != 0 && isLostSession(sessionErrno(m_mysql)))
                reopen();
        }
    }
    require();
}

void Connection::fail(const QString &context)
{
    QString text = QString::fromUtf8(mysql_error(m_mysql));
    if (!context.isEmpty())
        text = context + QStringLiteral(": ") + text;
    const unsigned code = sessionErrno(m_mysql);
    DbError error(text, code, QByteArray(mysql_sqlstate(m_mysql)));
    forgetIfLost(code);
    throw error;
}

void Connection::checkFault(const QString &sql)
{
    if (m_faultHook && m_faultHook(sql)) {
        // As a fallen link: the session is gone (the server rolls back what it had open).
        closeHandle();
        m_reopen = true;
        if (m_depth > 0)
            m_broken = true;
        throw DbError(QStringLiteral("Lost connection to server during query (falha simulada)"), 2013, "HY000");
    }
}

quint64 Connection::maxStatementBytes()
{
    if (m_maxPacket == 0) {
        require();
        checkFault(QStringLiteral("SELECT @@max_allowed_packet"));
        if (mysql_real_query(m_mysql, "SELECT @@max_allowed_packet", 27) != 0)
            fail();
        ResultPtr res(mysql_store_result(m_mysql));
        quint64 limit = 0;
        if (res)
            if (MYSQL_ROW r = mysql_fetch_row(res.get()))
                if (r[0])
                    limit = QByteArray(r[0]).toULongLong();
        m_maxPacket = limit > 0 ? limit : 16 * 1024 * 1024;
    }
    return m_maxPacket;
}

void Connection::run(const QString &sql)
{
    require();
    const QByteArray text = sql.toUtf8();
    // A statement the server would refuse for its size (a big picture) is not
    // sent at all (the server would drop the session). The server's limit is
    // asked once a session, by the first statement that might pass it.
    if (quint64(text.size()) + 1024 > smallStatementBytes && quint64(text.size()) + 1024 > maxStatementBytes())
        throw DbError(QStringLiteral("O dado é grande demais para o servidor: %1 KB, e o limite é %2 KB "
                                     "(max_allowed_packet).")
                          .arg(text.size() / 1024)
                          .arg(m_maxPacket / 1024));
    checkFault(sql);
    if (mysql_real_query(m_mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        fail();
    if (m_replyLostHook && m_replyLostHook(sql)) {
        if (mysql_field_count(m_mysql) != 0)
            mysql_free_result(mysql_store_result(m_mysql)); // what the server sent, never seen
        closeHandle();
        m_reopen = true;
        if (m_depth > 0)
            m_broken = true;
        throw DbError(QStringLiteral("Lost connection to server during query (resposta perdida, simulada)"), 2013, "HY000");
    }
}

Result Connection::query(const QString &sql, const Params &params)
{
    Result result;
    query(
        sql, params, [&](const std::vector<Column> &columns) { result.columns = columns; },
        [&](Row &&row) { result.rows.push_back(std::move(row)); });
    return result;
}

namespace {
// Only a plain read is safe to send again.
bool isRead(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\(?\\s*(select|show|describe|desc|explain)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch() && !sql.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive);
}
} // namespace

void Connection::query(const QString &sql, const Params &params,
                       const std::function<void(const std::vector<Column> &)> &onColumns,
                       const std::function<void(Row &&)> &onRow)
{
    Use use(*this);
    const QString text = bind(sql, params);
    ensureSession();
    bool delivered = false;
    try {
        runQuery(text, onColumns, onRow, delivered);
    } catch (const DbError &e) {
        if (!isLostSession(e.code()) || delivered || m_depth > 0 || !isRead(text))
            throw;
        reopen();
        runQuery(text, onColumns, onRow, delivered);
    }
}

void Connection::runQuery(const QString &sql, const std::function<void(const std::vector<Column> &)> &onColumns,
                          const std::function<void(Row &&)> &onRow, bool &delivered)
{
    run(sql);
    ResultPtr res(mysql_use_result(m_mysql));
    if (!res) {
        if (mysql_field_count(m_mysql) != 0)
            fail();
        delivered = true;
        onColumns({});
        return; // a statement without rows
    }
    const std::vector<Column> columns = readColumns(res.get());
    const size_t n = columns.size();
    // A short text the same as the row before's in its column (an account's,
    // a fund's, a situation's name down a listing) shares that row's string
    // instead of decoding it again.
    struct Previous
    {
        QByteArray bytes;
        QVariant value;
        int hits = 0, misses = 0; // a column whose texts seldom repeat is decoded as it comes
    };
    std::vector<Previous> previous(n);
    constexpr unsigned long shortText = 48;
    bool started = false;
    while (MYSQL_ROW r = mysql_fetch_row(res.get())) {
        if (!started) {
            delivered = started = true;
            onColumns(columns);
        }
        const unsigned long *lengths = mysql_fetch_lengths(res.get());
        Row row;
        row.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Column &c = columns[i];
            Previous &p = previous[i];
            if (r[i] && lengths[i] <= shortText && (c.type == ColumnType::Text || c.type == ColumnType::Other)
                && (p.misses < 32 || p.hits * 4 >= p.misses)) {
                if (p.value.isValid() && qsizetype(lengths[i]) == p.bytes.size()
                    && std::memcmp(p.bytes.constData(), r[i], lengths[i]) == 0) {
                    ++p.hits;
                    row.push_back(p.value);
                    continue;
                }
                ++p.misses;
                p.bytes = QByteArray(r[i], qsizetype(lengths[i]));
                p.value = cellValue(c, r[i], lengths[i]);
                row.push_back(p.value);
                continue;
            }
            row.push_back(cellValue(c, r[i], lengths[i]));
        }
        onRow(std::move(row));
    }
    if (mysql_errno(m_mysql) != 0) {
        res.reset();
        fail();
    }
    if (!started) {
        delivered = true;
        onColumns(columns);
    }
}

std::vector<Column> Connection::describe(const QString &sql, const Params &params)
{
    Use use(*this);
    const QString text = bind(sql, params);
    ensureSession();
    try {
        return runDescribe(text);
    } catch (const DbError &e) {
        if (!isLostSession(e.code()) || m_depth > 0)
            throw;
        reopen();
        return runDescribe(text);
    }
}

std::vector<Column> Connection::runDescribe(const QString &sql)
{
    require();
    checkFault(sql);
    struct StmtDeleter
    {
        void operator()(MYSQL_STMT *s) const { mysql_stmt_close(s); }
    };
    std::unique_ptr<MYSQL_STMT, StmtDeleter> stmt(mysql_stmt_init(m_mysql));
    if (!stmt)
        fail();
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt.get(), text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        const unsigned code = mysql_stmt_errno(stmt.get());
        DbError error(QString::fromUtf8(mysql_stmt_error(stmt.get())), code, QByteArray(mysql_stmt_sqlstate(stmt.get())));
        stmt.reset();
        forgetIfLost(code);
        throw error;
    }
    ResultPtr meta(mysql_stmt_result_metadata(stmt.get()));
    return meta ? readColumns(meta.get()) : std::vector<Column>{};
}

quint64 Connection::execute(const QString &sql, const Params &params)
{
    Use use(*this);
    const QString text = bind(sql, params);
    ensureSession();
    try {
        run(text);
    } catch (const DbError &e) {
        if (!isLostSession(e.code()))
            throw;
        // Inside a transaction nothing is committed before its COMMIT, and a
        // session that goes rolls it back: known not to be saved. Alone, the
        // statement may have been done before the link fell: never sent again.
        // The library's own words (a TLS or socket error) are no use to the person.
        if (m_depth > 0)
            throw DbError(QStringLiteral("A conexão com o servidor caiu antes de a gravação terminar: nada foi gravado. "
                                         "O que foi digitado continua na tela: grave de novo."),
                          e.code(), e.sqlState());
        throw DbError(QStringLiteral("A conexão com o servidor caiu durante a gravação: confira se ela foi feita "
                                     "antes de repetir."),
                      e.code(), e.sqlState());
    }
    if (mysql_field_count(m_mysql) != 0) {
        ResultPtr res(mysql_store_result(m_mysql));
        if (!res)
            fail();
        return mysql_num_rows(res.get());
    }
    return mysql_affected_rows(m_mysql);
}

quint64 Connection::lastInsertId() const
{
    require();
    return mysql_insert_id(m_mysql);
}

void Connection::begin()
{
    Use use(*this);
    ensureSession();
    run(m_depth == 0 ? QStringLiteral("START TRANSACTION") : QStringLiteral("SAVEPOINT ovl_sp%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit()
{
    Use use(*this);
    if (m_depth <= 0)
        throw DbError(QStringLiteral("Não há transação aberta"));
    const int level = --m_depth;
    if (m_broken) {
        if (level == 0)
            m_broken = false;
        throw DbError(QStringLiteral("A conexão com o servidor caiu no meio da operação; nada dela foi gravado."),
                      2013);
    }
    run(level == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT ovl_sp%1").arg(level));
}

void Connection::rollback()
{
    Use use(*this);
    if (m_depth <= 0)
        return;
    const int level = --m_depth;
    if (m_broken) {
        // The server has dropped the whole transaction with the session.
        if (level == 0)
            m_broken = false;
        return;
    }
    if (level == 0) {
        run(QStringLiteral("ROLLBACK"));
    } else {
        run(QStringLiteral("ROLLBACK TO SAVEPOINT ovl_sp%1").arg(level));
        run(QStringLiteral("RELEASE SAVEPOINT ovl_sp%1").arg(level));
    }
}

QString Connection::literal(const QString &text) const
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    if (m_mysql && !(m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES)) {
        out.resize(in.size() * 2 + 1);
        const unsigned long n = mysql_real_escape_string(m_mysql, out.data(), in.constData(),
                                                         static_cast<unsigned long>(in.size()));
        out.truncate(qsizetype(n));
    } else if (m_mysql) {
        // Backslash is plain text in this mode: only the quote needs doubling.
        out = in;
        out.replace('"', "\"\"");
    } else {
        // Not connected: the escapes every MySQL server understands by default.
        out.reserve(in.size() + 8);
        for (const char ch : in) {
            switch (ch) {
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\x1a': out += "\\Z"; break;
            default: out += ch;
            }
        }
    }
    return QLatin1Char('"') + QString::fromUtf8(out) + QLatin1Char('"');
}

QString Connection::valueLiteral(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw DbError(QStringLiteral("Valor numérico inválido"));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? QLatin1Char('\'') + d.toString(Qt::ISODate) + QLatin1Char('\'') : QStringLiteral("NULL");
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QLatin1Char('\'') + dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('\'')
                            : QStringLiteral("NULL");
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? QLatin1Char('\'') + t.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('\'')
                           : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        return literal(value.toString());
    }
}

QString Connection::bind(const QString &sql, const Params &params) const
{
    if (!sql.contains(u':'))
        return sql;
    const bool backslashEscapes = !(m_mysql && (m_mysql->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES));
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    auto copyUntil = [&](qsizetype &i, QStringView end) {
        const qsizetype stop = sql.indexOf(end, i);
        const qsizetype last = stop < 0 ? n : stop + end.size();
        out += QStringView(sql).mid(i, last - i);
        i = last;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A quoted piece is copied as it stands, escapes included.
            out += c;
            ++i;
            while (i < n) {
                const QChar q = sql[i];
                out += q;
                ++i;
                if (q == u'\\' && c != u'`' && backslashEscapes && i < n) {
                    out += sql[i];
                    ++i;
                } else if (q == c) {
                    break;
                }
            }
        } else if ((c == u'-' && next == u'-' && (i + 2 >= n || sql[i + 2].isSpace())) || c == u'#') {
            copyUntil(i, u"\n");
        } else if (c == u'/' && next == u'*') {
            copyUntil(i, u"*/");
        } else if (c == u':' && isNameStart(next) && (i == 0 || sql[i - 1] != u':')) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            auto it = params.constFind(name);
            if (it == params.constEnd())
                throw DbError(QStringLiteral("O parâmetro :%1 não tem valor").arg(name));
            out += valueLiteral(*it);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_connection.rollback();
        } catch (const DbError &) {
            // The connection is gone: the server has rolled back already.
        }
    }
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}

ThreadScope::ThreadScope() { mysql_thread_init(); }
ThreadScope::~ThreadScope() { mysql_thread_end(); }

} // namespace db

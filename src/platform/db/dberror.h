#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace db {

// A failure of the database or of the data layer. what() holds the server's
// own text when the server produced one.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message, unsigned code = 0, QByteArray sqlState = {})
        : std::runtime_error(message.toStdString()), m_code(code), m_sqlState(std::move(sqlState))
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
    // The server's error number (0 when the error did not come from the server).
    unsigned code() const { return m_code; }
    QByteArray sqlState() const { return m_sqlState; }

private:
    unsigned m_code;
    QByteArray m_sqlState;
};

} // namespace db

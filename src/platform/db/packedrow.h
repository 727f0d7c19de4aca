#pragma once

#include <QDate>
#include <QVariant>
#include <cstddef>
#include <vector>

namespace db {

using Row = std::vector<QVariant>;

// Stands for a picture not read yet (the row may turn out to have none): the
// row keeps this, and the picture is read by the row's key the first time it
// is asked for. Two of them compare equal: an unread picture never counts as
// changed.
struct DeferredBlob
{
    bool operator==(const DeferredBlob &) const { return true; }
};

bool isDeferredBlob(const QVariant &v);

// One row of a dataset kept in a single allocation: numbers, dates and short
// texts as plain bytes, anything else (pictures, long texts, date-times) as a
// QVariant beside them. A cell reads back as exactly the QVariant it was
// packed from: the same type, null or empty, and value.
//
// A listing of many thousands of rows costs about what the server's own
// result does, against three times that as a vector of QVariant per row.
class PackedRow
{
public:
    PackedRow() = default;
    explicit PackedRow(const Row &row);
    PackedRow(const PackedRow &other);
    PackedRow(PackedRow &&other) noexcept
        : m_data(other.m_data)
    {
        other.m_data = nullptr;
    }
    PackedRow &operator=(const PackedRow &other);
    PackedRow &operator=(PackedRow &&other) noexcept;
    ~PackedRow() { release(); }

    size_t size() const;
    QVariant at(size_t index) const;
    // A cell read without a QVariant, for loops over many rows: a number (0
    // for null), whether it is null, a date (invalid for null).
    double number(size_t index) const;
    bool isNull(size_t index) const;
    QDate date(size_t index) const;
    Row unpack() const;
    // One cell changed; the row is packed again only when the new value needs other room.
    void set(size_t index, const QVariant &value);

private:
    void release();
    struct Header;
    const unsigned char *cell(size_t index) const;

    unsigned char *m_data = nullptr;
};

} // namespace db

Q_DECLARE_METATYPE(db::DeferredBlob)

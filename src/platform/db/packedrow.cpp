/*
 * Packs a row of QVariants into one heap block and reads its cells back. The constructor picks
 * each cell's tag with tagOf, sizes it with cellSize and writes it with writeCell; storedSize
 * measures a cell already written, so set can tell whether a new value fits the old bytes. The
 * block holds a Header, then QVariants built with placement new for cells with no compact form,
 * then one quint16 offset per cell, then the cells. Copying, moving and release build and destroy
 * those QVariants together with the block. Readers find a cell through its offset and switch on
 * its first byte.
 */
#include "db/packedrow.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVarLengthArray>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace db {

// [Header][QVariant extras...][quint16 offset of each cell][cells]
struct PackedRow::Header
{
    // Cells in the row; the constructor refuses more than 4096.
    quint16 count;
    // QVariants built right after the header; release destroys exactly this many.
    quint16 extras;
    // The copy uses this to allocate and copy the whole block.
    quint32 total; // bytes in all
};

namespace {

// The first byte of every cell; the enumerator's value is the stored byte.
enum Tag : unsigned char {
    Invalid,
    Null,     // + qint32 type id (+ 4 more for 8-byte numbers, room for a value written later)
    Int32,    // + 4
    UInt32,   // + 4
    Int64,    // + 8
    UInt64,   // + 8
    Double,   // + 8
    False,
    True,
    Date,     // + qint32 Julian day
    Time,     // + qint32 milliseconds of the day
    Latin1,   // + quint8 length + bytes
    Latin1W,  // + quint16 length + bytes
    Utf16,    // + quint16 length + 2 bytes a character
    NullText, // a null QString
    Extra,    // + quint16 index among the QVariants
    Deferred, // a picture not read yet
};

// A QString longer than this stays a QVariant even when texts go inline.
constexpr size_t longText = 2048; // characters: longer texts stay QStrings
// QVariant's alignment is at most 8 and its size a multiple of 8, so every QVariant placed from
// byte 8 on is aligned.
constexpr size_t headerSize = 8;
static_assert(alignof(QVariant) <= 8 && sizeof(QVariant) % 8 == 0);

// True when no UTF-16 unit is above 0xff, so the text can take one byte a character.
bool fitsLatin1(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

// Writes through memcpy because cells have no alignment, then moves p past the value.
template <typename T>
void put(unsigned char *&p, T v)
{
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

// Unaligned read to match put; p is not moved.
template <typename T>
T get(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How a cell is kept; Extra when it has no compact form (or no room).
Tag tagOf(const QVariant &v, bool textsInline)
{
    // An invalid QVariant gets its own tag, so it reads back invalid rather than null.
    if (!v.isValid())
        return Invalid;
    // Checked before the type: a null of any type stores its type id, so at can rebuild a null of
    // that type.
    if (v.isNull())
        return Null;
    switch (v.metaType().id()) {
    case QMetaType::Int: return Int32;
    case QMetaType::UInt: return UInt32;
    case QMetaType::LongLong: return Int64;
    case QMetaType::ULongLong: return UInt64;
    case QMetaType::Double: return Double;
    case QMetaType::Bool: return v.toBool() ? True : False;
    // A Julian day that does not fit a qint32 goes Extra rather than being cut.
    case QMetaType::QDate: {
        const qint64 jd = v.toDate().toJulianDay();
        return jd >= std::numeric_limits<qint32>::min() && jd <= std::numeric_limits<qint32>::max() ? Date : Extra;
    }
    // An invalid time goes Extra, so it reads back invalid.
    case QMetaType::QTime: return v.toTime().isValid() ? Time : Extra;
    case QMetaType::QString: {
        const QString *s = static_cast<const QString *>(v.constData());
        // A null QString has its own tag; an empty one is Latin1 with length 0.
        if (s->isNull())
            return NullText;
        // On the constructor's second pass, and for texts over longText, the QString is kept whole
        // as an Extra.
        if (!textsInline || size_t(s->size()) > longText)
            return Extra;
        // Example: 300 Latin-1 characters overflow the quint8 length, so Latin1W takes 3 + 300
        // bytes; a single character above 0xff makes the whole text Utf16.
        if (fitsLatin1(*s))
            return s->size() <= 0xff ? Latin1 : Latin1W;
        return Utf16;
    }
    default: return isDeferredBlob(v) ? Deferred : Extra;
    }
}

// Types whose value takes 8 bytes: their Null keeps 4 spare bytes so a later value fits in place.
bool wideNumber(int type)
{
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::ULongLong;
}

// writeCell writes exactly this many bytes (the caller adds an Extra's index), and storedSize
// reads the same count back from a written cell.
size_t cellSize(Tag tag, const QVariant &v)
{
    switch (tag) {
    case Invalid:
    case False:
    case True:
    case Deferred:
    case NullText: return 1;
    // Example: a null double takes 1 + 4 + 4 = 9 bytes, the size of a Double, so set can write a
    // value over it in place.
    case Null: return wideNumber(v.metaType().id()) ? 9 : 5;
    case Int32:
    case UInt32:
    case Date:
    case Time: return 5;
    case Int64:
    case UInt64:
    case Double: return 9;
    case Latin1: return 2 + size_t(static_cast<const QString *>(v.constData())->size());
    case Latin1W: return 3 + size_t(static_cast<const QString *>(v.constData())->size());
    case Utf16: return 3 + 2 * size_t(static_cast<const QString *>(v.constData())->size());
    // The tag plus a quint16 index among the QVariants.
    case Extra: return 3;
    }
    return 1;
}

// Writes a cell's tag and bytes (an Extra's index is the caller's); returns the end.
unsigned char *writeCell(unsigned char *p, Tag tag, const QVariant &v)
{
    *p++ = tag;
    switch (tag) {
    case Invalid:
    case False:
    case True:
    case Deferred:
    case NullText:
    case Extra: break;
    case Null:
        // The type id comes first, so at can build a null of the same type.
        put<qint32>(p, v.metaType().id());
        // Zero padding that makes a wide null as long as the value that may replace it.
        if (wideNumber(v.metaType().id()))
            put<qint32>(p, 0);
        break;
    case Int32: put<qint32>(p, *static_cast<const int *>(v.constData())); break;
    case UInt32: put<quint32>(p, *static_cast<const uint *>(v.constData())); break;
    case Int64: put<qint64>(p, *static_cast<const qlonglong *>(v.constData())); break;
    case UInt64: put<quint64>(p, *static_cast<const qulonglong *>(v.constData())); break;
    case Double: put<double>(p, *static_cast<const double *>(v.constData())); break;
    case Date: put<qint32>(p, qint32(static_cast<const QDate *>(v.constData())->toJulianDay())); break;
    case Time: put<qint32>(p, static_cast<const QTime *>(v.constData())->msecsSinceStartOfDay()); break;
    case Latin1:
    case Latin1W: {
        const QString &s = *static_cast<const QString *>(v.constData());
        if (tag == Latin1)
            put<quint8>(p, quint8(s.size()));
        else
            put<quint16>(p, quint16(s.size()));
        // Each character's low byte; tagOf chose Latin1 only when no character is above 0xff.
        for (const QChar c : s)
            *p++ = static_cast<unsigned char>(c.unicode());
        break;
    }
    case Utf16: {
        const QString &s = *static_cast<const QString *>(v.constData());
        // Raw UTF-16 units, in the machine's byte order.
        put<quint16>(p, quint16(s.size()));
        std::memcpy(p, s.constData(), size_t(s.size()) * 2);
        p += size_t(s.size()) * 2;
        break;
    }
    }
    return p;
}

// The bytes a stored cell takes, tag included.
size_t storedSize(const unsigned char *c)
{
    // The length is read back from the cell itself; for Null the stored type id decides between 5
    // and 9 bytes, as in cellSize.
    const unsigned char *p = c + 1;
    switch (Tag(*c)) {
    case Invalid:
    case False:
    case True:
    case Deferred:
    case NullText: return 1;
    case Null: return wideNumber(get<qint32>(p)) ? 9 : 5;
    case Int32:
    case UInt32:
    case Date:
    case Time: return 5;
    case Int64:
    case UInt64:
    case Double: return 9;
    // Example: Latin1 "abc" is the tag, a length byte of 3 and three bytes: 2 + 3 = 5.
    case Latin1: return 2 + *p;
    case Latin1W: return 3 + get<quint16>(p);
    case Utf16: return 3 + 2 * size_t(get<quint16>(p));
    case Extra: return 3;
    }
    return 1;
}

} // namespace

// Only the metatype is compared; a DeferredBlob carries no value.
bool isDeferredBlob(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<DeferredBlob>();
}

PackedRow::PackedRow(const Row &row)
{
    // The cap keeps the cell count within the quint16 header field, and, with at most 9 bytes for
    // a cell that is not text, keeps the second pass under 0xffff bytes: 4096 × 9 = 36864.
    if (row.size() > 4096)
        throw std::length_error("row too wide to pack");
    // Texts go inline unless that overflows the 16-bit offsets: then they stay QStrings.
    bool textsInline = true;
    QVarLengthArray<Tag, 64> tags(qsizetype(row.size()));
    size_t bytes = 0;
    quint32 extras = 0;
    // The first pass puts texts inline; if the cells exceed 0xffff bytes their offsets would not
    // fit a quint16, so the second pass keeps each non-null text as a QVariant. Example: 40
    // Latin-1 texts of 2000 characters need 40 × 2003 = 80120 bytes, so each becomes a 3-byte
    // Extra.
    for (int pass = 0; pass < 2; ++pass) {
        bytes = 0;
        extras = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            tags[i] = tagOf(row[i], textsInline);
            bytes += cellSize(tags[i], row[i]);
            extras += tags[i] == Extra;
        }
        if (bytes <= 0xffff)
            break;
        textsInline = false;
    }
    // Example: 3 cells, one of them Extra: 8 + sizeof(QVariant) + 6 + the cell bytes.
    const size_t total = headerSize + extras * sizeof(QVariant) + row.size() * 2 + bytes;
    // Raw storage only: the QVariants in it are built with placement new and ended by release.
    m_data = static_cast<unsigned char *>(::operator new(total));
    auto *h = reinterpret_cast<Header *>(m_data);
    static_assert(sizeof(Header) == headerSize);
    h->count = quint16(row.size());
    h->extras = quint16(extras);
    h->total = quint32(total);
    auto *extra = reinterpret_cast<QVariant *>(m_data + headerSize);
    unsigned char *offsets = m_data + headerSize + extras * sizeof(QVariant);
    unsigned char *const cells = offsets + row.size() * 2;
    unsigned char *p = cells;
    quint16 nextExtra = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        // Offsets are counted from the first cell, and put advances offsets to the next slot.
        put<quint16>(offsets, quint16(p - cells));
        p = writeCell(p, tags[i], row[i]);
        if (tags[i] == Extra) {
            // A copy of the QVariant goes into the next slot, and its index follows the Extra tag
            // that writeCell left.
            new (extra + nextExtra) QVariant(row[i]);
            put<quint16>(p, nextExtra++);
        }
    }
}

// m_data starts null, so the assignment's release has nothing to free.
PackedRow::PackedRow(const PackedRow &other)
{
    *this = other;
}

PackedRow &PackedRow::operator=(const PackedRow &other)
{
    if (this == &other)
        return *this;
    release();
    if (!other.m_data)
        return *this;
    // Same layout: the bytes as they are, the QVariants copied (shared, not deep).
    const auto *h = reinterpret_cast<const Header *>(other.m_data);
    // End of the QVariant area. Those bytes are skipped by the memcpy calls because QVariants must
    // be copy-constructed; the header and everything after the QVariants are plain bytes, and the
    // offsets stay valid because the layout is the same.
    const size_t extrasEnd = headerSize + h->extras * sizeof(QVariant);
    m_data = static_cast<unsigned char *>(::operator new(h->total));
    std::memcpy(m_data, other.m_data, headerSize);
    std::memcpy(m_data + extrasEnd, other.m_data + extrasEnd, h->total - extrasEnd);
    const auto *from = reinterpret_cast<const QVariant *>(other.m_data + headerSize);
    auto *to = reinterpret_cast<QVariant *>(m_data + headerSize);
    for (quint32 i = 0; i < h->extras; ++i)
        new (to + i) QVariant(from[i]);
    return *this;
}

// Takes the block and leaves other empty, so its destructor frees nothing.
PackedRow &PackedRow::operator=(PackedRow &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = other.m_data;
        other.m_data = nullptr;
    }
    return *this;
}

void PackedRow::release()
{
    // A default or moved-from row has no block; otherwise the QVariants are destroyed by the
    // header's count before the memory is freed.
    if (!m_data)
        return;
    const auto *h = reinterpret_cast<const Header *>(m_data);
    auto *extra = reinterpret_cast<QVariant *>(m_data + headerSize);
    for (quint32 i = 0; i < h->extras; ++i)
        extra[i].~QVariant();
    ::operator delete(m_data);
    m_data = nullptr;
}

void PackedRow::set(size_t index, const QVariant &value)
{
    if (index >= size())
        throw std::out_of_range("no such cell");
    unsigned char *c = const_cast<unsigned char *>(cell(index));
    const Tag tag = tagOf(value, true);
    // Both old and new are kept as QVariants: the existing slot is assigned, with no repacking.
    if (Tag(*c) == Extra && tag == Extra) {
        reinterpret_cast<QVariant *>(m_data + headerSize)[get<quint16>(c + 1)] = value;
        return;
    }
    // Same room (a running balance, "A" to "F"): written where it is.
    if (Tag(*c) != Extra && tag != Extra && storedSize(c) == cellSize(tag, value)) {
        // writeCell rewrites the tag too, so an Int32 can become a Date here, both 5 bytes.
        writeCell(c, tag, value);
        return;
    }
    // Any other change rebuilds the block: unpack, replace the one value, pack anew and move the
    // new block in.
    Row row = unpack();
    row[index] = value;
    *this = PackedRow(row);
}

size_t PackedRow::size() const
{
    // A default or moved-from row has no block and counts 0 cells.
    return m_data ? reinterpret_cast<const Header *>(m_data)->count : 0;
}

// No bounds check: every caller checks index against size first.
const unsigned char *PackedRow::cell(size_t index) const
{
    const auto *h = reinterpret_cast<const Header *>(m_data);
    const unsigned char *offsets = m_data + headerSize + h->extras * sizeof(QVariant);
    // The cells start after the QVariants and the 2-byte offsets; the cell's own offset is added
    // to that. Example: 2 extras and 5 cells put the cells 10 bytes after the offset table.
    return offsets + h->count * 2 + get<quint16>(offsets + index * 2);
}

QVariant PackedRow::at(size_t index) const
{
    if (index >= size())
        return {};
    const unsigned char *c = cell(index);
    const unsigned char *p = c + 1;
    switch (Tag(*c)) {
    case Invalid: return {};
    // QVariant(QMetaType) gives a null of the stored type, with no value.
    case Null: return QVariant(QMetaType(get<qint32>(p)));
    case Int32: return get<qint32>(p);
    case UInt32: return get<quint32>(p);
    case Int64: return qlonglong(get<qint64>(p));
    case UInt64: return qulonglong(get<quint64>(p));
    case Double: return get<double>(p);
    case False: return false;
    case True: return true;
    case Date: return QDate::fromJulianDay(get<qint32>(p));
    case Time: return QTime::fromMSecsSinceStartOfDay(get<qint32>(p));
    // A length byte, then that many Latin-1 bytes.
    case Latin1: return QString::fromLatin1(reinterpret_cast<const char *>(p + 1), *p);
    case Latin1W: return QString::fromLatin1(reinterpret_cast<const char *>(p + 2), get<quint16>(p));
    case Utf16: {
        const quint16 n = get<quint16>(p);
        // Allocated without filling, then the UTF-16 units are copied straight in.
        QString s(n, Qt::Uninitialized);
        std::memcpy(s.data(), p + 2, size_t(n) * 2);
        return s;
    }
    case NullText: return QString();
    // Every deferred picture reads back as an empty DeferredBlob; no picture bytes are kept in the
    // row.
    case Deferred: return QVariant::fromValue(DeferredBlob{});
    case Extra: return reinterpret_cast<const QVariant *>(m_data + headerSize)[get<quint16>(p)];
    }
    return {};
}

double PackedRow::number(size_t index) const
{
    if (index >= size())
        return 0;
    const unsigned char *c = cell(index);
    const unsigned char *p = c + 1;
    switch (Tag(*c)) {
    case Int32: return get<qint32>(p);
    case UInt32: return get<quint32>(p);
    case Int64: return double(get<qint64>(p));
    case UInt64: return double(get<quint64>(p));
    case Double: return get<double>(p);
    case Invalid:
    case Null:
    case NullText:
    case False: return 0;
    case True: return 1;
    default: return at(index).toDouble();
    }
}

bool PackedRow::isNull(size_t index) const
{
    if (index >= size())
        return true;
    // An Extra's nullness is asked of its QVariant; a deferred picture is never null here.
    switch (Tag(*cell(index))) {
    case Invalid:
    case Null:
    case NullText: return true;
    case Extra: return at(index).isNull();
    default: return false;
    }
}

QDate PackedRow::date(size_t index) const
{
    if (index >= size())
        return {};
    const unsigned char *c = cell(index);
    // A compact date is read straight from its Julian day; anything else goes through at.
    if (Tag(*c) == Date)
        return QDate::fromJulianDay(get<qint32>(c + 1));
    return at(index).toDate();
}

Row PackedRow::unpack() const
{
    Row row;
    row.reserve(size());
    // Built with at, so each QVariant has the type and value it was packed from.
    for (size_t i = 0; i < size(); ++i)
        row.push_back(at(i));
    return row;
}

} // namespace db

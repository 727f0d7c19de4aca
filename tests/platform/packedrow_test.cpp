#include "db/packedrow.h"

#include <QDateTime>
#include <gtest/gtest.h>

using db::PackedRow;
using db::Row;

namespace {

// Same type, same nullness, same value: what the grids, the comparisons and
// the statements written from a row rely on.
void expectSame(const QVariant &want, const QVariant &got, size_t i)
{
    SCOPED_TRACE(testing::Message() << "cell " << i << " " << want.typeName());
    EXPECT_EQ(want.isValid(), got.isValid());
    EXPECT_EQ(want.metaType(), got.metaType());
    EXPECT_EQ(want.isNull(), got.isNull());
    EXPECT_TRUE(want == got || (!want.isValid() && !got.isValid()));
    if (want.metaType().id() == QMetaType::QString) {
        EXPECT_EQ(want.toString().isNull(), got.toString().isNull());
        EXPECT_EQ(want.toString(), got.toString());
    }
}

void expectRow(const Row &want, const PackedRow &packed)
{
    ASSERT_EQ(want.size(), packed.size());
    const Row back = packed.unpack();
    for (size_t i = 0; i < want.size(); ++i) {
        expectSame(want[i], packed.at(i), i);
        expectSame(want[i], back[i], i);
        // The readers without a QVariant agree with it.
        EXPECT_EQ(packed.number(i), want[i].toDouble()) << "cell " << i;
        EXPECT_EQ(packed.date(i), want[i].toDate()) << "cell " << i;
        EXPECT_EQ(packed.isNull(i), !want[i].isValid() || want[i].isNull()
                                        || (want[i].typeId() == QMetaType::QString && want[i].toString().isNull()))
            << "cell " << i << " " << want[i].typeName();
    }
}

Row everyKind()
{
    QByteArray picture("\x89PNG\0\r\n", 7);
    picture.append(QByteArray(100000, 'x'));
    return {
        QVariant(),
        QVariant(QMetaType(QMetaType::QString)),
        QVariant(QMetaType(QMetaType::Double)),
        QVariant(QMetaType(QMetaType::QDate)),
        QVariant(QMetaType(QMetaType::LongLong)),
        QVariant(-42),
        QVariant(4000000000u),
        QVariant(qlonglong(Q_INT64_C(-9000000000000000000))),
        QVariant(qulonglong(Q_UINT64_C(18000000000000000000))),
        QVariant(1234.56),
        QVariant(-0.01),
        QVariant(true),
        QVariant(false),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDate()), // an invalid date held as a value
        QVariant(QTime(23, 59, 58, 7)),
        QVariant(QString()), // a null text that is not a null variant
        QVariant(QString(QLatin1String(""))),
        QVariant(QStringLiteral("JOÃO DA SILVA, Rua São João nº 5")),
        QVariant(QString(300, u'Ç')),
        QVariant(QStringLiteral("Ωμέγα € 🙏 \u00ff")),
        QVariant(QString(5000, u'x')), // long texts stay whole
        QVariant(picture),
        QVariant(QDateTime(QDate(2024, 5, 1), QTime(8, 30))),
        QVariant(QStringList{QStringLiteral("a")}),
        QVariant::fromValue(db::DeferredBlob{}), // a picture not read yet
    };
}

} // namespace

TEST(PackedRowTest, EveryKindOfCellReadsBackAsItWasPacked)
{
    const Row row = everyKind();
    const PackedRow packed(row);
    expectRow(row, packed);

    // Copies, moves and assignments keep every cell, and the original stays.
    PackedRow copy(packed);
    expectRow(row, copy);
    PackedRow assigned;
    assigned = copy;
    expectRow(row, assigned);
    PackedRow moved(std::move(copy));
    expectRow(row, moved);
    assigned = PackedRow(Row{QVariant(1)});
    expectRow(Row{QVariant(1)}, assigned);
    assigned = std::move(moved);
    expectRow(row, assigned);
    expectRow(row, packed);

    EXPECT_EQ(0u, PackedRow().size());
    EXPECT_FALSE(packed.at(row.size()).isValid());
}

TEST(PackedRowTest, AWideRowOfLongTextsStillFits)
{
    // More text than the compact offsets reach: the texts are kept as they are.
    Row row;
    for (int i = 0; i < 200; ++i)
        row.push_back(QString(1000, QChar(u'a' + i % 26)));
    row.push_back(7);
    expectRow(row, PackedRow(row));
}

TEST(PackedRowTest, ACellChangedKeepsTheOthers)
{
    Row row = everyKind();
    PackedRow packed(row);
    const std::vector<std::pair<size_t, QVariant>> changes = {
        {2, 1500.25},                            // a running balance over an empty amount
        {9, QVariant(QMetaType(QMetaType::Double))}, // and back to empty
        {18, QStringLiteral("F")},                // a shorter text
        {17, QStringLiteral("A")},                // a longer one than the empty text
        {5, QStringLiteral("now a text")},        // another type
        {22, QByteArray("other picture")},        // a picture for a picture
        {23, QVariant()},                         // a picture's neighbour emptied
        {14, QDate(2025, 1, 31)},
    };
    for (const auto &[index, value] : changes) {
        packed.set(index, value);
        row[index] = value;
        expectRow(row, packed);
    }
}

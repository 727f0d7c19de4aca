/*
 * Tests db::EditMask, which turns a classic mask of the form mask;save-literals flag;blank
 * character into a Qt input mask and converts between what a masked control reports and the stored
 * value, along with db::formatMoney and db::expandYear. Each table-driven test builds a mask from
 * its classic text and puts that text in any failure message, so the failing row is named.
 */
#include "db/dataset.h"
#include "db/editmask.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

TEST(EditMask, TranslatesClassicMasksToQt)
{
    // As the rows show, a leading '!' is dropped, '9' and '0' swap, 'L' becomes 'A' and 'a'
    // becomes 'n'. Escapes of plain characters vanish, while escapes of Qt mask codes stay. The
    // middle field, 1 or 0, sets savesLiterals.
    const struct
    {
        const char *classic;
        const char *qt;
        bool saves;
    } cases[] = {
        {"!99/99/9999;1;_", "00/00/0000;_", true},
        {"!99/99/99;1;_", "00/00/00;_", true},
        {"!\\(99\\)99999-9999;1;_", "(00)00000-0000;_", true},
        {"!\\(99\\)9999-9999;1;_", "(00)0000-0000;_", true},
        {"!\\(99\\) 9 9999-9999;1;_", "(00) 0 0000-0000;_", true},
        {"99999-999;1;_", "00000-000;_", true},
        {"99999\\-999;1;_", "00000-000;_", true},
        {"999.999.999-99;1;_", "000.000.000-00;_", true},
        {"999\\.999\\.999-99;0;_", "000.000.000-00;_", false},
        {"00/00/0000;1;*", "99/99/9999;*", true},
        {">LL;1;_", ">AA;_", true},
        {"\\A\\9-aa;1; ", "\\A\\9-nn; ", true},
    };
    for (const auto &c : cases) {
        const db::EditMask m{QString::fromUtf8(c.classic)};
        EXPECT_EQ(m.qtMask(), QLatin1String(c.qt)) << c.classic;
        EXPECT_EQ(m.savesLiterals(), c.saves) << c.classic;
    }
}

TEST(EditMask, ValuesFromTypedTextAndBack)
{
    const struct
    {
        const char *classic;
        const char *typed; // as a masked control reports it
        const char *value;
        const char *shown;
    } cases[] = {
        {"!\\(99\\)99999-9999;1;_", "(11)98765-4321", "(11)98765-4321", "(11)98765-4321"},
        {"!\\(99\\)99999-9999;1;_", "(__)_____-____", "", ""},
        {"99999-999;1;_", "01310-100", "01310-100", "01310-100"},
        {"999.999.999-99;0;_", "123.456.789-09", "12345678909", "123.456.789-09"},
        {"999.999.999-99;0;_", "___.___.___-__", "", ""},
        {"!99/99/9999;1;_", "14/03/1985", "14/03/1985", "14/03/1985"},
        {">LL;1;_", "sp", "SP", "SP"},
    };
    for (const auto &c : cases) {
        const db::EditMask m{QString::fromUtf8(c.classic)};
        // With literals not saved, 123.456.789-09 gives 12345678909 and textFromValue puts the
        // dots and dash back. A text of blanks only gives an empty value, which is why the round
        // trip below is skipped for it.
        const QString value = m.valueFromText(QString::fromUtf8(c.typed));
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.classic << " " << c.typed;
        if (!value.isEmpty()) {
            EXPECT_EQ(m.textFromValue(value), QString::fromUtf8(c.shown)) << c.classic;
        }
    }
    const db::EditMask date(QStringLiteral("!99/99/9999;1;_"));
    EXPECT_TRUE(date.isDateMask());
    EXPECT_EQ(date.yearDigits(), 4);
    EXPECT_TRUE(date.isComplete(QStringLiteral("01/02/2024")));
    EXPECT_FALSE(date.isComplete(QStringLiteral("01/02/20__")));
    EXPECT_EQ(db::EditMask(QStringLiteral("!99/99/99;1;_")).yearDigits(), 2);
    EXPECT_FALSE(db::EditMask(QStringLiteral("99999-999;1;_")).isDateMask());
}

TEST(EditMask, MoneyAndTwoDigitYears)
{
    EXPECT_EQ(db::formatMoney(1234.5), QLatin1String("R$ 1.234,50"));
    EXPECT_EQ(db::formatMoney(0), QLatin1String("R$ 0,00"));
    // -0.001 rounds to zero cents and loses its minus sign. Other negatives put the sign before
    // R$.
    EXPECT_EQ(db::formatMoney(-0.001), QLatin1String("R$ 0,00"));
    EXPECT_EQ(db::formatMoney(-1234567.891), QLatin1String("-R$ 1.234.567,89"));
    const int year = QDate::currentDate().year();
    // For a current year Y, two digits map into Y-50 through Y+49: Y+49 stays ahead, Y+50 falls
    // back a century.
    EXPECT_EQ(db::expandYear(year % 100), year);
    EXPECT_EQ(db::expandYear((year + 49) % 100), year + 49);
    EXPECT_EQ(db::expandYear((year + 50) % 100), year - 50);
}

} // namespace

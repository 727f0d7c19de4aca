/*
 * Checks profu::porExtenso, which writes an amount in reais as Brazilian Portuguese words, against
 * a table of amounts that covers singular and plural, hundreds, thousands, millions and the
 * joining "e".
 */
#include "app/profu/extenso.h"

#include <gtest/gtest.h>

namespace {

TEST(PorExtenso, AmountsAsBrazilianReceiptsWriteThem)
{
    // Each case pairs an amount with its expected words. Zero is written as "zero reais", and
    // 0.005 is expected to come out as one centavo.
    const struct
    {
        double valor;
        const char *texto;
    } cases[] = {
        {0.01, "um centavo"},
        {1.00, "um real"},
        {2.00, "dois reais"},
        {10.50, "dez reais e cinquenta centavos"},
        {75.50, "setenta e cinco reais e cinquenta centavos"},
        {100.00, "cem reais"},
        {101.00, "cento e um reais"},
        {115.00, "cento e quinze reais"},
        {1000.00, "mil reais"},
        {1001.00, "mil e um reais"},
        {1100.00, "mil e cem reais"},
        {21345.67, "vinte e um mil trezentos e quarenta e cinco reais e sessenta e sete centavos"},
        {1000000.00, "um milhão de reais"},
        {1200000.00, "um milhão e duzentos mil reais"},
        {2000000.01, "dois milhões de reais e um centavo"},
        {0.0, "zero reais"},
        {0.005, "um centavo"}, // rounded to the centavo
    };
    for (const auto &c : cases)
        EXPECT_EQ(profu::porExtenso(c.valor), QString::fromUtf8(c.texto)) << c.valor;
}

} // namespace

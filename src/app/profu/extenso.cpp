/*
 * Writes an amount in Brazilian Portuguese words. porExtenso rounds the amount to whole centavos
 * and splits it into reais and centavos. inteiro writes the reais as three-digit groups from
 * trillions down, each group with its scale word. ate999 writes each group, and the centavos, by
 * joining hundreds, tens and units with "e".
 */
#include "app/profu/extenso.h"

#include <QStringList>
#include <cmath>

namespace profu {

namespace {

// 1 to 999.
QString ate999(int n)
{
    static const char *const unidades[] = {"",      "um",       "dois",      "três",      "quatro",
                                           "cinco", "seis",     "sete",      "oito",      "nove",
                                           "dez",   "onze",     "doze",      "treze",     "quatorze",
                                           "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
    static const char *const dezenas[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta",
                                          "oitenta", "noventa"};
    static const char *const centenas[] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
                                           "seiscentos", "setecentos", "oitocentos", "novecentos"};
    // Exactly 100 is "cem"; 101 to 199 take "cento" from the table below.
    if (n == 100)
        return QStringLiteral("cem");
    QStringList partes;
    if (n >= 100)
        partes << QString::fromUtf8(centenas[n / 100]);
    const int resto = n % 100;
    // 1 to 19 have words of their own. From 20 the tens word comes first, then any nonzero units
    // digit: 75 gives "setenta e cinco" and 115 gives "cento e quinze".
    if (resto > 0 && resto < 20) {
        partes << QString::fromUtf8(unidades[resto]);
    } else if (resto >= 20) {
        partes << QString::fromUtf8(dezenas[resto / 10]);
        if (resto % 10)
            partes << QString::fromUtf8(unidades[resto % 10]);
    }
    // Every part is joined by "e": 342 gives "trezentos e quarenta e dois".
    return partes.join(QStringLiteral(" e "));
}

// A whole number of reais, from 1 on.
QString inteiro(qint64 n)
{
    const struct
    {
        qint64 grupo;
        const char *um;
        const char *varios;
    } escalas[] = {{1000000000000LL, "trilhão", "trilhões"},
                   {1000000000LL, "bilhão", "bilhões"},
                   {1000000LL, "milhão", "milhões"},
                   {1000LL, "mil", "mil"},
                   {1LL, "", ""}};
    QString texto;
    for (const auto &e : escalas) {
        // The three-digit group at this scale: for n = 2345678 on the million row, (2345678 /
        // 1000000) % 1000 = 2, so it reads "dois milhões".
        const int valor = int((n / e.grupo) % 1000);
        if (valor == 0)
            continue;
        QString parte;
        // One thousand alone is "mil", never "um mil".
        if (e.grupo == 1000 && valor == 1)
            parte = QStringLiteral("mil");
        else if (e.grupo == 1)
            parte = ate999(valor);
        else
            parte = ate999(valor) + QLatin1Char(' ') + QString::fromUtf8(valor == 1 ? e.um : e.varios);
        if (!texto.isEmpty()) {
            // "e" before the last group when it is below a hundred or whole hundreds.
            const bool ultimo = n % e.grupo == 0;
            texto += ultimo && (valor < 100 || valor % 100 == 0) ? QStringLiteral(" e ") : QStringLiteral(" ");
        }
        texto += parte;
    }
    return texto;
}

} // namespace

QString porExtenso(double valor)
{
    // The absolute value in whole centavos, rounded half away from zero: 75.5 gives 7550, which is
    // 75 reais and 50 centavos.
    const qint64 centavosTotal = std::llround(std::fabs(valor) * 100.0);
    const qint64 reais = centavosTotal / 100;
    const int centavos = int(centavosTotal % 100);
    QString texto;
    if (reais > 0) {
        texto = inteiro(reais);
        // Any whole number of millions takes "de": 2000000 gives "dois milhões de reais".
        if (reais % 1000000 == 0)
            texto += QStringLiteral(" de"); // "um milhão de reais"
        texto += reais == 1 ? QStringLiteral(" real") : QStringLiteral(" reais");
    }
    if (centavos > 0) {
        if (!texto.isEmpty())
            texto += QStringLiteral(" e ");
        texto += ate999(centavos) + (centavos == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
    }
    // Both parts are zero, which includes amounts below half a centavo.
    return texto.isEmpty() ? QStringLiteral("zero reais") : texto;
}

} // namespace profu

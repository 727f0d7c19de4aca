#pragma once

#include <QString>

namespace profu {

// An amount in reais written out in Portuguese words, as Brazilian receipts
// carry it: 75.5 -> "setenta e cinco reais e cinquenta centavos",
// 1000000 -> "um milhão de reais". Rounded to the centavo; negative amounts
// are written as their absolute value.
QString porExtenso(double valor);

} // namespace profu

#pragma once

#include "treasury/tesouraria.h"

#include <QList>
#include <QString>
#include <array>

namespace db {
class Connection;
}

// A year's budget and what the books did against it, by kind of receipt
// (tithes, each kind of offering, other receipts) and by expense category,
// month by month. No widget here.
namespace orcamento {

using tesouraria::Centavos;
using Meses = std::array<Centavos, 12>; // January .. December

// The kinds of receipt, as the budget and the year's accounts name them.
QString dizimos();       // "DÍZIMOS"
QString outrasReceitas(); // receipts written on the expenses' screen
// The offering kinds the offerings' screen proposes.
QStringList tiposDeOferta();

struct Linha
{
    QString nome;        // the kind, or the category's name
    int categoria = 0;   // an expense's category (0: none; -1: expenses of the receipts' tables)
    bool ativa = true;
    Meses orcado{};
    Meses realizado{};
    Centavos totalOrcado() const;
    Centavos totalRealizado() const;
    // From January to `mes` (1..12).
    Centavos orcadoAte(int mes) const;
    Centavos realizadoAte(int mes) const;
};

struct Ano
{
    int ano = 0;
    QList<Linha> receitas; // tithes first, then the offering kinds, other receipts last
    QList<Linha> despesas; // by category name; no category, then the receipts' tables' expenses, last
    Meses receitaRealizada() const;
    Meses despesaRealizada() const;
    Meses receitaOrcada() const;
    Meses despesaOrcada() const;
};

// The year's budget and actual, in one statement. Each kind and each active
// category has its line; a line that is neither budgeted nor moved in the
// year is left out for an inactive category.
Ano carrega(db::Connection &conn, int ano);

// Replaces the year's budget with what `a` budgets, in one transaction.
// Refused (db::DbError) for a negative amount or one above what the books hold.
void grava(db::Connection &conn, const Ano &a);

// A yearly amount spread over the twelve months: the cents left over go to
// the first months, so the months add up to the year exactly.
Meses distribui(Centavos ano);

} // namespace orcamento

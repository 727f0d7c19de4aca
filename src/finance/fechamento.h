#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "treasury/tesouraria.h"

namespace db {
class Connection;
class Dataset;
} // namespace db

// The month's listing and its closing: what the balance screen does, apart
// from the screen (the benchmark and the fault tests run it as it is).
namespace fechamento {

// The listing of a month (mes 1..12) or of the whole year (13): the three
// tables' rows, every one of them (UNION ALL: two equal offerings of one day
// are two sums of money), and the transfers between accounts (neither receipt
// nor expense), in date order; each with its account, fund and method.
QStringList sqlListagem(int ano, int mes);

// The years the month lists offer: the first year with an entry (2020 at the
// latest) up to next year.
QStringList anosDosLancamentos(db::Connection &conn);

// What processing gives.
struct Processamento
{
    int ano = 0;
    int mes = 0;
    bool vazio = true;
    double receita = 0; // the carried balance and the period's receipts
    double despesa = 0;
    double saldo = 0;
    double saldoAnterior = 0;
    double cincoPorCento = 0;
    tesouraria::Apuracao apuracao; // account by account, fund by fund, exact
    QDate mesTransportado;     // the first day of the month whose closing row gave saldoAnterior (invalid: none)
    QStringList mesesAbertos;  // the first and last month with entries between that one and the period ("NOVEMBRO", "DEZEMBRO/2025")
};

// "NOVEMBRO ainda aberto: saldo provisório" (more: "SETEMBRO a NOVEMBRO ainda
// abertos: …"); empty when no month between has entries.
QString avisoProvisorio(const Processamento &p);

// The first and last day of a month.
QDate primeiroDia(int ano, int mes);
QDate ultimoDia(int ano, int mes);

// Fills the listing: its rows, the carried-balance line on top (naming the
// month the balance comes from), the running balance; everything in the
// client-side copy only. The carried balance, the accounts, funds and share
// come from tesouraria::apura; balancetes is left as it is.
Processamento processa(db::Dataset *listagem, db::Dataset *balancetes, int ano, int mes,
                       const QString &legendaMesAnterior);

// NaoTerminou: the month's last day has not passed. Incerto: the link fell on
// the commit and the server cannot be asked yet (mensagem says so).
enum class Resultado { Fechado, MesAnteriorAberto, JaFechado, Mudou, NaoTerminou, Incerto };

// The books row: written first by every money write (the triggers) and by the
// close, so that they take turns whatever the isolation level or cluster node.
void travaLivro(db::Connection &conn);

struct Fechamento
{
    Resultado resultado = Resultado::Fechado;
    QString mesAberto; // the open earlier month, "FEVEREIRO" (the previous one) or "JANEIRO/2024"
    QString mensagem;  // Incerto: what is known
};

// Closes the processed month as one transaction holding the books row: the
// month ended, the earlier months all closed, the month later than the latest
// closed one, its accounts and funds still what was processed; then the
// closing row with its detail and the status updates. A month without
// entries closes too, with its carried balance. Anything else rolls
// everything back. A commit whose reply was lost is looked for on the server:
// found, the month is closed; not found, DbError says so; the server still
// out of reach, Incerto (the listing is closed: nothing shown as open).
// `ressalvas`: the bank accounts that did not reconcile and why the treasurer
// closed anyway (account, reason), kept with the closing row.
Fechamento fecha(db::Connection &conn, db::Dataset *listagem, const Processamento &p,
                 const QString &legendaMesAnterior, const QList<std::pair<int, QString>> &ressalvas = {});

} // namespace fechamento

#pragma once

#include "treasury/orcamento.h"
#include "treasury/tesouraria.h"

#include <QImage>
#include <QList>
#include <QString>

namespace db {
class Connection;
}
namespace report {
class Report;
}

// The year's accounts the fiscal council examines and the assembly approves:
// receipts by kind and expenses by category month by month, each fund and
// each account from its opening to its closing balance, the bank
// reconciliation, the transfers to headquarters. No widget here: the screen
// asks for the year and shows the printout.
namespace prestacao {

using tesouraria::Centavos;

struct Conta
{
    tesouraria::Linha linha;
    bool banco = false;            // not the cash box: reconciled against statements
    QStringList conciliacao;       // the reconciliation's state, a sentence a month that needs one
    int mesesConciliados = 0;      // closed months whose statement matched the books
};

struct Repasse
{
    int mes = 0;
    bool fechado = false;
    Centavos devido = 0;  // the closing's share
    Centavos enviado = 0; // the transfers registered as sent
    bool baixado = false; // headquarters settled it
};

struct Dados
{
    int ano = 0;
    QList<int> mesesAbertos; // months of the year not closed (up to the current one in the current year)
    bool provisorio() const { return !mesesAbertos.isEmpty(); }
    orcamento::Ano movimento; // receipts by kind, expenses by category, month by month (and the budget)
    tesouraria::Apuracao apuracao; // the year account by account and fund by fund
    QList<Conta> contas;
    QList<Repasse> repasses;
};

Dados carrega(db::Connection &conn, int ano, const QDate &hoje);

// The charts beside the tables, drawn as on screen: receipts and expenses by
// month (bars), receipts by kind and expenses by category (the largest
// slices; the rest as "Outros").
QImage graficoMeses(const Dados &d, const QSize &size);
QImage graficoReceitas(const Dados &d, const QSize &size);
QImage graficoDespesas(const Dados &d, const QSize &size);

// Fills the report from its template (prestacaoContas.fr3): every table as
// HTML built here (each text escaped), the charts, and "PROVISÓRIO" on every
// page when a month is open.
void prepara(report::Report *report, const QString &modelo, const Dados &d);

} // namespace prestacao

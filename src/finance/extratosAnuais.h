#pragma once

#include "treasury/tesouraria.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace db {
class Connection;
}
namespace report {
class Report;
}

// The yearly tithe statement of every member who gave in the year, at once:
// one PDF with a page each, or a file each in a folder. No widget here.
namespace extratosAnuais {

using tesouraria::Centavos;

struct Dizimo
{
    int cod = 0;
    QDate data;
    Centavos valor = 0; // a reversal below zero
};

struct Doador
{
    int cod = 0;
    QString nome;
    bool consenteContato = false;
    QList<Dizimo> dizimos;
    Centavos total() const;
};

// Every member with a tithe in the year, by name, with the year's tithes and
// their reversals; in one statement.
QList<Doador> doadores(db::Connection &conn, int ano);

// The statements as one report from its template (extratosDizimos.fr3): a
// page a member, each with the total in words and the treasury's signature
// ("Tesouraria · <igreja>", as on the receipt).
void prepara(report::Report *report, const QString &modelo, const QList<Doador> &doadores, int ano,
             const QString &igreja);

struct Arquivos
{
    QStringList arquivos; // one PDF a member who consented to be contacted
    QString emPapel;      // one PDF with the others' pages, to be printed and handed over (empty: none)
    int emPapelQuantos = 0;
};
// One PDF a member in `pasta`, named by the member ("extrato_dizimos_2026_ANA_SILVA_12.pdf"),
// for those who consented to be contacted; the statements of those who did
// not go into one PDF for printing. Each file is written whole or not at all.
Arquivos gravaArquivos(report::Report *report, const QString &modelo, const QList<Doador> &doadores, int ano,
                       const QString &igreja, const QString &pasta, const std::function<void(int, int)> &progresso = {});

} // namespace extratosAnuais

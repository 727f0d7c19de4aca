#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace db {
class Connection;
}

// Headquarters' view of its churches' books: each church's closing rows and
// transfers of a year, read from every church database of the prefix.
namespace sede {

// "JAN" .. "DEZ" ("MAIO" in full), as the transfers store the month.
const QStringList &meses();
// 1 .. 12 for a stored month, 0 for anything else.
int numeroDoMes(const QString &mesRef);

struct Mes
{
    bool fechado = false; // the month has its closing row
    // The month's own receipts (the closing row's less the balance carried
    // over from the month before), its expenses and its closing balance.
    double receita = 0, despesa = 0, saldo = 0;
    double parte = 0; // the share owed to headquarters (5 % of the month's own receipts)
    int codRepasse = 0; // 0: no transfer registered for the month
    bool enviado = false;
    bool baixado = false;
    double valorRepasse = 0;
    QDate dataRepasse;

    // What a closed month's transfer still lacks of its share (a month
    // closed again with larger receipts after it was sent), or 0.
    double falta() const;
    // "fechado", "aberto", or "a vir" (a month not begun yet), for month mes of ano.
    QString situacao(int ano, int mes, const QDate &hoje) const;
};

struct Igreja
{
    QString flag;
    QString banco;
    QString nome;  // the church's own name (its configuration), or its flag
    QString erro;  // why it could not be read; empty when it was
    QDate ultimoFechado; // the first day of the latest closed month, any year
    std::array<Mes, 12> meses;

    // Months that should be closed by now and are not (the current month and
    // later ones of this year are not late).
    int mesesEmAberto(int ano, const QDate &hoje) const;
    // Closed months whose transfer is not registered as sent.
    int repassesFaltando() const;
    double totalReceita() const;
    double totalDespesa() const;
    double totalParte() const;
    double totalRepassado() const; // transfers sent
    double totalBaixado() const;   // transfers settled
};

// The databases of the prefix that hold a church, as the account sees them.
QStringList bancosDasIgrejas(db::Connection &connection, const QString &prefix);

// The statement that reads one church's year: its name and latest closing,
// its year's closing rows and its year's transfers, as rows of one shape.
QString leitura(db::Connection &c, const QString &banco, int ano);

// Every church's year, sorted by name (those that could not be read last). A batch of churches is read with one
// statement; a church whose reading fails is listed with the reason.
// batch: churches a statement (the batch that fails is read church by church).
QList<Igreja> resumo(db::Connection &connection, const QString &prefix, int ano, int batch = 60);

// The summary as Brazilian spreadsheets open it: UTF-8 with its mark, ';'
// between fields, decimal comma, one line per church and month.
QByteArray csv(const QList<Igreja> &igrejas, int ano);

// What a workstation without headquarters' account is told when it tries to
// settle: only that account writes the mark.
QString semContaDaSede();

// Headquarters settles a church's transfer (or, with baixar false, takes the
// settlement back): only one sent and not already so; false (nothing changed) otherwise.
bool baixa(db::Connection &connection, const QString &banco, int codRepasse, bool baixar = true);

} // namespace sede

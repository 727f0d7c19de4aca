#pragma once

#include "treasury/tesouraria.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db {
class Connection;
}

// The offering count ("Folha de Contagem"): what two counters counted after a
// service, typed once, saved and printed for their signatures, then turned
// into the day's entries in one transaction. Once entered, a sheet is only
// ever reversed. No widget here.
namespace contagem {

using tesouraria::Centavos;

enum class Tipo { Cedula, Moeda, Envelope, Cheque, Cartao, Pix };
QString codigo(Tipo t); // as stored: CEDULA, MOEDA, ENVELOPE, CHEQUE, CARTAO, PIX
Tipo tipoDe(const QString &codigo);

// The notes and coins of the real, largest first.
const QList<Centavos> &cedulas();
const QList<Centavos> &moedas();

// An envelope's destination for a tithe; any other is an offering's kind.
QString dizimo(); // "DÍZIMO"

struct Item
{
    Tipo tipo = Tipo::Cedula;
    Centavos denominacao = 0; // notes and coins
    int quantidade = 0;       // notes and coins
    Centavos valor = 0;       // envelopes, cheques, card, Pix
    int membro = 0;           // an envelope's giver
    QString destino;          // an envelope's: dizimo() or an offering's kind
    int fundo = 0;            // an envelope's fund (0: the general fund)
    QString descricao;        // a cheque's bank and number, a note
    Centavos total() const;
    bool operator==(const Item &) const = default;
};

struct Folha
{
    int cod = 0; // 0: not saved yet
    QDate data;
    QString culto = QStringLiteral("DE CULTO/EBD"); // the loose offering's kind
    QString conferente1, conferente2;
    int fundo = 1;      // the loose offering's fund
    int conta = 1;      // where the cash is (the cash box)
    int contaBanco = 0; // where cheques, card and Pix land, and the cash is deposited
    QChar situacao = u'C';
    QList<Item> itens;

    // Notes and coins: all the cash counted, the envelopes' included.
    Centavos dinheiro() const;
    Centavos envelopes() const;
    Centavos dizimos() const; // the envelopes that are tithes
    Centavos avulsa() const;  // the loose cash offering: the cash less the envelopes
    Centavos cheques() const;
    Centavos cartao() const;
    Centavos pix() const;
    Centavos total() const; // cash, cheques, card and Pix
    bool lancada() const { return situacao != u'C'; }
};

// Why the sheet cannot be saved as it is, in Portuguese; empty when it can.
QString problema(const Folha &f, const QDate &hoje);

// Saves the sheet (a new one, or one still counted) with its lines in one
// transaction; returns its key. Refused (db::DbError) for a sheet entered.
int grava(db::Connection &conn, Folha &f);
Folha carrega(db::Connection &conn, int cod);
// Removes a sheet still counted.
void exclui(db::Connection &conn, int cod);

struct Resumo
{
    int cod = 0;
    QDate data;
    QString culto;
    QString conferentes;
    Centavos total = 0;
    QChar situacao;
};
QList<Resumo> lista(db::Connection &conn, const QDate &de, const QDate &ate);

struct Lancamento
{
    QString tabela; // dizimo or ofertas
    int chave = 0;
    QString descricao;
    Centavos valor = 0;
};

// Turns the sheet into the day's entries in one transaction: the loose cash
// offering, one offering for cheques, card and Pix each (into the bank
// account), a tithe for each tithe envelope and one offering per kind and
// fund of the others; then marks it entered. A second call (another
// workstation, a lost reply) finds it entered and is refused: nothing is
// written twice.
QList<Lancamento> lanca(db::Connection &conn, int cod);

// Reverses an entered sheet: each of its entries gets its reversal, dated
// today, in one transaction; the sheet is marked reversed.
QList<Lancamento> estorna(db::Connection &conn, int cod, const QString &motivo);

// Registers the deposit of the sheet's cash from its cash account into the
// bank account, on the sheet's day (or today when that month is closed).
void deposita(db::Connection &conn, int cod);

} // namespace contagem

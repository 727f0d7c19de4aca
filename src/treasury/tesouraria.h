#pragma once

#include <QDate>
#include <functional>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace db {
class Connection;
}

// The church's money as the books hold it: accounts, funds, methods, and what
// a month (or a year) did to each. No widget here: the screens, the close and
// the tests all call it.
namespace tesouraria {

// Money in whole cents: sums are exact whatever their number or size.
using Centavos = qint64;

// An amount from the server (a decimal's text or a double of whole cents) in cents.
Centavos centavos(const QVariant &valor);
Centavos centavos(double reais);
// A number the server worked out in whole cents (SUM(ROUND(x * 100))), or a
// count; 0 for NULL.
Centavos inteiros(const QVariant &valor);
double reais(Centavos c);
// "R$ 1.234,50", as every screen and printout shows money.
QString dinheiro(Centavos c);
// "-1234.50": the exact decimal text a statement sends for a column.
QString decimal(Centavos c);

// The largest amount the books hold (what the closing rows' columns keep exactly).
constexpr double maiorValor = 999999999999.99;
// "Valor acima do que os livros comportam (…)", for a screen that refuses one.
QString mensagemValorGrande();

// The headquarters' share of a month's receipts: 5 %, rounded to the cent,
// half a cent away from zero.
Centavos cincoPorCento(Centavos base);

// One account or one fund over a period.
struct Linha
{
    int cod = 0;
    QString nome;
    bool ativa = true;
    Centavos anterior = 0; // carried into the period (an opening balance included)
    Centavos receita = 0;  // receipts, reversals with their sign
    Centavos despesa = 0;  // expenses, reversals with their sign
    Centavos entradas = 0; // transfers in (accounts only)
    Centavos saidas = 0;   // transfers out (accounts only)
    Centavos saldo() const { return anterior + receita - despesa + entradas - saidas; }
    bool operator==(const Linha &) const = default;
};

// A method's receipts and expenses in the period.
struct PorForma
{
    int cod = 0;
    QString nome;
    Centavos receita = 0;
    Centavos despesa = 0;
    bool operator==(const PorForma &) const = default;
};

struct Apuracao
{
    QDate inicio, fim;
    QDate mesTransportado; // the first day of the closed month the carried balance starts from (invalid: none)
    QDate primeiroAberto, ultimoAberto; // the first and last entry of months still open between it and the period
    QList<Linha> contas;
    QList<Linha> fundos;
    QList<PorForma> formas;
    Centavos anterior = 0;
    Centavos receita = 0;
    Centavos despesa = 0;
    Centavos baseRepasse = 0; // receipts of the funds that owe headquarters its share
    Centavos parte = 0;       // the share: each month's rounded, summed
    QVariant proximaChave;    // asked for: the key a new entry proposes
    Centavos saldo() const { return anterior + receita - despesa; }
    const Linha *conta(int cod) const;
    const Linha *fundo(int cod) const;
    bool operator==(const Apuracao &) const = default;
};

// What the month (mes 1..12; 13: the whole year) did to every account and
// fund, from the latest closed month before it: its detail rows, the opening
// balances dated after it and up to the period's end, and the entries of
// months still open between (a provisional carried balance). Two statements.
//
// A caller that has read the period's entries already (the month's listing)
// gives them through `periodo`: each entry and transfer handed to the function
// it is given, in whole cents. The server then sums only what lies before
// the period (nothing, when the month before is closed).
struct Movimento
{
    bool transferencia = false;
    int conta = 0;  // a transfer: the account it leaves
    int fundo = 0;  // a transfer: the account it goes to
    int forma = 0;
    bool antes = false; // before the period (the server's sums only)
    int mes = 0;
    Centavos receita = 0; // a transfer: its amount
    Centavos despesa = 0;
    QDate primeiro, ultimo;
};
using Periodo = std::function<void(const std::function<void(const Movimento &)> &soma)>;
Apuracao apura(db::Connection &conn, int ano, int mes, const Periodo &periodo = {});

// Every account's and fund's balance at the end of a day (the same rule).
// With an entries' table named (dizimo, ofertas, despesa), the first
// statement also brings the key a new entry of it proposes.
Apuracao saldosAte(db::Connection &conn, const QDate &dia, const QString &proximaChaveDe = {});

// Pieces of the statements a screen sends before it saves: whether the day
// :d is in a closed month (1 or 0), and the key a new entry of an entries'
// table proposes (dizimo, ofertas, despesa).
QString sqlMesFechado();
QString sqlProximaChave(const QString &tabela);
bool mesFechado(db::Connection &conn, const QDate &dia);

// What a screen asks before it saves an entry of its table, in one
// statement: whether the day is in a closed month, and the key a new entry
// proposes.
struct AntesDeGravar
{
    bool mesFechado = false;
    QVariant proximaChave;
};
AntesDeGravar antesDeGravar(db::Connection &conn, const QString &tabela, const QDate &dia);

// A fund's statement over a period: its balance before, each entry with the
// running balance, an opening balance dated in the period as a line of its own.
struct LinhaExtrato
{
    QDate data;
    QString descricao;
    QString conta;
    Centavos receita = 0;
    Centavos despesa = 0;
    Centavos saldo = 0;
};
struct Extrato
{
    int fundo = 0;
    QString nome;
    QDate inicio, fim;
    Centavos anterior = 0, receita = 0, despesa = 0, saldo = 0;
    QList<LinhaExtrato> linhas;
};
Extrato extratoFundo(db::Connection &conn, int fundo, const QDate &inicio, const QDate &fim);

struct Item
{
    int cod = 0;
    QString nome;
    int conta = 0; // a method's default account (0: none)
    bool ativo = true;
};
// The accounts, funds and methods, as the screens' lists show them.
QList<Item> contas(db::Connection &conn);
QList<Item> fundos(db::Connection &conn);
QList<Item> formas(db::Connection &conn);

} // namespace tesouraria

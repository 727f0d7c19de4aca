#pragma once

#include "treasury/tesouraria.h"

#include <QDate>
#include <QList>
#include <QString>

namespace db {
class Connection;
}

// What the dashboard shows, read in a few statements. No widget here: the
// screen draws it, the tests and the benchmark call it directly.
namespace painel {

using tesouraria::Centavos;

// Which parts a profile sees: the treasury's (FINANCEIRO, ADMINISTRADOR,
// PLENO) and the register's (ADMINISTRATIVO, ADMINISTRADOR, PLENO).
bool veFinancas(const QString &perfil);
bool veMembros(const QString &perfil);

struct Mes
{
    QDate mes; // its first day
    Centavos receita = 0;
    Centavos despesa = 0;
    int dizimistas = 0;
};

struct Saldo
{
    int cod = 0;
    QString nome;
    Centavos saldo = 0;
};

// The month's and the year's receipts and expenses against the budget.
struct Orcado
{
    Centavos receita = 0, despesa = 0;         // actual
    Centavos receitaOrcada = 0, despesaOrcada = 0; // budgeted
    bool temOrcamento = false;
};

struct MovimentoMembros
{
    QDate mes;
    int entradas = 0; // arrived that month
    int saidas = 0;   // left that month
};

struct Aniversario
{
    QDate dia; // this year's (or next year's, across the new year)
    QString nome;
    bool casamento = false; // a wedding anniversary (nome holds both names)
    int anos = 0;
};

struct Aula
{
    QDate dia;
    int presentes = 0;
    int visitantes = 0;
};

struct Dados
{
    QDate hoje;
    bool financas = false;
    bool membros = false;

    // The treasury.
    QList<Mes> meses; // the last 12 months, this one last
    QList<Saldo> contas, fundos; // today's balances
    QDate ultimoFechado;          // the first day of the latest closed month (invalid: none)
    QList<QDate> mesesAbertos;     // each open month with entries, up to this one
    int dizimistasMes = 0;
    double mediaDizimistas = 0; // over the 12 months before this one that had tithes
    Centavos repasseDevido = 0; // closed months of the last 12 whose share is not registered as sent
    QList<QDate> repassesPendentes;
    Orcado orcadoMes, orcadoAno;

    // The register.
    QList<QPair<QString, int>> porSituacao;
    QList<MovimentoMembros> movimento; // the last 12 months
    QList<Aniversario> aniversarios;   // this week's (Sunday to Saturday)
    bool ebd = false;                  // the Sunday school is shown
    QList<Aula> aulas;                 // its last 12 class days, oldest first
};

// Everything the profile sees, as of `hoje`: one statement for every figure
// (the treasury's and the register's together), two more for the balances
// when the profile sees the treasury.
Dados carrega(db::Connection &conn, const QString &perfil, const QDate &hoje, bool ebd);

// Whether the dashboard opens after sign-in (the church's setting, on unless
// switched off in "Configurações Gerais").
bool abreAoEntrar(db::Connection &conn);
void defineAbreAoEntrar(db::Connection &conn, bool abre);

} // namespace painel

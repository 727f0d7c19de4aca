#pragma once

#include "app/texto.h"
#include "treasury/tesouraria.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Connection;
}

// A bank statement brought into the books: read (OFX through libofx, CSV
// through a column mapping), each line told new, seen before or already in
// the books, proposed as a tithe, an offering or an expense, and written in
// one transaction once the treasurer confirms. No widget here: the import
// screen and the tests call it.
namespace extrato {

using tesouraria::Centavos;

struct Linha
{
    int numero = 0; // the line of the file (CSV) or the transaction's order (OFX), for messages
    QDate data;
    QString descricao;
    QString documento;
    Centavos valor = 0; // credits above zero, debits below
    QString fitid;      // the bank's own id of the line (OFX)
    QString erro;       // why the line could not be read; empty when it was
};

// What a file held.
struct Lido
{
    QString formato;      // "OFX" or "CSV"
    QString erro;         // why the file is refused as a whole; empty when it was read
    QString contaArquivo; // the account the file names (OFX), as written
    QDate inicio, fim;
    std::optional<Centavos> saldoInicial, saldoFinal;
    QList<Linha> linhas;
};

// Where a bank's CSV keeps each field (columns from 0; -1: not there).
struct Mapa
{
    QChar separador = QLatin1Char(';');
    QString codificacao = QStringLiteral("UTF-8"); // UTF-8, ISO-8859-1 or Windows-1252
    int cabecalho = 0; // the header's line (from 0); the lines before it are the bank's preamble
    int data = -1, descricao = -1, valor = -1, credito = -1, debito = -1, saldo = -1, documento = -1;

    bool completo() const { return data >= 0 && descricao >= 0 && (valor >= 0 || credito >= 0 || debito >= 0); }
    // As kept per account ("sep=;|cod=UTF-8|cab=0|data=0|…") and read back.
    QString texto() const;
    static Mapa deTexto(const QString &texto);
    bool operator==(const Mapa &) const = default;
};

// The encoding a bank most likely wrote, and its text.
using texto::codificacaoProvavel;
using texto::decodifica;

// An amount as banks write it ("1.234,56", "-50,00", "1234.56", "R$ 10,00 D",
// "(12,30)") in cents; nullopt when it is not one.
std::optional<Centavos> valorDe(const QString &texto);
// dd/mm/aaaa, dd/mm/aa, aaaa-mm-dd (also with '-' or '.' between).
QDate dataDe(const QString &texto);

// The columns proposed from the header's words (accents and case ignored),
// the separator and the encoding guessed.
Mapa proporMapa(const QByteArray &dados);
QStringList colunasDoCabecalho(const QByteArray &dados, const Mapa &mapa);

bool pareceOfx(const QByteArray &dados);
Lido lerOfx(const QByteArray &dados);
Lido lerCsv(const QByteArray &dados, const Mapa &mapa);

// A line's identity among the account's lines: the bank's id when it gives
// one, else its date, amount, text, document and how many such lines came
// before it in the same file.
QString chaveDe(const Linha &linha, int repeticao);

enum class Estado {
    Nova,        // to be written
    JaImportada, // imported before (the same file, or an overlapping period)
    NosLivros,   // an entry typed before matches it: the line is linked to it
    MesFechado,  // in a closed month: listed, not written
    Invalida,    // could not be read: listed with its reason
};

enum class Tipo { Dizimo, Oferta, Despesa, Ignorar };

struct Proposta
{
    Linha linha;
    QString chave;
    Estado estado = Estado::Nova;
    Tipo tipo = Tipo::Oferta;
    int membro = 0;
    QString nomeMembro;
    int categoria = 0;
    QString nomeCategoria;
    QString empresa;
    int forma = 0;   // the method the line's text names (Pix, TED, boleto…)
    QString motivo;  // why this was proposed, as the treasurer reads it
    QString tabelaExistente; // NosLivros: dizimo, ofertas, despesa or transferencia
    int codExistente = 0;
};

struct Importacao
{
    int conta = 0;
    QString nomeConta;
    QString arquivo;
    Lido lido;
    QList<Proposta> propostas;
    QString erro; // the file refused as a whole (not a statement, another account's, empty)
    int contagem(Estado e) const;
};

// Reads a file for an account (a CSV with its mapping; OFX needs none) and
// proposes what each line becomes. Writes nothing.
Importacao prepara(db::Connection &conn, int conta, const QString &arquivo, const QByteArray &dados,
                   const Mapa &mapa = {});

// The member a proposal names, with the reason, as when the treasurer picks one.
void escolheMembro(db::Connection &conn, Proposta &p, int membro);

struct Resultado
{
    int extrato = 0;
    int dizimos = 0, ofertas = 0, despesas = 0, vinculadas = 0, guardadas = 0, puladas = 0;
};

// Writes the statement, its lines and the entries they become in one
// transaction (nothing when anything fails). `segundoDoDia` is asked, as the
// tithe screen asks, when the member has a tithe that day already; "no"
// leaves that line out (it is offered again by the next import).
Resultado confirma(db::Connection &conn, const Importacao &imp,
                   const std::function<bool(const Proposta &, Centavos outro)> &segundoDoDia = {});

// The account's CSV layout, as the last import kept it (empty: none).
std::optional<Mapa> mapaDaConta(db::Connection &conn, int conta);
void guardaMapa(db::Connection &conn, int conta, const Mapa &mapa);

// A bank account's month, the bank's side against the books'.
struct Conciliacao
{
    int conta = 0;
    QString nomeConta;
    int ano = 0, mes = 0;
    bool temExtrato = false; // lines of an imported statement fall in the month
    bool cobreOMes = false;  // the imported statements run from the month's first day to its last
    std::optional<Centavos> bancoInicial, bancoFinal;
    Centavos livrosInicial = 0, livrosFinal = 0;
    struct Item
    {
        QDate data;
        QString descricao;
        Centavos valor = 0; // as the bank shows it: money out below zero
    };
    QList<Item> soNoBanco;    // lines the books do not have
    QList<Item> soNosLivros;  // entries and transfers of the account the bank does not show
    bool conciliada() const;
    // What disagrees, one sentence each (empty when reconciled).
    QStringList diferencas() const;
};
Conciliacao concilia(db::Connection &conn, int conta, int ano, int mes);
// The accounts with an imported statement in the month that are not reconciled.
QList<Conciliacao> naoConciliadas(db::Connection &conn, int ano, int mes);

// Text compared without accents, case or anything but letters, digits and single spaces.
using texto::normaliza;

} // namespace extrato

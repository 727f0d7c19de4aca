#pragma once

#include "members/import/planilha.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {
class Connection;
}

// Members brought in from a spreadsheet, a CSV or the earlier system's
// `pessoa` records: each column of the file given a field of the register,
// every row checked and compared with the others and with the register
// before anything is written, then written in one transaction. No widget
// here: the import screen and the tests call it.
namespace importacao {

enum class Tipo {
    Texto,      // upper case, as the register keeps names and addresses
    Minusculas, // e-mail
    Data,       // a past date: births, arrivals, departures, baptisms
    Cpf,
    Cep,
    Telefone,
    Sexo,
    EstadoCivil,
    GrauEscolar,
    Situacao,
    Uf,
    Inteiro,
    Chave, // the file's own key (names the photos), not stored
};

// A field of the register a column can fill.
struct Campo
{
    QString coluna; // membros' column; "batismo" (a history row) and "chave" are not columns of membros
    QString rotulo; // as the screen shows it
    Tipo tipo = Tipo::Texto;
    int tamanho = 0; // the column's width (texts)
    bool obrigatorio = false;
};
const QList<Campo> &campos();
const Campo *campo(const QString &coluna);

// Which column of the file fills each field (field → column from 0), and
// the row that holds the titles (the rows after it are members).
struct Mapa
{
    int cabecalho = 0;
    QHash<QString, int> coluna;
    int de(const QString &campo) const { return coluna.value(campo, -1); }
    // As the church keeps it: each field with the title of its column, so a
    // later file with the same titles in another order still fits.
    QString texto(const QStringList &titulos) const;
    bool operator==(const Mapa &) const = default;
};

// The mapping proposed from the titles' words (accents and case ignored);
// a mapping kept before wins where its titles are in this file.
Mapa propor(const planilha::Tabela &tabela, const QString &guardado = {});
QStringList titulos(const planilha::Tabela &tabela, const Mapa &mapa);

enum class Decisao {
    Importar,         // a new member
    Pular,            // left out
    AtualizarVazios,  // fills only the empty fields of the member it repeats
};

struct Linha
{
    int numero = 0;                  // the row of the file (from 1, as the spreadsheet shows it)
    QHash<QString, QVariant> valor;  // field → value as it will be written (text, date or number)
    QStringList erros;               // what keeps the row out, one sentence each
    QStringList avisos;              // what was changed or is worth a look
    int repeteLinha = 0;             // an earlier row of the file the same person is in
    int repeteMembro = 0;            // the member of the register it repeats
    QString membroExistente;         // that member as the screen shows it beside the row
    QString motivoRepeticao;         // "mesmo CPF", "mesmo nome e nascimento"
    Decisao decisao = Decisao::Importar;
    bool importavel() const { return erros.isEmpty(); }
};

struct Previa
{
    QList<Linha> linhas;
    int contagem(Decisao d) const;
    int comErros() const;
    int repetidas() const;
};

// Reads every row after the header by the mapping and checks it: dates,
// CPF check digits, lengths, the required name, the lists' values; and
// compares it with the rows before it and with the register. A repeated
// person is left out unless the screen decides otherwise.
Previa previa(db::Connection &conn, const planilha::Tabela &tabela, const Mapa &mapa);

// A date as people and spreadsheets write it: dd/mm/aaaa, dd/mm/aa (a past
// year), aaaa-mm-dd, or a spreadsheet's day number.
QDate dataDe(const QString &texto);

struct Pulada
{
    int linha = 0;
    QString nome;
    QString motivo;
};

struct Resultado
{
    int importados = 0, atualizados = 0, fotos = 0;
    QList<Pulada> puladas;
    QStringList fotosRecusadas; // file: reason
};

// Where the rows came from, kept with the import (audited) and giving the
// church's last mapping for the next file.
struct Origem
{
    QString origem = QStringLiteral("arquivo"); // "arquivo" or "pessoa"
    QString arquivo;
    QString mapa; // Mapa::texto
};

// Writes the rows decided Importar and AtualizarVazios in one transaction:
// all of them or, when anything fails, none (DbError). Photos, when a
// folder is given: the files named by a member's CPF (digits, with or
// without its dots) or by the file's key column, by the register's rules
// for photos.
Resultado importa(db::Connection &conn, const Previa &previa, const Origem &origem, const QString &pastaDeFotos = {});

// The earlier system's records as a table (their column names as titles,
// area code and number joined into one phone).
planilha::Tabela tabelaPessoa(db::Connection &conn);

// The church's last mapping for a source ("arquivo" or "pessoa").
QString mapaGuardado(db::Connection &conn, const QString &origem);

} // namespace importacao

#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A table as a spreadsheet or a CSV holds it: rows of texts, the header
// first. CSV in any of the encodings people's programs write; OpenDocument
// (.ods) and Excel (.xlsx) workbooks opened as the zip files they are, their
// sheet's XML read as a stream. No widget here.
namespace planilha {

struct Opcoes
{
    int aba = 0;          // the sheet of a workbook (from 0)
    QString codificacao;  // CSV: UTF-8, ISO-8859-1 or Windows-1252; empty: guessed
    QChar separador;      // CSV: ';', ',' or tab; null: guessed
};

struct Tabela
{
    QString formato; // "CSV", "ODS" or "XLSX"
    QString erro;    // why the file could not be read; empty when it was
    QStringList abas;
    int aba = 0;
    QString codificacao;
    QChar separador;
    // Every row (trailing empty cells dropped); a cell is its text as shown
    // plainly: a number as digits with a '.' for decimals, a date (ODS) as
    // aaaa-mm-dd, an Excel date as the day number it is stored as.
    QList<QStringList> linhas;
};

// Files larger than this are not read (a members' spreadsheet is far smaller).
constexpr qint64 tamanhoMaximo = 64 * 1024 * 1024;

Tabela ler(const QString &arquivo, const QByteArray &dados, const Opcoes &opcoes = {});

// A spreadsheet's day number (the 1900 date system both formats use) as a
// date; invalid outside the years 1900 to 2200.
QDate dataDeSerial(double dia);

} // namespace planilha

#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Text as people and other programs hand it to us: files in whatever
// encoding a spreadsheet or a bank wrote, CSV fields, names compared without
// accents, Brazilian document numbers. Used by the statement import, the Pix
// code and the member import alike.
namespace texto {

QString semAcentos(const QString &texto);
QString digitos(const QString &texto);
// Compared without accents, case or anything but letters, digits and single spaces.
QString normaliza(const QString &texto);

// The encoding a file most likely has: UTF-8 when its bytes are valid UTF-8,
// else Windows-1252 (a superset of ISO-8859-1 for what people type).
QString codificacaoProvavel(const QByteArray &dados);
// UTF-8 (a BOM dropped), ISO-8859-1 or Windows-1252.
QString decodifica(const QByteArray &dados, const QString &codificacao);

// The fields of one CSV line ("…" quoted, "" inside quotes), trimmed.
QStringList camposCsv(const QString &linha, QChar separador);
// Every record of a CSV text; a quoted field may hold line breaks.
QList<QStringList> registrosCsv(const QString &texto, QChar separador);
// A field as a CSV with ';' writes it: quoted only when it has to be.
QString campoCsv(QString campo);
// ';', ',' or tab: the one that splits the first lines most alike.
QChar separadorProvavel(const QString &texto);

// A date as people type it: dd/mm/aaaa or dd/mm/aa (also with '-' or '.'),
// aaaa-mm-dd (also with '/' or '.', a time after it ignored); a two-digit year
// becomes the one `ano` says. Invalid when it is none.
QDate dataDe(const QString &texto, int (*ano)(int doisDigitos));

// Check digits of a CPF (11 digits) and of a CNPJ (14), digits only.
bool cpfValido(const QString &digitos);
// The CPF whose first nine digits are these: the eleven digits, its check digits added.
QString cpfCom(const QString &noveDigitos);
bool cnpjValido(const QString &digitos);

} // namespace texto

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// A member's rights over their personal data: everything held on them, in
// print and in a file a program can read; their erasure when they leave; the
// sensitive fields kept to the profiles that need them; and each reading
// that the law asks to account for written to the audit trail. No widget here.
namespace protecao {

enum class Sensivel {
    TipoSanguineo, // health
    Aconselhamento,
    Visitas,
};
// Who sees and prints each sensitive field (the README has the table).
bool podeVer(const QString &perfil, Sensivel campo);

// A reading of a member's data, audited with the session's checked login.
// `detalhe` must not name the person: the record outlives an erasure.
void registraAcesso(db::Connection &conn, int membro, const QString &motivo, const QString &detalhe = {});

struct Secao
{
    QString titulo;
    QString tabela;  // where it is kept
    QStringList colunas;
    QList<QStringList> linhas;
    QString nota;    // what is left out, and why
};

struct Titular
{
    int membro = 0;
    QString nome;
    QList<Secao> secoes;
    QString html() const;      // the printout's body
    QByteArray json() const;   // the same, for a program to read
};

// Everything held on a member, as `perfil` may see it: counselling and
// visits only for the profiles that may read them, and then only their dates
// unless the printout is for the person themself.
Titular dadosDoTitular(db::Connection &conn, int membro, const QString &perfil, bool paraOTitular);
// The tables the report reads a member from.
QStringList tabelasCobertas();

// Erases a member who left and asked for it: name, documents, contacts,
// address, photo, family links and free texts; their account removed. The
// books keep their amounts and dates under the member's number. One
// transaction, audited; DbError when it cannot be done.
void anonimiza(db::Connection &conn, int membro);
QString nomeAnonimizado(int membro);

} // namespace protecao

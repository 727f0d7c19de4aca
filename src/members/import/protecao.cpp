/*
 * Gathers everything held on one member into titled sections of text rows, renders those sections
 * as HTML or indented JSON, decides which profiles see the sensitive fields, records each reading
 * in acesso_membro, and erases a member in one transaction. dadosDoTitular builds a Titular by
 * running one query per section through the local secao helper, which turns every value into
 * display text with texto. html and json only read the sections that result. anonimiza deletes or
 * blanks the same kinds of data the report lists, reading name, CPF and birth date first because
 * its closing UPDATE clears them.
 */
#include "members/import/protecao.h"

#include "app/texto.h"
#include "db/connection.h"
#include "db/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace protecao {

namespace {

// Turns a database value into the text a section shows. Null gives an empty string, a date becomes
// dd/MM/yyyy and a date-time adds HH:mm. A double goes through db::formatMoney, and anything else
// uses QVariant's own string conversion.
QString texto(const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case QMetaType::Double: return db::formatMoney(v.toDouble());
    default: return v.toString();
    }
}

// Runs sql with the member bound to :m and copies each result row into a new section, cell by cell
// through texto, with an empty note. Every query passed here must use :m as its only parameter,
// and its columns must line up with colunas, because json pairs them by position.
Secao secao(db::Connection &conn, const QString &titulo, const QString &tabela, const QStringList &colunas,
            const QString &sql, int membro)
{
    Secao s{titulo, tabela, colunas, {}, {}};
    for (const db::Row &r : conn.query(sql, {{QStringLiteral("m"), membro}}).rows) {
        QStringList l;
        for (const QVariant &v : r)
            l << texto(v);
        s.linhas << l;
    }
    return s;
}

} // namespace

// ADMINISTRADOR and PLENO see all three fields, and ADMINISTRATIVO sees only the blood type. Every
// other profile, including an empty one, sees none. The trailing return false covers any Sensivel
// value that is not one of the three switch cases.
bool podeVer(const QString &perfil, Sensivel campo)
{
    const bool pastoral = perfil == QLatin1String("ADMINISTRADOR") || perfil == QLatin1String("PLENO");
    switch (campo) {
    case Sensivel::TipoSanguineo: return pastoral || perfil == QLatin1String("ADMINISTRATIVO");
    case Sensivel::Aconselhamento:
    case Sensivel::Visitas: return pastoral;
    }
    return false;
}

// Inserts one row into acesso_membro, with motivo cut to 20 characters and detalhe to 200, so
// longer texts are stored truncated rather than refused. The report's access section reads these
// back from auditoria rows whose tabela is acesso_membro and whose chave is the member number,
// taking motivo from the JSON in depois.
void registraAcesso(db::Connection &conn, int membro, const QString &motivo, const QString &detalhe)
{
    conn.execute(QStringLiteral("INSERT INTO acesso_membro (cod_mem, motivo, detalhe) VALUES (:m, :mo, :d)"),
                 {{QStringLiteral("m"), membro}, {QStringLiteral("mo"), motivo.left(20)}, {QStringLiteral("d"), detalhe.left(200)}});
}

// A fixed list of 18 table names. It is written out by hand and is not derived from the sections
// dadosDoTitular builds.
QStringList tabelasCobertas()
{
    return {QStringLiteral("membros"),       QStringLiteral("dependentes"),   QStringLiteral("filiacao"),
            QStringLiteral("historico"),     QStringLiteral("foto"),          QStringLiteral("dizimo"),
            QStringLiteral("extrato_linha"), QStringLiteral("extrato_pagador"), QStringLiteral("membroturma"),
            QStringLiteral("professores"),   QStringLiteral("ebd_presenca"),  QStringLiteral("users"),
            QStringLiteral("aconselhamento"), QStringLiteral("visitapastor"), QStringLiteral("acesso_membro"),
            QStringLiteral("conjuge"),       QStringLiteral("pessoa"),        QStringLiteral("contagem_item")};
}

// Builds the sections in a fixed order: the register, family, history, marriage, photos, money,
// Sunday school, the login account, the two pastoral records, the access trail and the earlier
// system's record. It throws DbError when no membros row has the number. paraOTitular unhides the
// blood type and adds the text column of the pastoral records, while perfil alone decides whether
// those records are listed at all.
Titular dadosDoTitular(db::Connection &conn, int membro, const QString &perfil, bool paraOTitular)
{
    Titular t;
    t.membro = membro;
    // SELECT * lets the Cadastro section list every column the table has, under its column name.
    // The later columnIndex lookups for nomec, consente_foto, cpf and dt_nasc assume those columns
    // exist.
    const db::Result m = conn.query(QStringLiteral("SELECT * FROM membros WHERE cod_mem = :m"), {{QStringLiteral("m"), membro}});
    if (m.rows.empty())
        throw db::DbError(QStringLiteral("O membro nº %1 não existe.").arg(membro));
    const db::Row &r = m.rows[0];
    const int iNome = m.columnIndex(QStringLiteral("nomec"));
    t.nome = r[iNome].toString();
    // The holder's own printout shows the blood type whatever the profile.
    const bool sangue = podeVer(perfil, Sensivel::TipoSanguineo) || paraOTitular;

    Secao cadastro{QStringLiteral("Cadastro"), QStringLiteral("membros"), {QStringLiteral("Campo"), QStringLiteral("Valor")}, {}, {}};
    // Each column is handled in table order. foto reports only whether a photo is stored, and
    // consente_* flags become sim or não. sague is skipped, with a note, when it is hidden, and
    // any other null or empty value is left out, so the section lists only filled fields.
    for (size_t i = 0; i < m.columns.size(); ++i) {
        const QString c = m.columns[i].name;
        if (c == QLatin1String("foto")) {
            cadastro.linhas << QStringList{c, r[i].isNull() ? QStringLiteral("não há") : QStringLiteral("guardada no cadastro")};
            continue;
        }
        if (c.startsWith(QLatin1String("consente_"))) {
            cadastro.linhas << QStringList{c, r[i].toInt() ? QStringLiteral("sim") : QStringLiteral("não")};
            continue;
        }
        if (c == QLatin1String("sague") && !sangue) {
            cadastro.nota = QStringLiteral("O tipo sanguíneo não é mostrado a este perfil.");
            continue;
        }
        // The emptiness test is on the string form, so a blank text column is dropped while a
        // stored numeric zero is kept.
        if (!r[i].isNull() && !r[i].toString().isEmpty())
            cadastro.linhas << QStringList{c, texto(r[i])};
    }
    t.secoes << cadastro;

    t.secoes << secao(conn, QStringLiteral("Filhos(as)"), QStringLiteral("dependentes"),
                      {QStringLiteral("Nome"), QStringLiteral("Nascimento"), QStringLiteral("Telefone"), QStringLiteral("Telefone 2"),
                       QStringLiteral("Foto")},
                      QStringLiteral("SELECT nomec, dt_nas, tel1, tel2, IF(foto IS NULL, 'não', 'sim') FROM dependentes "
                                     "WHERE cod_mem = :m ORDER BY dt_nas"),
                      membro);
    t.secoes << secao(conn, QStringLiteral("Filiação"), QStringLiteral("filiacao"),
                      {QStringLiteral("Pai"), QStringLiteral("Nasc. do pai"), QStringLiteral("Tel. do pai"), QStringLiteral("Mãe"),
                       QStringLiteral("Nasc. da mãe"), QStringLiteral("Tel. da mãe")},
                      QStringLiteral("SELECT nome_pai, dt_nasc_pai, tel_pai, nome_mae, dt_nasc_mae, tel_mae FROM filiacao WHERE cod_mem = :m"),
                      membro);
    // Takes the member's own rows and those of every child, since a child's history is stored
    // under its cod_dep.
    t.secoes << secao(conn, QStringLiteral("Histórico na igreja"), QStringLiteral("historico"),
                      {QStringLiteral("Data"), QStringLiteral("Situação"), QStringLiteral("Local"), QStringLiteral("Cidade"),
                       QStringLiteral("UF"), QStringLiteral("Observação")},
                      QStringLiteral("SELECT data, situacao, local, cidade, uf, observacao FROM historico WHERE cod_mem = :m "
                                     "OR cod_dep IN (SELECT cod_dep FROM dependentes WHERE cod_mem = :m) ORDER BY data"),
                      membro);
    // Couples are stored by name, not by number, so the join matches the member's current nomec in
    // either column.
    t.secoes << secao(conn, QStringLiteral("Casamento"), QStringLiteral("conjuge"),
                      {QStringLiteral("Cônjuge 1"), QStringLiteral("Cônjuge 2"), QStringLiteral("Data"), QStringLiteral("Bodas")},
                      QStringLiteral("SELECT membro1, membro2, dt_casorio, bodas FROM conjuge c JOIN membros m ON m.cod_mem = :m "
                                     "WHERE c.membro1 = m.nomec OR c.membro2 = m.nomec"),
                      membro);
    // Where the photos are used: the register and the ID cards (only with consent).
    Secao fotos = secao(conn, QStringLiteral("Fotos"), QStringLiteral("foto"), {QStringLiteral("De quem"), QStringLiteral("Onde")},
                        QStringLiteral("SELECT 'do membro', 'cadastro e carteira de membro' FROM membros WHERE cod_mem = :m AND foto IS NOT NULL "
                                       "UNION ALL SELECT 'do membro', 'arquivo de fotos' FROM foto WHERE cod_mem = :m "
                                       "UNION ALL SELECT d.nomec, 'cadastro dos filhos' FROM dependentes d WHERE d.cod_mem = :m AND d.foto IS NOT NULL "
                                       "UNION ALL SELECT d.nomec, 'arquivo de fotos' FROM foto f JOIN dependentes d ON d.cod_dep = f.cod_dep "
                                       "WHERE d.cod_mem = :m"),
                        membro);
    // consente_foto is read from the same membros row as the register; any non-zero value counts
    // as consent.
    fotos.nota = r[m.columnIndex(QStringLiteral("consente_foto"))].toInt()
                     ? QStringLiteral("Com consentimento: a foto sai nas carteiras e listas impressas.")
                     : QStringLiteral("Sem consentimento: a foto não sai nas carteiras nem em listas impressas.");
    t.secoes << fotos;
    // Each value is receita minus despesa, with nulls taken as zero, so a row with only despesa
    // shows a negative amount. Estorno reads sim when estorno_de points to another row.
    Secao dizimos = secao(conn, QStringLiteral("Dízimos"), QStringLiteral("dizimo"),
                          {QStringLiteral("Data"), QStringLiteral("Valor"), QStringLiteral("Estorno"), QStringLiteral("Descrição")},
                          QStringLiteral("SELECT data, COALESCE(receita, 0) - COALESCE(despesa, 0), IF(estorno_de IS NULL, '', 'sim'), "
                                         "descriminacao FROM dizimo WHERE cod_mem = :m ORDER BY data, cod_diz"),
                          membro);
    dizimos.nota = QStringLiteral("As ofertas não são ligadas a quem as dá: não há ofertas em nome do membro.");
    t.secoes << dizimos;
    // Bank lines reach the member only through the tithe they were matched to, via cod_diz.
    t.secoes << secao(conn, QStringLiteral("Extratos bancários"), QStringLiteral("extrato_linha"),
                      {QStringLiteral("Data"), QStringLiteral("Descrição do banco"), QStringLiteral("Valor")},
                      QStringLiteral("SELECT l.data, l.descricao, l.valor FROM extrato_linha l JOIN dizimo d ON d.cod_diz = l.cod_diz "
                                     "WHERE d.cod_mem = :m ORDER BY l.data"),
                      membro);
    t.secoes << secao(conn, QStringLiteral("Envelopes nas folhas de contagem"), QStringLiteral("contagem_item"),
                      {QStringLiteral("Data do culto"), QStringLiteral("Destino"), QStringLiteral("Valor"), QStringLiteral("Folha")},
                      QStringLiteral("SELECT c.data, i.destino, i.valor, c.cod_contagem FROM contagem_item i JOIN contagem c ON "
                                     "c.cod_contagem = i.cod_contagem WHERE i.cod_mem = :m ORDER BY c.data"),
                      membro);
    t.secoes << secao(conn, QStringLiteral("Pagador reconhecido em extratos"), QStringLiteral("extrato_pagador"),
                      {QStringLiteral("Como o banco escreve"), QStringLiteral("Visto em")},
                      QStringLiteral("SELECT pagador, visto FROM extrato_pagador WHERE cod_mem = :m"), membro);
    // tabela names both tables because the query joins class enrolments and teaching posts with
    // UNION ALL. The LEFT JOIN keeps a row whose class is missing, and its class name then prints
    // empty.
    t.secoes << secao(conn, QStringLiteral("Escola Dominical"), QStringLiteral("membroturma, professores"),
                      {QStringLiteral("Classe"), QStringLiteral("Como")},
                      QStringLiteral("SELECT t.nomeTurma, 'aluno(a)' FROM membroturma mt LEFT JOIN turma t ON t.cod_turma = mt.cod_turma "
                                     "WHERE mt.cod_mem = :m UNION ALL SELECT t.nomeTurma, IF(p.situacao = 'SUB', 'professor(a) substituto(a)', "
                                     "'professor(a)') FROM professores p LEFT JOIN turma t ON t.cod_turma = p.cod_turma WHERE p.cod_mem = :m"),
                      membro);
    t.secoes << secao(conn, QStringLiteral("Presenças na Escola Dominical"), QStringLiteral("ebd_presenca"),
                      {QStringLiteral("Data"), QStringLiteral("Classe"), QStringLiteral("Presente")},
                      QStringLiteral("SELECT a.data, t.nomeTurma, IF(p.presente, 'sim', 'não') FROM ebd_presenca p JOIN ebd_aula a "
                                     "ON a.cod_aula = p.cod_aula LEFT JOIN turma t ON t.cod_turma = a.cod_turma WHERE p.cod_mem = :m "
                                     "ORDER BY a.data"),
                      membro);
    t.secoes << secao(conn, QStringLiteral("Conta de acesso ao programa"), QStringLiteral("users"),
                      {QStringLiteral("Login"), QStringLiteral("Perfil"), QStringLiteral("Último acesso"), QStringLiteral("Última saída")},
                      QStringLiteral("SELECT login, perfil, dtLogin, dtLogout FROM users WHERE cod_mem = :m"), membro);

    // Both pastoral records are built the same way from this table. The table and column names are
    // fixed strings here, which is what lets them be spliced into the SQL with %1 instead of
    // bound.
    const struct
    {
        Sensivel campo;
        const char *titulo, *tabela, *colunaTexto, *tituloTexto;
    } pastorais[] = {{Sensivel::Aconselhamento, "Aconselhamento", "aconselhamento", "aconselhamento", "Anotação"},
                     {Sensivel::Visitas, "Visitas pastorais", "visitapastor", "observacao", "Observação"}};
    for (const auto &p : pastorais) {
        Secao s{QString::fromUtf8(p.titulo), QLatin1String(p.tabela), {QStringLiteral("Data")}, {}, {}};
        // A profile that may not read the record learns only how many rows exist, not their dates.
        if (!podeVer(perfil, p.campo)) {
            const int n = conn.query(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE cod_mem = :m").arg(QLatin1String(p.tabela)),
                                     {{QStringLiteral("m"), membro}})
                              .rows[0][0]
                              .toInt();
            s.nota = QStringLiteral("%1 registro(s), não listados para este perfil.").arg(n);
        } else {
            if (paraOTitular)
                s.colunas << QString::fromUtf8(p.tituloTexto);
            // s is replaced by what secao returns, so the note has to be set after this call. For
            // staff the SELECT has only data; for the holder it adds the free-text column named by
            // colunaTexto.
            s = secao(conn, s.titulo, s.tabela, s.colunas,
                      QStringLiteral("SELECT data%1 FROM `%2` WHERE cod_mem = :m ORDER BY data")
                          .arg(paraOTitular ? QStringLiteral(", `%1`").arg(QLatin1String(p.colunaTexto)) : QString(), QLatin1String(p.tabela)),
                      membro);
            if (!paraOTitular)
                s.nota = QStringLiteral("Só as datas: o conteúdo sai apenas na via do próprio titular.");
        }
        t.secoes << s;
    }
    // Who read this member's data, as the trail has it.
    t.secoes << secao(conn, QStringLiteral("Acessos registrados aos dados"), QStringLiteral("acesso_membro"),
                      {QStringLiteral("Quando"), QStringLiteral("Quem"), QStringLiteral("O quê")},
                      QStringLiteral("SELECT quando, login, JSON_UNQUOTE(JSON_EXTRACT(depois, '$.motivo')) FROM auditoria "
                                     "WHERE tabela = 'acesso_membro' AND chave = :m ORDER BY cod_aud"),
                      membro);
    // The earlier system's table holds no key to this member, so every pessoa row is fetched and
    // compared in the loop below.
    const QString cpf = r[m.columnIndex(QStringLiteral("cpf"))].toString();
    Secao anterior{QStringLiteral("Registro do sistema anterior"), QStringLiteral("pessoa"),
                   {QStringLiteral("Nome"), QStringLiteral("CPF"), QStringLiteral("Nascimento"), QStringLiteral("e-mail")}, {}, {}};
    for (const db::Row &p : conn.query(QStringLiteral("SELECT PS_NOME, PS_CPF, PS_DT_NASCIMENTO, PS_MAIL, PS_CPF FROM pessoa")).rows) {
        const QString d = texto::digitos(p[1].toString());
        // A row matches on equal CPF digits when it has any, ignoring punctuation on both sides.
        // It also matches on the same normalised name together with an equal and valid birth date.
        const bool mesmo = (!d.isEmpty() && d == texto::digitos(cpf))
            || (texto::normaliza(p[0].toString()) == texto::normaliza(t.nome)
                && p[2].toDate() == r[m.columnIndex(QStringLiteral("dt_nasc"))].toDate() && p[2].toDate().isValid());
        if (mesmo)
            anterior.linhas << QStringList{p[0].toString(), p[1].toString(), texto(p[2].toDate()), p[3].toString()};
    }
    t.secoes << anterior;
    return t;
}

// Each section becomes an h3 heading, followed by a bordered table when it has rows. A section
// with no rows and no note prints Nada guardado. One with no rows but a note prints only the note,
// so a hidden section is not reported as empty. Every title, header, cell and note passes through
// toHtmlEscaped, so stored text is shown as text, not markup.
QString Titular::html() const
{
    QString h;
    for (const Secao &s : secoes) {
        h += QStringLiteral("<h3>%1</h3>").arg(s.titulo.toHtmlEscaped());
        if (!s.linhas.isEmpty()) {
            h += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>");
            for (const QString &c : s.colunas)
                h += QStringLiteral("<th>%1</th>").arg(c.toHtmlEscaped());
            h += QStringLiteral("</tr></thead>");
            for (const QStringList &l : s.linhas) {
                h += QStringLiteral("<tr>");
                for (const QString &c : l)
                    h += QStringLiteral("<td>%1</td>").arg(c.toHtmlEscaped());
                h += QStringLiteral("</tr>");
            }
            h += QStringLiteral("</table>");
        } else if (s.nota.isEmpty()) {
            h += QStringLiteral("<p>Nada guardado.</p>");
        }
        if (!s.nota.isEmpty())
            h += QStringLiteral("<p><i>%1</i></p>").arg(s.nota.toHtmlEscaped());
    }
    return h;
}

// Each row becomes an object keyed by the section's column titles, pairing only as many cells as
// both lists have. The nota key appears only when a note exists. gerado_em is the local clock at
// the moment of the call, so two exports of unchanged data still differ.
QByteArray Titular::json() const
{
    QJsonArray lista;
    for (const Secao &s : secoes) {
        QJsonArray linhas;
        for (const QStringList &l : s.linhas) {
            QJsonObject o;
            for (int i = 0; i < s.colunas.size() && i < l.size(); ++i)
                o.insert(s.colunas[i], l[i]);
            linhas << o;
        }
        QJsonObject sec{{QStringLiteral("secao"), s.titulo}, {QStringLiteral("tabela"), s.tabela}, {QStringLiteral("registros"), linhas}};
        if (!s.nota.isEmpty())
            sec.insert(QStringLiteral("nota"), s.nota);
        lista << sec;
    }
    const QJsonObject raiz{{QStringLiteral("membro"), membro},
                           {QStringLiteral("nome"), nome},
                           {QStringLiteral("gerado_em"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                           {QStringLiteral("secoes"), lista}};
    return QJsonDocument(raiz).toJson(QJsonDocument::Indented);
}

// The member number stays in the name, so each anonymised register remains distinct.
QString nomeAnonimizado(int membro)
{
    return QStringLiteral("MEMBRO ANONIMIZADO nº %1").arg(membro);
}

// Member 1 is refused outright. Name, CPF digits and birth date are read first because the couple
// and earlier-system steps match on them and the final UPDATE clears them. Nothing is committed
// until t.commit() at the very end.
void anonimiza(db::Connection &conn, int membro)
{
    if (membro == 1)
        throw db::DbError(QStringLiteral("Não é possível anonimizar esse membro!"));
    const db::Params p{{QStringLiteral("m"), membro}};
    db::Transaction t(conn);
    // FOR UPDATE locks the member's row for the transaction, so a second erasure started at the
    // same time waits and then finds anonimizado set and throws.
    const db::Result atual = conn.query(QStringLiteral("SELECT nomec, cpf, dt_nasc, anonimizado FROM membros WHERE cod_mem = :m FOR UPDATE"), p);
    if (atual.rows.empty())
        throw db::DbError(QStringLiteral("O membro nº %1 não existe.").arg(membro));
    if (!atual.rows[0][3].isNull())
        throw db::DbError(QStringLiteral("O membro nº %1 já foi anonimizado.").arg(membro));
    const QString nome = atual.rows[0][0].toString();
    const QString cpf = texto::digitos(atual.rows[0][1].toString());
    const QDate nascimento = atual.rows[0][2].toDate();

    // The family: children (their photos and history first), parents, the couple.
    conn.execute(QStringLiteral("DELETE FROM foto WHERE cod_mem = :m OR cod_dep IN (SELECT cod_dep FROM dependentes WHERE cod_mem = :m)"), p);
    conn.execute(QStringLiteral("DELETE FROM historico WHERE cod_mem = :m OR cod_dep IN (SELECT cod_dep FROM dependentes WHERE cod_mem = :m)"), p);
    // Runs after the foto and historico deletes, whose subqueries find the children through these
    // rows. Removing the children first would leave their photos and history behind.
    conn.execute(QStringLiteral("DELETE FROM dependentes WHERE cod_mem = :m"), p);
    conn.execute(QStringLiteral("DELETE FROM filiacao WHERE cod_mem = :m"), p);
    // Couples are linked only by name, so with no name there is nothing to match and this step is
    // skipped.
    if (!nome.isEmpty())
        conn.execute(QStringLiteral("DELETE FROM conjuge WHERE membro1 = :n OR membro2 = :n"), {{QStringLiteral("n"), nome}});
    // Free texts about them, and what ties them to a class or a login.
    conn.execute(QStringLiteral("DELETE FROM aconselhamento WHERE cod_mem = :m"), p);
    conn.execute(QStringLiteral("DELETE FROM visitapastor WHERE cod_mem = :m"), p);
    conn.execute(QStringLiteral("DELETE FROM membroturma WHERE cod_mem = :m"), p);
    conn.execute(QStringLiteral("DELETE FROM professores WHERE cod_mem = :m"), p);
    // Removing the users row is what takes away the member's login account.
    conn.execute(QStringLiteral("DELETE FROM users WHERE cod_mem = :m"), p);
    conn.execute(QStringLiteral("DELETE FROM extrato_pagador WHERE cod_mem = :m"), p);
    // The bank's lines of their tithes keep date and amount; the payer's name as the bank wrote it goes.
    conn.execute(QStringLiteral("UPDATE extrato_linha l JOIN dizimo d ON d.cod_diz = l.cod_diz SET l.descricao = 'PAGADOR ANONIMIZADO' "
                                "WHERE d.cod_mem = :m"),
                 p);
    // The earlier system's record of the same person.
    for (const db::Row &r : conn.query(QStringLiteral("SELECT cod_pessoa, PS_CPF, PS_NOME, PS_DT_NASCIMENTO FROM pessoa")).rows) {
        const QString d = texto::digitos(r[1].toString());
        // Same match as the report's earlier-system section: equal CPF digits when the member had
        // a CPF, or an equal normalised name with a valid, equal birth date. Each matching pessoa
        // row is deleted by its own key.
        if ((!cpf.isEmpty() && d == cpf)
            || (texto::normaliza(r[2].toString()) == texto::normaliza(nome) && nascimento.isValid() && r[3].toDate() == nascimento))
            conn.execute(QStringLiteral("DELETE FROM pessoa WHERE cod_pessoa = :c"), {{QStringLiteral("c"), r[0]}});
    }
    // The register keeps the number, the situation and the membership dates (the books refer to them).
    conn.execute(QStringLiteral(
                     "UPDATE membros SET nomec = :nome, `end` = NULL, num_end = NULL, bairro = NULL, cidade = NULL, estado = NULL, "
                     "cep = NULL, ref_end = NULL, tel_res = NULL, tel_cel = NULL, tel_cel2 = NULL, sexo = NULL, rg = NULL, "
                     "expeditor = NULL, cpf = NULL, cidade_nasc = NULL, uf_nasc = NULL, dt_nasc = NULL, est_civil = NULL, "
                     "grau_escolar = NULL, profissao = NULL, email = NULL, sague = NULL, religiao_ant = NULL, empresa = NULL, "
                     "cargo = NULL, tel_empresa = NULL, foto = NULL, uf_end = NULL, cat_cnh = NULL, consente_foto = 0, "
                     "consente_contato = 0, anonimizado = NOW() WHERE cod_mem = :m"),
                 {{QStringLiteral("m"), membro}, {QStringLiteral("nome"), nomeAnonimizado(membro)}});
    // Written inside the same transaction, so the reading is recorded only if the erasure commits.
    // Tithe rows are never deleted here: dizimo keeps its amounts and dates under the member
    // number.
    registraAcesso(conn, membro, QStringLiteral("anonimizacao"));
    t.commit();
}

} // namespace protecao

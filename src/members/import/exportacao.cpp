/*
 * Writes the member register to a file. Both csv and xlsx first call le, which builds one SELECT
 * over membros with a column for each import field, and returns the rows together with their
 * titles and a date flag for each column. The writers then walk those three lists side by side by
 * column index. Each writer returns the number of rows written. On failure it sets erro and
 * returns 0, so a caller must tell a failure from an empty export by erro, not by the count.
 */
#include "members/import/exportacao.h"

#include "app/texto.h"
#include "db/connection.h"
#include "members/import/importacao.h"

#include <QFile>
#include <QSaveFile>

#include <xlsxwriter.h>

namespace exportacao {

namespace {

// Three parallel lists indexed by result column: titulos[i] and datas[i] describe column i of
// every row in linhas.
struct Tabela
{
    QStringList titulos;
    QList<bool> datas; // which columns hold dates
    db::Result linhas;
};

// The register's fields, in the import's order and with its titles: the
// member's number first (the import reads it as the file's key).
Tabela le(db::Connection &conn, const Filtro &filtro)
{
    Tabela t;
    // Column 0 is always cod_mem, titled Código and not a date. The fields follow from column 1 in
    // campos order, with the Chave field skipped.
    QStringList select{QStringLiteral("m.cod_mem")};
    t.titulos << QStringLiteral("Código");
    t.datas << false;
    for (const importacao::Campo &c : importacao::campos()) {
        if (c.tipo == importacao::Tipo::Chave)
            continue;
        // Baptism is not a membros column. Its value is the latest BATISMO date in historico for
        // the member, or NULL when there is none.
        if (c.coluna == QLatin1String("batismo"))
            select << QStringLiteral("(SELECT MAX(h.data) FROM historico h WHERE h.cod_mem = m.cod_mem AND h.situacao = 'BATISMO')");
        else
            select << QStringLiteral("m.`%1`").arg(c.coluna);
        t.titulos << c.rotulo;
        t.datas << (c.tipo == importacao::Tipo::Data);
    }
    // Members with anonimizado set are left out whether or not a filter is given.
    QString onde = QStringLiteral("m.anonimizado IS NULL");
    // The filter runs as a subquery on membros, so its condition is written without the m alias.
    // Its parameters are passed along with the query.
    if (!filtro.sql.isEmpty())
        onde += QStringLiteral(" AND m.cod_mem IN (SELECT cod_mem FROM membros WHERE %1)").arg(filtro.sql);
    t.linhas = conn.query(QStringLiteral("SELECT %1 FROM membros m WHERE %2 ORDER BY m.nomec, m.cod_mem")
                              .arg(select.join(QStringLiteral(", ")), onde),
                          filtro.params);
    return t;
}

} // namespace

int csv(db::Connection &conn, const QString &arquivo, const Filtro &filtro, QString *erro)
{
    const Tabela t = le(conn, filtro);
    QStringList linhas;
    QStringList cab;
    for (const QString &titulo : t.titulos)
        cab << texto::campoCsv(titulo);
    linhas << cab.join(u';');
    // Null values become empty fields. Dates are written as dd/MM/yyyy without going through
    // campoCsv; every other value is turned into text and passed through it.
    for (const db::Row &r : t.linhas.rows) {
        QStringList l;
        for (int i = 0; i < int(r.size()); ++i)
            l << (r[i].isNull() ? QString()
                  : t.datas[i]  ? r[i].toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                : texto::campoCsv(r[i].toString()));
        linhas << l.join(u';');
    }
    // QSaveFile writes to a temporary file and replaces arquivo only on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString());
        return 0;
    }
    // Rows are separated by CRLF, and the last row also ends with CRLF.
    f.write(QByteArray("\xEF\xBB\xBF") + linhas.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    if (!f.commit()) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString());
        return 0;
    }
    return int(t.linhas.rows.size());
}

int xlsx(db::Connection &conn, const QString &arquivo, const Filtro &filtro, QString *erro)
{
    const Tabela t = le(conn, filtro);
    // Written beside the target and moved over it once complete.
    const QString temporario = arquivo + QStringLiteral(".parcial");
    const QByteArray nome = QFile::encodeName(temporario);
    lxw_workbook *wb = workbook_new(nome.constData());
    if (!wb) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar %1.").arg(arquivo);
        return 0;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Membros");
    lxw_format *negrito = workbook_add_format(wb);
    format_set_bold(negrito);
    lxw_format *data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    for (int c = 0; c < t.titulos.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), t.titulos[c].toUtf8().constData(), negrito);
        // Date columns are 11 wide, column 1 (Nome Completo, the first field of campos) is 40
        // wide, and the rest are 16 wide.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), t.datas[c] ? 11 : (c == 1 ? 40 : 16), nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    lxw_row_t linha = 1;
    for (const db::Row &r : t.linhas.rows) {
        for (int c = 0; c < int(r.size()); ++c) {
            // Empty cells are not written, so a blank text and a NULL look the same in the
            // workbook.
            if (r[c].isNull() || r[c].toString().isEmpty())
                continue;
            if (c == 0) {
                worksheet_write_number(ws, linha, 0, r[c].toInt(), nullptr);
            } else if (t.datas[c]) {
                const QDate d = r[c].toDate();
                lxw_datetime dt = {d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, linha, lxw_col_t(c), &dt, data);
            } else {
                // Texts stay texts (a CPF or a phone is never turned into a number).
                worksheet_write_string(ws, linha, lxw_col_t(c), r[c].toString().toUtf8().constData(), nullptr);
            }
        }
        ++linha;
    }
    // libxlsxwriter builds and saves the file on close, so a write error shows up here and the
    // partial file is removed.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(temporario);
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, QString::fromUtf8(lxw_strerror(e)));
        return 0;
    }
    // The old target is removed first because QFile::rename does not replace an existing file.
    QFile::remove(arquivo);
    if (!QFile::rename(temporario, arquivo)) {
        QFile::remove(temporario);
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar %1.").arg(arquivo);
        return 0;
    }
    return int(t.linhas.rows.size());
}

} // namespace exportacao

/*
 * Lists and prints the audit trail of money-related changes. tabelas pairs display names with the
 * table names the filter sends; filtra builds the SELECT over auditoria with an optional table and
 * login condition, opens it into dmQ->zqAuditoria, and fills each row's client-side alteracao
 * column from alteracao(), which turns the JSON before and after values into readable text.
 * TfmAuditoria wires its filters to filtra and keeps in m_inicio and m_fim the period last listed,
 * which BitBtn2Click requires before printing. Each time it is shown it reloads the login list and
 * checks the trail's chain; formClose empties the dataset and forgets the period.
 */
#include "admin/auditoria.h"
#include "church/churchdb.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

TfmAuditoria *fmAuditoria = nullptr;

namespace auditoria {

// The pair order is the order of the combo items after "Todas"; the second element is compared
// with auditoria.tabela, and the first must match the labels of the CASE in filtra so the filter
// and the grid name tables alike.
const QList<QPair<QString, QString>> &tabelas()
{
    static const QList<QPair<QString, QString>> t = {{QStringLiteral("Dízimos"), QStringLiteral("dizimo")},
                                                      {QStringLiteral("Ofertas"), QStringLiteral("ofertas")},
                                                      {QStringLiteral("Despesas"), QStringLiteral("despesa")},
                                                      {QStringLiteral("Fechamentos"), QStringLiteral("balancetesmensais")},
                                                      {QStringLiteral("Repasses"), QStringLiteral("repasse")},
                                                      {QStringLiteral("Ofertas da EBD"), QStringLiteral("ebd_aula")},
                                                      {QStringLiteral("Restaurações"), QStringLiteral("restauro")}};
    return t;
}

namespace {

QString valor(const QString &campo, const QJsonValue &v)
{
    // Only numbers under these field names print as money; any other number prints with up to 15
    // significant digits, so a key of 42 shows as "42".
    static const QStringList dinheiro = {QStringLiteral("receita"), QStringLiteral("despesa"), QStringLiteral("saldo"),
                                         QStringLiteral("valorUn"), QStringLiteral("MEAN"), QStringLiteral("MEAR"),
                                         QStringLiteral("valor"), QStringLiteral("oferta"), QStringLiteral("receitas"),
                                         QStringLiteral("despesas")};
    // A key missing from the object comes back Undefined, so a field that an UPDATE adds shows
    // "(vazio)" on its old side.
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("(vazio)");
    if (v.isDouble())
        return dinheiro.contains(campo) ? db::formatMoney(v.toDouble()) : QString::number(v.toDouble(), 'g', 15);
    // toString gives an empty text for booleans, arrays and objects, so those print as nothing.
    const QString s = v.toString();
    // Only a 10-character ISO value (yyyy-MM-dd) becomes dd/MM/yyyy; a longer timestamp fails the
    // size test and is shown as stored.
    const QDate d = QDate::fromString(s, Qt::ISODate);
    return d.isValid() && s.size() == 10 ? d.toString(QStringLiteral("dd/MM/yyyy")) : s;
}

QJsonObject objeto(const QString &json)
{
    // Text that is not a JSON object also yields an empty object, because fromJson then returns a
    // null document; such a change lists nothing.
    return json.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

QString alteracao(const QString &operacao, const QString &antes, const QString &depois)
{
    const QJsonObject a = objeto(antes);
    const QJsonObject d = objeto(depois);
    QStringList partes;
    if (operacao == QLatin1String("RESTAURO")) {
        // The file, who asked, and the tables whose rows changed in number.
        for (const char *campo : {"arquivo", "sha256", "pedido_por"})
            if (d.contains(QLatin1String(campo)))
                partes << QStringLiteral("%1: %2").arg(QLatin1String(campo), d.value(QLatin1String(campo)).toString());
        const QJsonObject de = a.value(QStringLiteral("linhas")).toObject();
        const QJsonObject para = d.value(QStringLiteral("linhas")).toObject();
        // The old count defaults to -1 in the test, so a table absent before always counts as
        // changed, while the message uses default 0: with no "membros" before and 120 after, the
        // line reads "membros: 0 → 120 linhas".
        for (auto it = para.begin(); it != para.end(); ++it)
            if (de.value(it.key()).toInteger(-1) != it.value().toInteger())
                partes << QStringLiteral("%1: %2 → %3 linhas").arg(it.key()).arg(de.value(it.key()).toInteger()).arg(it.value().toInteger());
        return partes.join(QStringLiteral("; "));
    }
    if (operacao == QLatin1String("UPDATE")) {
        // What changed only (some rows keep the whole record before and after).
        for (auto it = d.begin(); it != d.end(); ++it)
            if (!a.contains(it.key()) || a.value(it.key()) != it.value())
                partes << QStringLiteral("%1: %2 → %3").arg(it.key(), valor(it.key(), a.value(it.key())), valor(it.key(), it.value()));
    } else {
        // DELETE shows the old record and every other operation the new one; null fields are
        // skipped, so a new row lists only what was filled.
        const QJsonObject &o = operacao == QLatin1String("DELETE") ? a : d;
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!it.value().isNull())
                partes << QStringLiteral("%1: %2").arg(it.key(), valor(it.key(), it.value()));
    }
    // QJsonObject keeps its keys sorted, so the parts come in alphabetical order of field name.
    return partes.join(QStringLiteral("; "));
}

int filtra(const QDate &inicio, const QDate &fim, const QString &tabela, const QString &login)
{
    // The CASE labels must stay in step with tabelas(); any operation other than INSERT, UPDATE or
    // RESTAURO reads as "Exclusão". The raw operation is kept as op for alteracao(), and alteracao
    // starts as an empty CHAR(4000) column to be filled on the client.
    QStringList sql = {QStringLiteral("SELECT cod_aud, quando, login, conta, CASE tabela WHEN 'dizimo' THEN 'Dízimos' "
                                      "WHEN 'ofertas' THEN 'Ofertas' WHEN 'despesa' THEN 'Despesas' "
                                      "WHEN 'balancetesmensais' THEN 'Fechamentos' WHEN 'repasse' THEN 'Repasses' "
                                      "WHEN 'ebd_aula' THEN 'Ofertas da EBD' WHEN 'restauro' THEN 'Restaurações' "
                                      "ELSE tabela END AS tabela, chave,"),
                       QStringLiteral("CASE operacao WHEN 'INSERT' THEN 'Inclusão' WHEN 'UPDATE' THEN 'Alteração' "
                                      "WHEN 'RESTAURO' THEN 'Restauração' ELSE 'Exclusão' END AS operacao, operacao AS op, antes, depois,"),
                       QStringLiteral("CAST('' AS CHAR(4000)) AS alteracao FROM auditoria"),
                       QStringLiteral("WHERE quando >= :inicio AND quando < :depois")};
    // The range is half-open on the day after fim, so every moment of the final day counts: fim on
    // day D gives quando < D+1 at midnight.
    QVariantMap params = {{QStringLiteral("inicio"), inicio}, {QStringLiteral("depois"), fim.addDays(1)}};
    if (!tabela.isEmpty()) {
        sql << QStringLiteral("AND tabela = :tabela");
        params.insert(QStringLiteral("tabela"), tabela);
    }
    if (!login.isEmpty()) {
        sql << QStringLiteral("AND login = :login");
        params.insert(QStringLiteral("login"), login);
    }
    sql << QStringLiteral("ORDER BY cod_aud DESC");
    db::Dataset *q = dmQ->zqAuditoria;
    telas::reabre(q, sql, params);
    // What each change did, read from its old and new values: in the listing only.
    const int op = q->fieldIndex(QStringLiteral("op"));
    const int antes = q->fieldIndex(QStringLiteral("antes"));
    const int depois = q->fieldIndex(QStringLiteral("depois"));
    const int texto = q->fieldIndex(QStringLiteral("alteracao"));
    q->disableControls();
    for (int row = 0; row < q->recordCount(); ++row)
        q->setClientValue(row, texto,
                          alteracao(q->valueAt(row, op).toString(), q->valueAt(row, antes).toString(),
                                    q->valueAt(row, depois).toString()));
    q->enableControls();
    // After the loop the cursor goes back to the first row, which the ORDER BY makes the newest
    // change.
    q->first();
    return q->recordCount();
}

} // namespace auditoria

TfmAuditoria::TfmAuditoria(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fmAuditoria"));
    setWindowTitle(QStringLiteral("Auditoria dos Lançamentos"));
    auto *outer = new QVBoxLayout(this);
    auto *caixa = new QGroupBox(QStringLiteral(" Filtrar "));
    auto *filtro = new QGridLayout(caixa);
    const auto seletor = telas::seletorDeData;
    DateTimePicker1 = seletor("DateTimePicker1", QStringLiteral("Data Inicial"));
    Label1 = telas::captioned(filtro, 0, 0, QStringLiteral("Data Inicial"), DateTimePicker1);
    DateTimePicker2 = seletor("DateTimePicker2", QStringLiteral("Data Final"));
    Label2 = telas::captioned(filtro, 0, 1, QStringLiteral("Data Final"), DateTimePicker2);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Item 0 has no data; BitBtn2Click reads currentIndex() > 0 as "a table was chosen".
    ComboBox1->addItem(QStringLiteral("Todas"));
    for (const auto &t : auditoria::tabelas())
        ComboBox1->addItem(t.first, t.second);
    Label3 = telas::captioned(filtro, 0, 2, QStringLiteral("Tabela"), ComboBox1);
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setMinimumWidth(160);
    Label4 = telas::captioned(filtro, 0, 3, QStringLiteral("Usuário"), ComboBox2);
    BitBtn1 = new QPushButton(QStringLiteral("Filtrar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    filtro->addWidget(BitBtn1, 1, 4);
    filtro->addWidget(BitBtn2, 1, 5);
    outer->addWidget(caixa);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Alterações do período"));
    // The grid shows the same dataset that filtra reopens, so each Filtrar refreshes it.
    DBGrid1->setDataSource(dmQ->dsZqAuditoria);
    DBGrid1->setReadOnly(true);
    const Qt::Alignment centro = Qt::AlignCenter;
    DBGrid1->setColumns({{QStringLiteral("quando"), QStringLiteral("Quando"), 150, centro},
                         {QStringLiteral("login"), QStringLiteral("Usuário"), 200}, // "conta (login não verificado)"
                         {QStringLiteral("tabela"), QStringLiteral("Tabela"), 120},
                         {QStringLiteral("chave"), QStringLiteral("Código"), 70, centro},
                         {QStringLiteral("operacao"), QStringLiteral("Operação"), 90},
                         {QStringLiteral("alteracao"), QStringLiteral("Antes → Depois"), 430}});
    DBGrid1->setMinimumSize(1080, 380);
    outer->addWidget(DBGrid1, 1);
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    outer->addWidget(Label5);
    LabelTrilha = new QLabel;
    LabelTrilha->setObjectName(QStringLiteral("LabelTrilha"));
    LabelTrilha->setWordWrap(true);
    outer->addWidget(LabelTrilha);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });
    // An exception that BitBtn1Click rethrows ends inside ui::guarded.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    telas::fixAndCentre(this);
}

TfmAuditoria::~TfmAuditoria()
{
    if (fmAuditoria == this)
        fmAuditoria = nullptr;
}

void TfmAuditoria::FormShow()
{
    // The default period runs from one month ago up to today.
    DateTimePicker1->setDate(QDate::currentDate().addMonths(-1));
    DateTimePicker2->setDate(QDate::currentDate());
    // The logins that changed the money, to choose from.
    ComboBox2->clear();
    ComboBox2->addItem(QStringLiteral("Todos"));
    const db::Result r = dmConn->zConnR.query(QStringLiteral("SELECT DISTINCT login FROM auditoria ORDER BY login"));
    for (const db::Row &row : r.rows)
        ComboBox2->addItem(row[0].toString(), row[0].toString());
    // The whole trail checked each time the screen opens.
    const churchdb::AuditCheck trilha = churchdb::verifyAudit(dmConn->zConnR, dmConn->zConnR.params().database);
    // The first letter is capitalised and a full stop added; an empty message shows just ".".
    LabelTrilha->setText(trilha.message.left(1).toUpper() + trilha.message.mid(1) + QLatin1Char('.'));
    // The red bold style applies only when the chain is broken; an empty style sheet removes it
    // again on the next show.
    LabelTrilha->setStyleSheet(trilha.intact ? QString() : QStringLiteral("color: #b00020; font-weight: bold;"));
}

void TfmAuditoria::BitBtn1Click()
{
    const QDate inicio = DateTimePicker1->date();
    const QDate fim = DateTimePicker2->date();
    // A single day is allowed: fim equal to inicio lists that one day.
    if (fim < inicio) {
        ui::showMessage(QStringLiteral("A Data Final é anterior à Data Inicial!"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int linhas = 0;
    // The wait cursor has to be restored on both paths or it stays; on failure the period is
    // cleared so printing refuses a listing that did not finish.
    try {
        linhas = auditoria::filtra(inicio, fim, ComboBox1->currentData().toString(), ComboBox2->currentData().toString());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        m_inicio = m_fim = {};
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The period is stored only after a successful listing, so the print heading matches the rows
    // shown even if the date pickers change later.
    m_inicio = inicio;
    m_fim = fim;
    Label5->setText(QStringLiteral("%1 alteração(ões) no período").arg(linhas));
    if (linhas == 0)
        ui::showMessage(QStringLiteral("Não há alterações nesse período!"));
}

void TfmAuditoria::BitBtn2Click()
{
    db::Dataset *q = dmQ->zqAuditoria;
    // Printing needs a listed period, an open dataset and at least one row.
    if (!m_inicio.isValid() || !q->active() || q->isEmpty()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relAuditoria.fr3")));
    // The PDF name carries both days in yyyy-MM-dd order, so saved files sort by period.
    report->setPdfName(QStringLiteral("auditoria_%1_%2")
                           .arg(m_inicio.toString(QStringLiteral("yyyy-MM-dd")), m_fim.toString(QStringLiteral("yyyy-MM-dd"))));
    QString periodo = QStringLiteral("Período de: %1 a %2")
                          .arg(m_inicio.toString(QStringLiteral("dd/MM/yyyy")), m_fim.toString(QStringLiteral("dd/MM/yyyy")));
    // The heading names the table and login filters only when one other than the first item is
    // chosen.
    if (ComboBox1->currentIndex() > 0)
        periodo += QStringLiteral(" · Tabela: ") + ComboBox1->currentText();
    if (ComboBox2->currentIndex() > 0)
        periodo += QStringLiteral(" · Usuário: ") + ComboBox2->currentText();
    report->setVariable(QStringLiteral("mesQuoril"), periodo);
    report->prepare();
    report->showPreview();
}

void TfmAuditoria::formClose()
{
    // Emptying the dataset and forgetting the period means a reopened screen must filter again
    // before it can print.
    telas::esvazia(dmQ->zqAuditoria);
    m_inicio = m_fim = {};
}

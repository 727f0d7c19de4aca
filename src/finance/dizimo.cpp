/*
 * Runs the tithe screen. A member is found with F2 or Ctrl+A, and their tithes show in a grid
 * through a master link from dm1->tb_dizimo to dmQ->zqMembros. Inserir and Editar are enabled only
 * after a search finds a member, and they are disabled again when a search finds none. Salvar
 * checks the date, then runs one query that reports a closed month, another tithe by the same
 * member that day, and the next key. Only then come the amount checks and saving. The screen also
 * prints a saved tithe's receipt, with the church's Pix when it has one, and a member's yearly
 * statement.
 */
#include "finance/dizimo.h"
#include "treasury/tesouraria.h"
#include "app/profu/extenso.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "bank/pix.h"
#include "members/buscaMembros.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolButton>

Tfm_diz *fm_diz = nullptr;

namespace {

// Read once, when the program loads, and shared by every closed-month refusal on this screen.
const QString mesFechado = profu::mensagemMesFechado();

} // namespace

Tfm_diz::Tfm_diz(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_diz"));
    setWindowTitle(QStringLiteral("Recebimentos de Dízimos"));
    setEditedDataset(dm1->tb_dizimo);
    auto *grid = new QGridLayout(this);

    // The member name is bound to the members query, not to the tithes, and is disabled: it
    // changes only through the member search.
    DBEdit5 = telas::dbEdit(dmQ->dsZqMembros, "DBEdit5", "nomec", false);
    DBEdit5->setEnabled(false);
    DBEdit5->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; color: black; font-weight: bold; }"));
    DBEdit5->setMinimumWidth(560); // room for the whole menu bar too
    Label6 = telas::captioned(grid, 0, 0, QStringLiteral("Membro (F2)"), DBEdit5, 3);
    DBEdit2 = telas::dbEdit(dm1->ds_dizimo, "DBEdit2", "receita", false);
    Label2 = telas::captioned(grid, 2, 0, QStringLiteral("Valor"), DBEdit2);
    DBEdit3 = telas::dbEdit(dm1->ds_dizimo, "DBEdit3", "data", false);
    Label3 = telas::captioned(grid, 2, 1, QStringLiteral("Data"), DBEdit3);
    // tesouro holds the treasury fields placed at row 4, captioned "Fundo".
    tesouro = tesouraria::camposLancamento(grid, 4, 0, dm1->ds_dizimo, QStringLiteral("Fundo"));

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Dízimos do membro"));
    DBGrid1->setDataSource(dm1->ds_dizimo);
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 110},
                         {QStringLiteral("receita"), QStringLiteral("Valor"), 140, Qt::AlignRight | Qt::AlignVCenter}});
    DBGrid1->setMinimumSize(300, 240);
    grid->addWidget(DBGrid1, 6, 0, 1, 3);

    Label1 = new QLabel(QStringLiteral("Imprimir Extrato Anual:"));
    grid->addWidget(Label1, 7, 0);
    // Only the year is shown and read, in SpeedButton1Click, so the day and month given here have
    // no effect.
    anoExtrato = new QDateEdit(QDate(QDate::currentDate().year(), 1, 11));
    anoExtrato->setObjectName(QStringLiteral("anoExtrato"));
    anoExtrato->setDisplayFormat(QStringLiteral("yyyy"));
    anoExtrato->setAccessibleName(QStringLiteral("Ano do extrato"));
    Label1->setBuddy(anoExtrato);
    grid->addWidget(anoExtrato, 7, 1);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Imprimir"));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    SpeedButton1->setToolTip(QStringLiteral("Imprimir o extrato anual de dízimos do membro"));
    SpeedButton1->setAccessibleName(QStringLiteral("Imprimir extrato anual"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    grid->addWidget(SpeedButton1, 7, 2, Qt::AlignLeft);

    telas::wireMenu(this, this);
    // Inserir and Editar stay disabled until FormKeyDown's search finds a member.
    profu::habilita(Inserir1, false);
    profu::habilita(Editar1, false);
    // N1 is a disabled entry that only separates the standard menu from the receipt action.
    N1 = MainMenu1->addAction(QStringLiteral("||"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setEnabled(false);
    ImprimirComprovante1 = MainMenu1->addAction(QStringLiteral("Imprimir Comprovante (Ctrl+P)"));
    ImprimirComprovante1->setObjectName(QStringLiteral("ImprimirComprovante1"));

    // previewKey triggers this same action on Ctrl+P.
    telas::onClick(ImprimirComprovante1, [this] { ImprimirComprovante1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { ui::guarded([this] { SpeedButton1Click(); }); });

    // The member search calls escolheuMembro when a member is chosen.
    Tfm_buscaMembros::aoEscolher(this, 1, [this] { escolheuMembro(); });
    profu::campos(this, true);
    telas::fixAndCentre(this);
}

Tfm_diz::~Tfm_diz()
{
    if (fm_diz == this)
        fm_diz = nullptr;
}

void Tfm_diz::FormShow()
{
    // Both datasets are closed on every show, so the grid is empty until a member is chosen again.
    dm1->tb_dizimo->close();
    dmQ->zqMembros->close();
}

bool Tfm_diz::isSearchKey(const QKeyEvent *event) const
{
    // Modifiers must match exactly: Shift+F2 or Ctrl+Shift+A is not a search key.
    return (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier);
}

bool Tfm_diz::previewKey(QKeyEvent *event)
{
    // Ctrl+P is consumed even when the receipt action is disabled, so it reaches no other widget.
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::ControlModifier) {
        // The saved tithe's receipt, from wherever the focus is.
        if (profu::habilitado(ImprimirComprovante1))
            ImprimirComprovante1->trigger();
        return true;
    }
    if (!isSearchKey(event))
        return false;
    // The search keys are handled here and consumed; every other key goes on to the focused
    // widget.
    FormKeyDown(event->key(), event->modifiers());
    return true;
}

void Tfm_diz::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const bool f2 = key == Qt::Key_F2 && modifiers == Qt::NoModifier;
    const bool ctrlA = key == Qt::Key_A && modifiers == Qt::ControlModifier;
    if (!f2 && !ctrlA)
        return;
    // A search while a tithe is typed is ignored instead of dropping it.
    if (editing())
        return; // the search would drop the tithe being typed
    // When the search ends without a member, semMembro closes both datasets, clears the name and
    // disables Inserir and Editar.
    if (!Tfm_buscaMembros::procura(this)) {
        semMembro(); // never a member left over from the search
        return;
    }
    profu::habilita(Inserir1, true);
    profu::habilita(Editar1, true);
}

void Tfm_diz::escolheuMembro()
{
    db::Dataset *tithes = dm1->tb_dizimo;
    // The link can change only while the dataset is closed. Once reopened, the tithes follow the
    // member's cod_mem and the list starts at its first row.
    tithes->close();
    tithes->setMasterLink(dmQ->dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    tithes->open();
    const db::Field name = dmQ->zqMembros->findField(QStringLiteral("nomec"));
    // When the field is missing, the name is cleared, and Inserir then refuses for lack of a
    // member.
    DBEdit5->setText(name.isValid() ? name.asString() : QString());
    DBGrid1->setEnabled(true);
    tithes->first();
}

void Tfm_diz::semMembro()
{
    dm1->tb_dizimo->close();
    dmQ->zqMembros->close();
    DBEdit5->clear();
    profu::habilita(Inserir1, false);
    profu::habilita(Editar1, false);
}

bool Tfm_diz::mesFechadoDoDizimo()
{
    // Shows the shared message and returns true when the current tithe lies in a closed month;
    // callers stop on true.
    if (!profu::lancamentoEmMesFechado(dm1->tb_dizimo))
        return false;
    ui::showMessage(mesFechado);
    return true;
}

void Tfm_diz::Inserir1Click()
{
    // A member is required, and it is judged by the name field's text.
    if (DBEdit5->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Escolha um Membro Primeiro!!"));
        return;
    }
    profu::campos(this, false);
    DBGrid1->setEnabled(false);
    profu::ins(MainMenu1, dm1->tb_dizimo);
    tesouraria::preenchePadroes(dm1->tb_dizimo);
    // The date goes in through the widget as dd/MM/yyyy text and reaches the field at the flush in
    // Salvar.
    DBEdit3->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    DBEdit2->setFocus();
}

void Tfm_diz::Editar1Click()
{
    if (mesFechadoDoDizimo())
        return;
    profu::edt(MainMenu1, dm1->tb_dizimo);
    if (!editing())
        return; // an empty list: the routine said so
    profu::campos(this, false);
    DBEdit2->setFocus();
    // The list stays put while the tithe is edited: a click on another row would post it unchecked.
    DBGrid1->setEnabled(false);
}

void Tfm_diz::Salvar1Click()
{
    db::Dataset *tithes = dm1->tb_dizimo;
    if (!editing())
        return;
    // cod_mem is copied from the members query on every save, and it is null when that query is
    // closed or lacks the field.
    const db::Field member = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    const QVariant code = member.isValid() && dmQ->zqMembros->active() ? member.value() : QVariant();
    tithes->field(QStringLiteral("cod_mem")).setValue(code);

    const QString dateRefused = QStringLiteral("Verifique a Data Digitada!\rLembre-se: O Sistema NÃO aceita Data "
                                               "Superior/Posterior ao Dia de Hoje!");
    // The typed date is checked first, then the stored one after the flush, which refuses a future
    // day.
    if (!profu::DTOk(DBEdit3)) {
        ui::showMessage(dateRefused);
        return;
    }
    tithes->flush(); // what the edits still hold (a bad amount is an error here)
    const QDate date = tithes->field(QStringLiteral("data")).asDate();
    if (!date.isValid() || date > QDate::currentDate()) {
        ui::showMessage(dateRefused);
        return;
    }
    // One statement before the save (a round trip counts at a distance): is
    // the day in a closed month (the server refuses it too; this says so
    // plainly), the member's other tithe that day, if any (not the row
    // being edited), and the key a new tithe proposes (the save is then one
    // statement, known by its key even when its reply is lost).
    const db::Field key = tithes->field(QStringLiteral("cod_diz"));
    // Three columns come back. Column 0 is 1 when the date falls in a closed month. Column 1 is
    // the receita of the member's lowest-cod_diz tithe that day other than this row, or null if
    // there is none. Column 2 is the key to propose. "<=>" is the null-safe equality: for a new
    // row :id is null, so "NOT cod_diz <=> NULL" holds for every stored tithe and all of them
    // count.
    const db::Row antes =
        tithes->connection()
            ->query(QStringLiteral("SELECT %1, (SELECT receita FROM dizimo WHERE cod_mem = :m AND data = :d AND NOT cod_diz <=> :id "
                                   "ORDER BY cod_diz LIMIT 1), %2")
                        .arg(tesouraria::sqlMesFechado(), tesouraria::sqlProximaChave(QStringLiteral("dizimo"))),
                    {{QStringLiteral("m"), code},
                     {QStringLiteral("d"), date},
                     {QStringLiteral("id"), key.isNull() ? QVariant() : key.value()}})
            .rows.at(0);
    if (antes[0].toInt() == 1) {
        ui::showMessage(mesFechado);
        DBEdit3->setFocus();
        return;
    }
    // The closing leaves such amounts out while the period report adds them: refused here.
    const db::Field amount = tithes->field(QStringLiteral("receita"));
    // A null amount or one of 0.00 is refused before the upper bound is checked.
    if (amount.isNull() || amount.asFloat() <= 0) {
        ui::showMessage(QStringLiteral("Preencha um Valor maior que zero!"));
        DBEdit2->setFocus();
        return;
    }
    if (amount.asFloat() > tesouraria::maiorValor) {
        ui::showMessage(tesouraria::mensagemValorGrande());
        DBEdit2->setFocus();
        return;
    }
    // The duplicate question is asked only after the amount passes, and a "Não" leaves the row in
    // editing.
    if (!antes[1].isNull() && !segundoDoDiaConfirmado(date, antes[1].toDouble()))
        return;
    // The description is always rebuilt from the code: member 42 gives "DÍZIMO DE MEMBRO COD
    // [42]", and a missing code gives 0.
    tithes->field(QStringLiteral("descriminacao"))
        .setValue(QStringLiteral("DÍZIMO DE MEMBRO COD [%1]").arg(code.isValid() ? code.toLongLong() : 0));
    tithes->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    tesouraria::preenchePadroes(tithes);
    // The key from the same query is proposed before profu::salva writes the row.
    tithes->proposeKey(antes[2]);
    profu::salva(MainMenu1, tithes, this);
    // The grid and browse mode come back only once the save has ended editing.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

// The same member's tithe on the same day twice is the commonest slip: asked
// first, "Não" the default.
bool Tfm_diz::segundoDoDiaConfirmado(const QDate &date, double outro)
{
    // The message names the member, the day and the other tithe's amount, so the user can tell a
    // slip from a real second tithe.
    const QString nome = dmQ->zqMembros->findField(QStringLiteral("nomec")).asString();
    return ui::confirm(QStringLiteral("Já existe um dízimo de %1 em %2 (%3). Gravar outro?")
                           .arg(nome, date.toString(QStringLiteral("dd/MM/yyyy")), db::formatMoney(outro)),
                       true);
}

void Tfm_diz::Excluir1Click()
{
    if (mesFechadoDoDizimo())
        return;
    profu::del(dm1->tb_dizimo);
}

void Tfm_diz::Cancelar1Click()
{
    profu::campos(this, true);
    // Browse mode comes back before the cancel. The grid stays as it was and is re-enabled by the
    // next successful save.
    profu::cancel(MainMenu1, dm1->tb_dizimo);
}

void Tfm_diz::Fechar1Click()
{
    close();
}

void Tfm_diz::FormClose()
{
    // Only the members query is closed here; FormShow closes both datasets on the next show.
    dmQ->zqMembros->close();
}


void Tfm_diz::ImprimirComprovante1Click()
{
    // Without a member, nothing is printed and no message is shown.
    if (!dmQ->zqMembros->active())
        return;
    db::Dataset *tithes = dm1->tb_dizimo;
    // Only a saved tithe has a receipt.
    if (!tithes->active() || tithes->isEmpty() || editing()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\comprovaDizimo.fr3")));
    report->setVariable(QStringLiteral("nomeMembro"), DBEdit5->text());
    // The church's Pix at the receipt's foot, when it has one.
    pix::DadosPix pixDaIgreja;
    // The Pix QR image and key line are set only when the church's code came back without an
    // error; otherwise the receipt gets neither.
    if (const pix::Codigo codigo = pix::codigoDaIgreja(dmConn->zConnR, &pixDaIgreja); codigo.erro.isEmpty()) {
        const pix::Chave chave = pix::validaChave(pixDaIgreja.chave);
        report->setImage(QStringLiteral("pixQr"), pix::qrCode(codigo.payload, 4));
        report->setVariable(QStringLiteral("pixChave"), QStringLiteral("chave %1: %2").arg(pix::nomeDoTipo(chave.tipo), chave.valor));
    }
    // The PDF name joins the member's name and the tithe's date in yyyy-MM-dd form.
    report->setPdfName(QStringLiteral("comprovante_dizimo_%1_%2")
                           .arg(DBEdit5->text(), tithes->field(QStringLiteral("data")).asDate().toString(QStringLiteral("yyyy-MM-dd"))));
    report->setVariable(QStringLiteral("valorExtenso"), profu::porExtenso(tithes->field(QStringLiteral("receita")).asFloat()));
    const QDate date = tithes->field(QStringLiteral("data")).asDate();
    // "mes" is the month's name, a slash and the year of the tithe's date.
    report->setVariable(QStringLiteral("mes"), profu::NomedoMes(date) + QLatin1Char('/') + QString::number(date.year()));
    report->prepare();
    report->showPreview();
}

void Tfm_diz::SpeedButton1Click()
{
    if (!dmQ->zqMembros->active()) {
        ui::showMessage(QStringLiteral("Escolha um Membro Primeiro!"));
        return;
    }
    const db::Field member = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    // The code is 0 when the field is missing, and the query then finds no tithes.
    const qlonglong code = member.isValid() ? member.asInteger() : 0;
    const QString year = anoExtrato->date().toString(QStringLiteral("yyyy"));
    db::Dataset *q = dmQ->zqExtratoDizimo;
    q->close();
    q->sql().clear();
    // The code and the year enter the SQL through arg with integers, so only digits are added.
    // Column MES first gets date_format's month name and is replaced below.
    q->sql() << QStringLiteral("select membros.nomec, membros.cod_mem, dizimo.cod_mem, dizimo.cod_diz, ")
             << QStringLiteral("dizimo.data as dataDizimo, dizimo.receita as Dizimo, ")
             << QStringLiteral("date_format(dizimo.data, \"%M\") as MES") << QStringLiteral("from membros, dizimo")
             << QStringLiteral("where membros.cod_mem = dizimo.cod_mem and membros.cod_mem = %1").arg(code)
             << QStringLiteral(" and year(dizimo.data) = %1").arg(year.toInt()) << QStringLiteral("order by dataDizimo");
    q->open();
    // The month in Portuguese, in the client-side copy only.
    q->disableControls();
    try {
        q->first();
        while (!q->eof()) {
            q->edit();
            // Each row's MES becomes the Portuguese month name of its tithe date.
            q->field(QStringLiteral("MES")).setValue(profu::NomedoMes(q->field(QStringLiteral("dataDizimo")).asDate()));
            q->post();
            q->next();
        }
        q->commitUpdates();
    } catch (...) {
        q->cancelUpdates();
        q->enableControls();
        throw;
    }
    q->enableControls();
    double total = 0;
    const int dizimo = q->fieldIndex(QStringLiteral("Dizimo"));
    // The total runs over every row by index: 100.00 and 50.50 give 150.50, which porExtenso then
    // writes out in words.
    for (int r = 0; r < q->recordCount(); ++r)
        total += q->valueAt(r, dizimo).toDouble();
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\extratoDizimos.fr3")));
    report->setVariable(QStringLiteral("totalExtenso"), profu::porExtenso(total));
    report->setPdfName(QStringLiteral("extrato_dizimos_%1_%2").arg(DBEdit5->text(), year));
    report->setVariable(QStringLiteral("nomeMembro"), DBEdit5->text());
    // The report's "ano" is "Ano de " followed by the year taken from anoExtrato.
    report->setVariable(QStringLiteral("ano"), QStringLiteral("Ano de ") + year);
    report->prepare();
    report->showPreview();
}

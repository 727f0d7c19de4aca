/*
 * Shows the transfers between accounts that are still open (sit 'A'), each joined with the names
 * of its two accounts. It lets the user insert, edit, save, delete or cancel one through the menu
 * actions. The edits, the two account combos and the grid all work on the cached dataset dados
 * through fonte, and every change goes through the profu helpers. Insert and edit call
 * profu::campos(this, false) and disable the grid; a finished save or a cancel calls campos(this,
 * true) and enables the grid again. Editing, saving and deleting are all refused when the row's
 * date falls in a closed month.
 */
#include "treasury/transferencias.h"
#include "treasury/tesouraria.h"

#include "app/profu/profu.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/fieldlist.h"
#include "app/telas.h"
#include "treasury/camposLancamento.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

// Points at a live screen or is null; the destructor resets it only when it points at the screen
// being destroyed.
Tfm_transferencias *fm_transferencias = nullptr;

Tfm_transferencias::Tfm_transferencias(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_transferencias"));
    setWindowTitle(QStringLiteral("Transferências entre Contas"));
    dados = new db::Dataset(QStringLiteral("zqTransferencias"), &dmConn->zConnR, this);
    // The LEFT JOINs keep a transfer whose account row is gone, with a null origem or destino, so
    // no transfer disappears from the list.
    dados->sql() << QStringLiteral("SELECT t.*, o.nome AS origem, d.nome AS destino FROM transferencia t "
                                   "LEFT JOIN conta o ON o.cod_conta = t.conta_origem "
                                   "LEFT JOIN conta d ON d.cod_conta = t.conta_destino WHERE t.sit = 'A' ORDER BY t.data");
    // origem and destino come from the joins and belong to no table, so writes are aimed at
    // transferencia alone.
    dados->setUpdateTable(QStringLiteral("transferencia"));
    dados->setFieldDefs(FieldList("cod_transf data conta_origem conta_destino valor descriminacao sit origem destino")
                            .mask("data", "!99/99/9999;1;_")
                            .money("valor")
                            .size("descriminacao", 45));
    // Pending changes stay in the dataset until saved; formClose discards any left with
    // cancelUpdates.
    dados->setCachedUpdates(true);
    fonte = new db::DataSource(QStringLiteral("dsTransferencias"), dados, this);
    setEditedDataset(dados);
    // Both account combos take their lists from zqContas, so it must be open before they are
    // built.
    if (!dmQ->zqContas->active())
        dmQ->zqContas->open();

    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    edData = telas::dbEdit(fonte, "edData", "data", false);
    telas::captioned(grid, 0, 0, QStringLiteral("Data"), edData);
    edValor = telas::dbEdit(fonte, "edValor", "valor", false);
    telas::captioned(grid, 0, 1, QStringLiteral("Valor"), edValor);
    // Builds both account combos the same way on grid row 2: keyed by cod_conta, showing nome,
    // bound to the given field of fonte.
    auto conta = [&](const char *nome, const char *campo, const QString &rotulo, int coluna) {
        auto *c = new ui::DBLookupComboBox;
        c->setObjectName(QString::fromLatin1(nome));
        c->setAccessibleName(rotulo);
        c->setListSource(dmQ->dsZqContas);
        c->setKeyField(QStringLiteral("cod_conta"));
        c->setListField(QStringLiteral("nome"));
        c->setDataSource(fonte);
        c->setDataField(QString::fromLatin1(campo));
        c->setMinimumWidth(180);
        telas::captioned(grid, 2, coluna, rotulo, c);
        return c;
    };
    cbOrigem = conta("cbOrigem", "conta_origem", QStringLiteral("Da conta"), 0);
    cbDestino = conta("cbDestino", "conta_destino", QStringLiteral("Para a conta"), 1);
    edDescricao = telas::dbEdit(fonte, "edDescricao", "descriminacao", true);
    telas::captioned(grid, 4, 0, QStringLiteral("Descrição"), edDescricao, 2);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Transferências dos meses abertos"));
    DBGrid1->setDataSource(fonte);
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 85, Qt::AlignCenter},
                         {QStringLiteral("origem"), QStringLiteral("Da conta"), 120},
                         {QStringLiteral("destino"), QStringLiteral("Para a conta"), 150},
                         {QStringLiteral("valor"), QStringLiteral("Valor"), 105, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("descriminacao"), QStringLiteral("Descrição"), 250}});
    DBGrid1->setMinimumSize(740, 260);
    outer->addWidget(DBGrid1, 1);

    // The tooltips name the two shortcuts that previewKey hands to telas::atalhoDoMenu.
    telas::wireMenu(this, this);
    Inserir1->setToolTip(QStringLiteral("Ctrl+A"));
    Salvar1->setToolTip(QStringLiteral("Ctrl+S"));
    // The screen starts in browsing state: data open, profu::campos(this, true), grid enabled.
    dados->open();
    profu::campos(this, true);
    DBGrid1->setEnabled(true);
    telas::fixAndCentre(this);
}

Tfm_transferencias::~Tfm_transferencias()
{
    if (fm_transferencias == this)
        fm_transferencias = nullptr;
}

bool Tfm_transferencias::previewKey(QKeyEvent *event)
{
    return telas::atalhoDoMenu(event, Inserir1, Salvar1);
}

bool Tfm_transferencias::mesFechado(const QDate &data)
{
    // Asks about the closed month through the same zConnR connection the dataset reads from.
    return tesouraria::mesFechado(dmConn->zConnR, data);
}

void Tfm_transferencias::Inserir1Click()
{
    profu::campos(this, false);
    // The defaults below are written only after insQRY has made the new row.
    profu::insQRY(MainMenu1, dados);
    DBGrid1->setEnabled(false);
    dados->field(QStringLiteral("data")).setValue(QDate::currentDate());
    dados->field(QStringLiteral("conta_origem")).setValue(1); // the cash box, deposited in the bank
    dados->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    edValor->setFocus();
}

void Tfm_transferencias::Editar1Click()
{
    // The empty check comes first, so no date is read from an empty dataset; editing then goes on
    // to edtQRY.
    if (!dados->isEmpty() && mesFechado(dados->field(QStringLiteral("data")).asDate())) {
        ui::showMessage(profu::mensagemMesFechado());
        return;
    }
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, dados);
    DBGrid1->setEnabled(false);
    // If edtQRY did not leave the dataset editing, the screen goes back to browsing state instead
    // of staying with the grid locked.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

void Tfm_transferencias::Salvar1Click()
{
    // Does nothing unless the dataset is being edited.
    if (!editing())
        return;
    dados->flush();
    const QDate data = dados->field(QStringLiteral("data")).asDate();
    // A date that fails to parse, or one after today, is refused; a date of today passes.
    if (!data.isValid() || data > QDate::currentDate()) {
        ui::showMessage(QStringLiteral("Verifique a data digitada!\rLembre-se: O Sistema NÃO aceita Data "
                                       "Superior/Posterior ao Dia de Hoje!"));
        edData->setFocus();
        return;
    }
    // Both a null value and a value of 0 or less are refused; 0.01 passes.
    if (dados->field(QStringLiteral("valor")).isNull() || dados->field(QStringLiteral("valor")).asFloat() <= 0) {
        ui::showMessage(QStringLiteral("Preencha um Valor maior que zero!"));
        edValor->setFocus();
        return;
    }
    const db::Field origem = dados->field(QStringLiteral("conta_origem"));
    const db::Field destino = dados->field(QStringLiteral("conta_destino"));
    // A transfer needs two set and different accounts; 1 to 1 is refused. Focus goes to destino
    // because insert already sets origem to 1.
    if (origem.isNull() || destino.isNull() || origem.asInteger() == destino.asInteger()) {
        ui::showMessage(QStringLiteral("Escolha duas contas diferentes: a de onde sai e a para onde vai o dinheiro."));
        cbDestino->setFocus();
        return;
    }
    // The closed-month check runs last, so its message appears only when the fields themselves are
    // valid.
    if (mesFechado(data)) {
        ui::showMessage(profu::mensagemMesFechado());
        edData->setFocus();
        return;
    }
    // sit is forced back to 'A' on every save, edits included, so the row stays in this screen's
    // query.
    dados->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    profu::salvaQRY(MainMenu1, dados, this, QStringLiteral("Gravação no Banco Falhou!\r"));
    // After a save that ended editing, the screen returns to browsing; if the dataset is still
    // editing, the fields stay as they are to be corrected.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
        dados->refresh(); // the accounts' names beside the new row
    }
}

void Tfm_transferencias::Excluir1Click()
{
    // On an empty list there is nothing to delete and no date to check.
    if (dados->isEmpty())
        return;
    if (mesFechado(dados->field(QStringLiteral("data")).asDate())) {
        ui::showMessage(profu::mensagemMesFechado());
        return;
    }
    profu::delQRY(dados);
}

void Tfm_transferencias::Cancelar1Click()
{
    profu::campos(this, true);
    profu::cancelQRY(MainMenu1, dados);
    DBGrid1->setEnabled(true);
}

void Tfm_transferencias::formClose()
{
    // Pending cached changes are discarded before the dataset closes.
    dados->cancelUpdates();
    dados->close();
}

/*
 * Runs the "Ofertas" entry screen over the dmQ->zqOfertas dataset, with a form and a grid bound to
 * dsZqOfertas and menu actions for insert, edit, save, delete and cancel. Edit and delete first
 * refuse a row that profu reports as being in a closed month. Save checks the typed date, then
 * makes one tesouraria call that both checks for a closed month and returns the key to propose. It
 * then checks the amount and writes the description, the status "A" and the treasury defaults
 * before profu saves. While a row is being inserted or edited, the grid is disabled so the cursor
 * cannot leave that row.
 */
#include "finance/ofertas.h"
#include "treasury/tesouraria.h"

#include "app/profu/profu.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

// The single screen instance the rest of the program reaches; the destructor clears it only while
// it still points at that instance.
Tfm_ofer *fm_ofer = nullptr;

namespace {
// Shown when an offering's month is closed: on edit, delete and save.
const QString mesFechado = profu::mensagemMesFechado();
// Put in front of the chosen kind in the description; its length also caps the text the kind combo
// accepts.
const QString prefixo = QStringLiteral("OFERTA/ENTRADA: ");
} // namespace

Tfm_ofer::Tfm_ofer(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_ofer"));
    setWindowTitle(QStringLiteral("Ofertas"));
    db::Dataset *q = dmQ->zqOfertas;
    setEditedDataset(q);
    auto *outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral(" Ofertas "));
    auto *grid = new QGridLayout(GroupBox1);
    outer->addWidget(GroupBox1);

    DBEdit2 = telas::dbEdit(dmQ->dsZqOfertas, "DBEdit2", "receita", false);
    Label2 = telas::captioned(grid, 0, 0, QStringLiteral("Valor"), DBEdit2);
    DBComboBox1 = new ui::DBComboBox;
    DBComboBox1->setObjectName(QStringLiteral("DBComboBox1"));
    DBComboBox1->setStyle(ui::DBComboBox::Style::DropDown);
    DBComboBox1->setItems({QStringLiteral("DE CULTO/EBD"), QStringLiteral("P/ MISSÕES"),
                           QStringLiteral("RECEBIDA DE OUTRA IGREJA"), QStringLiteral("DO RENDIMENTO CONTA POUPANÇA"),
                           QStringLiteral("DE OUTROS TIPOS")});
    DBComboBox1->setCharCase(ui::CharCase::Upper);
    // "OFERTA/ENTRADA: " and the kind must fit the description's 45 characters.
    DBComboBox1->setLengthLimit(45 - int(prefixo.size()));
    DBComboBox1->setDataSource(dmQ->dsZqOfertas);
    DBComboBox1->setDataField(QStringLiteral("culto"));
    DBComboBox1->setMinimumWidth(280);
    Label3 = telas::captioned(grid, 0, 1, QStringLiteral("Oferta"), DBComboBox1);
    DBEdit1 = telas::dbEdit(dmQ->dsZqOfertas, "DBEdit1", "data", false);
    // Ten characters hold a dd/MM/yyyy date, the form Inserir1Click types in.
    DBEdit1->setLengthLimit(10);
    Label1 = telas::captioned(grid, 0, 2, QStringLiteral("Data"), DBEdit1);
    // Method, account and fund inputs start at grid row 2 and are bound to the same data source as
    // the other fields.
    tesouro = tesouraria::camposLancamento(grid, 2, 0, dmQ->dsZqOfertas, QStringLiteral("Fundo"));

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Ofertas dos meses abertos"));
    DBGrid1->setDataSource(dmQ->dsZqOfertas);
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 100},
                         {QStringLiteral("culto"), QStringLiteral("Oferta"), 280},
                         {QStringLiteral("receita"), QStringLiteral("Valor"), 120, Qt::AlignRight | Qt::AlignVCenter}});
    DBGrid1->setMinimumSize(560, 300);
    outer->addWidget(DBGrid1);

    telas::wireMenu(this, this);
    Inserir1->setToolTip(QStringLiteral("Ctrl+A"));
    Salvar1->setToolTip(QStringLiteral("Ctrl+S"));
    // This call with true means browsing; the same call with false comes before every insert or
    // edit, and true comes back once editing ends.
    profu::campos(this, true);
    DBGrid1->setEnabled(true); // browsing: the list can be walked
    telas::fixAndCentre(this);
}

Tfm_ofer::~Tfm_ofer()
{
    // Compared first, so destroying an older screen never clears a newer one assigned to fm_ofer.
    if (fm_ofer == this)
        fm_ofer = nullptr;
}

bool Tfm_ofer::previewKey(QKeyEvent *event)
{
    // The insert and save actions are the ones whose shortcuts the tool tips name.
    return telas::atalhoDoMenu(event, Inserir1, Salvar1);
}

bool Tfm_ofer::eventFilter(QObject *watched, QEvent *event)
{
    // The date check runs when the date field loses focus, wrapped in ui::guarded; the event still
    // goes on to the base filter afterwards.
    if (watched == DBEdit1 && event->type() == QEvent::FocusOut)
        ui::guarded([this] { DBEdit1Exit(); });
    return ui::DataScreen::eventFilter(watched, event);
}

bool Tfm_ofer::mesFechadoDaOferta()
{
    // Returns true only after telling the user, so callers just stop.
    if (!profu::lancamentoEmMesFechado(dmQ->zqOfertas))
        return false;
    ui::showMessage(mesFechado);
    return true;
}

void Tfm_ofer::Inserir1Click()
{
    // Order: fields opened, focus to the amount, row inserted, treasury defaults filled, grid
    // locked on the new row, then today's date typed as text.
    profu::campos(this, false);
    DBEdit2->setFocus();
    profu::insQRY(MainMenu1, dmQ->zqOfertas);
    tesouraria::preenchePadroes(dmQ->zqOfertas);
    DBGrid1->setEnabled(false);
    // Written into the edit as text, so DTOk and the save see it as if the user had typed it.
    DBEdit1->setText(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

void Tfm_ofer::Editar1Click()
{
    // The list may be older than another workstation's closing of its month.
    if (mesFechadoDaOferta())
        return;
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, dmQ->zqOfertas);
    DBGrid1->setEnabled(false);
    // If edtQRY did not leave the dataset in edit state, browsing state is restored.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

void Tfm_ofer::Salvar1Click()
{
    db::Dataset *q = dmQ->zqOfertas;
    // Nothing happens unless a row is being inserted or edited.
    if (!editing())
        return;
    // The grid is locked before the checks, so any refusal below leaves the user on the row being
    // edited.
    DBGrid1->setEnabled(false);
    const QString dateRefused = QStringLiteral("Verifique a data digitada!\rLembre-se: O Sistema NÃO aceita Data "
                                               "Superior/Posterior ao Dia de Hoje!");
    // Two date checks: DTOk on the typed text, then, after flush, the stored field must be a valid
    // date no later than today, so tomorrow's date is refused either way.
    if (!profu::DTOk(DBEdit1)) {
        ui::showMessage(dateRefused);
        return;
    }
    q->flush();
    const QDate date = q->field(QStringLiteral("data")).asDate();
    if (!date.isValid() || date > QDate::currentDate()) {
        ui::showMessage(dateRefused);
        return;
    }
    // One statement: the closed month, and the key a new offering proposes.
    const tesouraria::AntesDeGravar antes = tesouraria::antesDeGravar(*q->connection(), QStringLiteral("ofertas"), date);
    if (antes.mesFechado) {
        ui::showMessage(mesFechado);
        // The refused date is cleared and focus goes back to it, so another date must be typed.
        q->field(QStringLiteral("data")).clear();
        DBEdit1->setFocus();
        return;
    }
    const db::Field amount = q->field(QStringLiteral("receita"));
    // A null, zero or negative amount is refused, and so is one above tesouraria::maiorValor.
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
    // The description is rebuilt on every save, e.g. "OFERTA/ENTRADA: P/ MISSÕES".
    q->field(QStringLiteral("descriminacao")).setValue(prefixo + DBComboBox1->currentText());
    q->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    tesouraria::preenchePadroes(q);
    // This is the key that antesDeGravar returned together with the closed-month answer.
    q->proposeKey(antes.proximaChave);
    profu::salvaQRY(MainMenu1, q, this);
    // If the save left edit state, browsing resumes; otherwise the row stays open.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

void Tfm_ofer::Excluir1Click()
{
    if (mesFechadoDaOferta())
        return;
    // Reached only when the current row's month is not closed.
    profu::delQRY(dmQ->zqOfertas);
}

void Tfm_ofer::Cancelar1Click()
{
    // Cancel always returns the screen to browsing, whatever the dataset's state.
    profu::campos(this, true);
    profu::cancelQRY(MainMenu1, dmQ->zqOfertas);
    DBGrid1->setEnabled(true);
}

void Tfm_ofer::Fechar1Click()
{
    close();
}

void Tfm_ofer::DBEdit1Exit()
{
    // Only a date being typed is checked: a browsed row's date is the stored one.
    if (editing() && !profu::DTOk(DBEdit1))
        ui::showMessage(QStringLiteral("Verifique a Data!"));
}

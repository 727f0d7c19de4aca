/*
 * Single-record form for the companies table tb_empresa: captioned edits bound to ds_empresa, a
 * navigator for moving between rows, and F2 to open the company search. The table opens when the
 * screen is shown and closes when it is closed. Insert, edit, save and cancel go through profu,
 * with profu::campos called around them so the fields follow the edit state. After edit or save,
 * editing() tells whether the table really entered or left editing. A company chosen in the search
 * is located in tb_empresa by its code.
 */
#include "members/empresas.h"

#include "app/profu/profu.h"
#include "data/dm_matriz.h"
#include "members/buscaEmpresa.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>

Tfm_empresas *fm_empresas = nullptr;

Tfm_empresas::Tfm_empresas(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_empresas"));
    setWindowTitle(QStringLiteral("Cadastro de Empresas"));
    setEditedDataset(dm1->tb_empresa);
    auto *grid = new QGridLayout(this);
    db::DataSource *ds = dm1->ds_empresa;
    // Every edit comes from telas::dbEdit, and a length limit is applied only when one above zero
    // is given; the others keep the helper's setting.
    auto edit = [ds](const char *name, const char *field, bool upper, int limit = 0) {
        ui::DBEdit *e = telas::dbEdit(ds, name, field, upper);
        if (limit > 0)
            e->setLengthLimit(limit);
        return e;
    };
    DBEdit1 = edit("DBEdit1", "nome_empresa", true);
    telas::captioned(grid, 0, 0, QStringLiteral("Empresa/Autônomo"), DBEdit1, 3);
    DBEdit2 = edit("DBEdit2", "cnpj", false, 18);
    telas::captioned(grid, 2, 0, QStringLiteral("CNPJ"), DBEdit2);
    DBEdit3 = edit("DBEdit3", "insc_estadual", false, 12);
    telas::captioned(grid, 2, 1, QStringLiteral("Incrição Estadual"), DBEdit3);
    DBEdit13 = edit("DBEdit13", "insc_municipal", false);
    telas::captioned(grid, 2, 2, QStringLiteral("Inscrição Municipal"), DBEdit13);
    DBEdit14 = edit("DBEdit14", "cpf", true, 14);
    telas::captioned(grid, 4, 0, QStringLiteral("CPF"), DBEdit14);
    DBEdit4 = edit("DBEdit4", "endereco", true);
    telas::captioned(grid, 6, 0, QStringLiteral("Endereço"), DBEdit4, 2);
    DBEdit8 = edit("DBEdit8", "num_endereco", false, 9);
    telas::captioned(grid, 6, 2, QStringLiteral("Nº."), DBEdit8);
    DBEdit5 = edit("DBEdit5", "bairro", true);
    telas::captioned(grid, 8, 0, QStringLiteral("Bairro"), DBEdit5);
    DBEdit7 = edit("DBEdit7", "cidade", true);
    telas::captioned(grid, 8, 1, QStringLiteral("Cidade"), DBEdit7);
    DBEdit6 = edit("DBEdit6", "uf", true);
    telas::captioned(grid, 8, 2, QStringLiteral("UF"), DBEdit6);
    DBEdit12 = edit("DBEdit12", "cep", false);
    telas::captioned(grid, 10, 0, QStringLiteral("CEP"), DBEdit12);
    DBEdit9 = edit("DBEdit9", "tel1", false, 13);
    telas::captioned(grid, 10, 1, QStringLiteral("Tel. Fixo"), DBEdit9);
    DBEdit10 = edit("DBEdit10", "tel2", false);
    telas::captioned(grid, 10, 2, QStringLiteral("Tel#2"), DBEdit10);
    DBEdit11 = edit("DBEdit11", "tel3", false);
    telas::captioned(grid, 12, 0, QStringLiteral("Tel#3"), DBEdit11);
    auto *hint = new QLabel(QStringLiteral("F2 - Buscar Empresa"));
    hint->setStyleSheet(QStringLiteral("color: navy;"));
    grid->addWidget(hint, 12, 1);
    DBNavigator1 = new ui::DBNavigator;
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(ds);
    // Only the moving buttons are shown, so rows are inserted, changed and deleted only through
    // the menu.
    DBNavigator1->setVisibleButtons(
        {ui::DBNavigator::First, ui::DBNavigator::Prior, ui::DBNavigator::Next, ui::DBNavigator::Last});
    grid->addWidget(DBNavigator1, 13, 0, 1, 3, Qt::AlignHCenter);

    telas::wireMenu(this, this);

    // The chosen company is found by its cod_emp value; the name passed along is not used.
    Tfm_buscaEmpresa::aoEscolher(this, 2, [](const QString &, const QVariant &code) {
        dm1->tb_empresa->locate(QStringLiteral("cod_emp"), code);
    });
    telas::fixAndCentre(this);
}

Tfm_empresas::~Tfm_empresas()
{
    if (fm_empresas == this)
        fm_empresas = nullptr;
}

void Tfm_empresas::FormShow()
{
    dm1->tb_empresa->open();
}

bool Tfm_empresas::previewKey(QKeyEvent *event)
{
    // Only a bare F2 is taken. It is consumed even while editing, when FormKeyDown then does
    // nothing.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    FormKeyDown(event->key());
    return true;
}

void Tfm_empresas::FormKeyDown(int key)
{
    // The search stays closed during an insert or edit, so the cursor cannot jump away from the
    // pending row.
    if (key == Qt::Key_F2 && !editing())
        ui::openModal(fm_buscaEmpresa, this);
}

void Tfm_empresas::Inserir1Click()
{
    profu::campos(this, false);
    DBEdit1->setFocus();
    profu::ins(MainMenu1, dm1->tb_empresa);
}

void Tfm_empresas::Editar1Click()
{
    profu::campos(this, false);
    profu::edt(MainMenu1, dm1->tb_empresa);
    if (!editing())
        profu::campos(this, true); // an empty table: nothing to edit
}

void Tfm_empresas::Salvar1Click()
{
    profu::salva(MainMenu1, dm1->tb_empresa, this);
    // A refused save leaves the dataset editing and the fields open for correction.
    if (!editing())
        profu::campos(this, true);
}

void Tfm_empresas::Excluir1Click()
{
    profu::del(dm1->tb_empresa);
}

void Tfm_empresas::Cancelar1Click()
{
    profu::cancel(MainMenu1, dm1->tb_empresa);
    profu::campos(this, true);
}

void Tfm_empresas::FormClose()
{
    // The table is closed with the screen; FormShow reopens it.
    dm1->tb_empresa->close();
}


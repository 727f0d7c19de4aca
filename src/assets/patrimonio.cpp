/*
 * Runs the property-item screen over dmQ->zqPatrimonio. The constructor binds every edit, combo
 * box and photo widget to one data source by field name, and wires the record menu's actions to
 * the Click handlers. Those handlers pass each insert, edit, save, delete or cancel to profu
 * helpers, calling profu::campos before and after to match whether the screen is editing. F2 opens
 * the search modal only when nothing is being edited. A left click on a photo goes through
 * eventFilter to guardaFoto, which writes that one photo column of the saved row straight to the
 * database.
 */
#include "assets/patrimonio.h"

#include "app/profu/profu.h"
#include "assets/buscaPatrimonio.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>

// Global pointer to the open screen; the destructor clears it only while it still points to this
// instance.
Tfm_patrimonio *fm_patrimonio = nullptr;

Tfm_patrimonio::Tfm_patrimonio(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_patrimonio"));
    setWindowTitle(QStringLiteral("Cadastro Patrimonial"));
    // Every widget below shares this data source, so all of them show and edit the same current
    // row of zqPatrimonio.
    db::DataSource *ds = dmQ->dsZqPatrimonio;
    setEditedDataset(dmQ->zqPatrimonio);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    auto *dados = new QGroupBox;
    auto *grid = new QGridLayout(dados);
    top->addWidget(dados, 1);

    DBText1 = new ui::DBText;
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setDataSource(ds);
    DBText1->setDataField(QStringLiteral("cod_patri"));
    DBText1->setMinimumWidth(60);
    DBText1->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    telas::captioned(grid, 0, 0, QStringLiteral("Cód."), DBText1);
    DBEdit2 = telas::dbEdit(ds, "DBEdit2", "descriminacao", true);
    telas::captioned(grid, 0, 1, QStringLiteral("Discriminação"), DBEdit2, 3);
    DBEdit3 = telas::dbEdit(ds, "DBEdit3", "dataCompra", false);
    DBEdit3->setLengthLimit(10);
    telas::captioned(grid, 2, 0, QStringLiteral("Data da Compra"), DBEdit3);
    DBEdit6 = telas::dbEdit(ds, "DBEdit6", "qtd", false);
    DBEdit6->setLengthLimit(6);
    telas::captioned(grid, 2, 1, QStringLiteral("Qtd."), DBEdit6);
    DBEdit7 = telas::dbEdit(ds, "DBEdit7", "valorUnit", false);
    telas::captioned(grid, 2, 2, QStringLiteral("Valor Unitário"), DBEdit7);
    DBEdit8 = telas::dbEdit(ds, "DBEdit8", "valorTotal", false);
    telas::captioned(grid, 2, 3, QStringLiteral("Valor Total"), DBEdit8);
    DBEdit9 = telas::dbEdit(ds, "DBEdit9", "valorAtual", false);
    telas::captioned(grid, 4, 0, QStringLiteral("Valor Atualizado"), DBEdit9);
    DBEdit10 = telas::dbEdit(ds, "DBEdit10", "registro", true);
    telas::captioned(grid, 4, 1, QStringLiteral("Etiqueta Patrimonial"), DBEdit10);
    // Builds an uppercase combo box of at most 45 characters, bound to one field; the DropDown
    // style accepts typed text, so the item list only offers suggestions.
    auto lista = [&](const char *name, const char *field, const QStringList &items) {
        auto *c = new ui::DBComboBox;
        c->setObjectName(QLatin1String(name));
        c->setStyle(ui::DBComboBox::Style::DropDown); // other text may be typed
        c->setItems(items);
        c->setCharCase(ui::CharCase::Upper);
        c->setLengthLimit(45);
        c->setDataSource(ds);
        c->setDataField(QLatin1String(field));
        return c;
    };
    DBComboBox1 = lista("DBComboBox1", "estado_material",
                        {QStringLiteral("NECESSITA REFORMA"), QStringLiteral("NOVO"), QStringLiteral("SEM CONDIÇÕES DE USO"),
                         QStringLiteral("UTILIZÁVEL")});
    telas::captioned(grid, 4, 2, QStringLiteral("Estado do Material"), DBComboBox1, 2);
    DBEdit12 = telas::dbEdit(ds, "DBEdit12", "localizacao", true);
    telas::captioned(grid, 6, 0, QStringLiteral("Localização"), DBEdit12, 2);
    DBEdit14 = telas::dbEdit(ds, "DBEdit14", "num_serie", true);
    telas::captioned(grid, 6, 2, QStringLiteral("Número de Série"), DBEdit14);
    DBComboBox2 = lista("DBComboBox2", "tipoMaterial", {QStringLiteral("DE CONSUMO"), QStringLiteral("PERMANENTE")});
    telas::captioned(grid, 6, 3, QStringLiteral("Tipo de Material"), DBComboBox2);
    auto *dica = new QLabel(QStringLiteral("F2 -  Buscar Patarimônio"));
    dica->setStyleSheet(QStringLiteral("color: navy;"));
    grid->addWidget(dica, 8, 0, 1, 4);

    // The three photos: a click stores one (the item must be saved first).
    auto *fotos = new QGroupBox(QStringLiteral("Fotos"));
    auto *f = new QHBoxLayout(fotos);
    // Builds one fixed 200x160 image widget bound to a photo column; n (1 to 3) goes into its
    // accessible name and tooltip.
    auto foto = [&](const char *name, const char *field, int n) {
        auto *img = new ui::DBImage;
        img->setObjectName(QLatin1String(name));
        img->setAccessibleName(QStringLiteral("Foto %1").arg(n));
        img->setToolTip(QStringLiteral("Clique para guardar a %1ª foto").arg(n));
        img->setFixedSize(200, 160);
        img->setStyleSheet(QStringLiteral("background: white; border: 1px solid #999;"));
        img->setStretch(true);
        img->setDataSource(ds);
        img->setDataField(QLatin1String(field));
        // Photos are stored only by a click: no paste into the row.
        img->setStandardMenuItems(false);
        // Replaces the standard menu items with a single full-size view entry, which is enabled
        // only while the widget holds a picture.
        img->setMenuHook([img](QMenu *menu) {
            QAction *ver = menu->addAction(QStringLiteral("Ver em tamanho real"));
            ver->setEnabled(img->hasPicture());
            QObject::connect(ver, &QAction::triggered, img, [img] { img->showFullSize(); });
        });
        f->addWidget(img);
        return img;
    };
    ft1 = foto("ft1", "foto1", 1);
    ft2 = foto("ft2", "foto2", 2);
    ft3 = foto("ft3", "foto3", 3);
    outer->addWidget(fotos);

    // Keeps the menu bar and its actions, so the handlers can pass MainMenu1 to the profu helpers.
    const telas::RecordMenu m = telas::recordMenu(this);
    MainMenu1 = m.bar;
    Inserir1 = m.inserir;
    Editar1 = m.editar;
    Salvar1 = m.salvar;
    Excluir1 = m.excluir;
    Cancelar1 = m.cancelar;
    Fechar1 = m.fechar;
    Imprimir1 = telas::itemAposSeparador(MainMenu1, QStringLiteral("Imprimir1"), QStringLiteral("Imprimir"));
    telas::onClick(Inserir1, [this] { Inserir1Click(); });
    telas::onClick(Editar1, [this] { Editar1Click(); });
    telas::onClick(Salvar1, [this] { Salvar1Click(); });
    telas::onClick(Excluir1, [this] { Excluir1Click(); });
    telas::onClick(Cancelar1, [this] { Cancelar1Click(); });
    telas::onClick(Fechar1, [this] { close(); });
    telas::onClick(Imprimir1, [this] { Imprimir1Click(); });
    // The screen starts with campos(true); the insert and edit handlers call it with false, and
    // save and cancel call it with true again.
    profu::campos(this, true);
    telas::fixAndCentre(this);
}

Tfm_patrimonio::~Tfm_patrimonio()
{
    // Another instance may have been stored in the global since then, so it is cleared only when
    // it is this one.
    if (fm_patrimonio == this)
        fm_patrimonio = nullptr;
}

bool Tfm_patrimonio::previewKey(QKeyEvent *event)
{
    // Only an unmodified F2 is consumed: Shift+F2 returns false and goes on to normal handling.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    FormKeyDown(event->key());
    return true;
}

bool Tfm_patrimonio::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Maps the clicked widget to its photo number; any other watched object gives 0 and falls
        // through to the base filter. Only a left-button release counts, so a right click still
        // reaches the context menu.
        const int n = watched == ft1 ? 1 : watched == ft2 ? 2 : watched == ft3 ? 3 : 0;
        if (n > 0) {
            // Returning true filters out the release, so the image widget never receives it.
            ui::guarded([this, n] { guardaFoto(n); });
            return true;
        }
    }
    return ui::DataScreen::eventFilter(watched, event);
}

void Tfm_patrimonio::FormKeyDown(int key)
{
    if (key != Qt::Key_F2)
        return;
    if (editing())
        return; // the search would drop the item being typed
    ui::openModal(fmBuscaPatrimonio, this);
}

void Tfm_patrimonio::Inserir1Click()
{
    // Calls campos(false) before insQRY starts the new row, then puts the focus on the
    // description.
    profu::campos(this, false);
    profu::insQRY(MainMenu1, dmQ->zqPatrimonio);
    DBEdit2->setFocus();
}

void Tfm_patrimonio::Editar1Click()
{
    db::Dataset *q = dmQ->zqPatrimonio;
    // A closed dataset or one with no row gets a message instead of being put into edit mode.
    if (!q->active() || q->isEmpty()) {
        ui::showMessage(QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"));
        return;
    }
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, q);
    // If edtQRY did not leave the screen editing, campos(true) restores the fields to the browsing
    // state.
    if (!editing())
        profu::campos(this, true);
}

void Tfm_patrimonio::Salvar1Click()
{
    profu::salvaQRY(MainMenu1, dmQ->zqPatrimonio, this);
    // When the save fails and editing goes on, the fields stay as they were; campos(true) runs
    // only once editing has ended.
    if (!editing())
        profu::campos(this, true);
}

void Tfm_patrimonio::Excluir1Click()
{
    profu::delQRY(dmQ->zqPatrimonio);
}

void Tfm_patrimonio::Cancelar1Click()
{
    profu::cancelQRY(MainMenu1, dmQ->zqPatrimonio);
    // Cancel always ends the edit, so campos(true) runs unconditionally.
    profu::campos(this, true);
}

void Tfm_patrimonio::Imprimir1Click()
{
    report::Report *report = dt2->Report1;
    // The report path goes through caminhoRelatorio; the PDF name is "patrimonio_" followed by
    // today's date as yyyy-MM-dd.
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relaPatrimonio.fr3")));
    report->setPdfName(QStringLiteral("patrimonio_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    report->prepare();
    report->showPreview();
}

void Tfm_patrimonio::guardaFoto(int n)
{
    db::Dataset *q = dmQ->zqPatrimonio;
    // The edit and post below would commit whatever is being typed, so photos are refused until
    // the row is saved.
    if (editing()) {
        ui::showMessage(QStringLiteral("Salve os Dados Antes de Inserir as Fotos!"));
        return;
    }
    // A row whose key is empty cannot be written back on its own, so it is refused like an empty
    // dataset.
    if (!q->active() || q->isEmpty() || q->currentKeyEmpty()) {
        ui::showMessage(QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"));
        return;
    }
    const QString file = ui::chooseFile(this, QStringLiteral("Foto do Patrimônio"),
                                        QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ui::errorBox(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(file, in.errorString()));
        return;
    }
    const QByteArray bytes = in.readAll();
    // Stops without storing anything when profu::limiteImagem rejects the bytes.
    if (!profu::limiteImagem(bytes))
        return;
    // Decoding only checks that Qt can read the bytes as an image, so a renamed non-image is
    // refused before the database is touched; the bytes stored are the file's own, not a
    // re-encoded image.
    if (QImage::fromData(bytes).isNull()) {
        ui::showMessage(QStringLiteral("O arquivo escolhido não é uma imagem."));
        return;
    }
    // Only this photo's column is written: the row's other values, the other photos included, stay.
    const QString campo = QStringLiteral("foto%1").arg(n);
    // The order is edit, set the column, post, applyUpdates to send the change, then refresh to
    // reload the row. On a DbError, cancel and cancelUpdates drop the local change, so the screen
    // does not keep a photo the server never got.
    try {
        q->edit();
        q->field(campo).setValue(bytes);
        q->post();
        q->applyUpdates();
        q->refresh();
    } catch (const db::DbError &e) {
        q->cancel();
        q->cancelUpdates();
        ui::errorBox(QStringLiteral("Erro ao Salvar a Foto no Banco!\r") + e.message()
                     + QStringLiteral(" (erro de banco de dados %1)").arg(e.code()));
        return;
    }
    ui::showMessage(QStringLiteral("%1ª Foto Salva!").arg(n));
}

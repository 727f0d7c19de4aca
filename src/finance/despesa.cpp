/*
 * Runs the expense screen, whose form, grid and receipt image are all bound to dmQ->zqDespesas.
 * Inserir and Editar lock the grid and switch the fields out of browse mode. Salvar then runs a
 * chain of checks on date, company, amount, description, closed month and fund balance before it
 * proposes a key and saves. The grid and browse mode come back only once the dataset has left
 * editing. Receipt images reach the current row through guardaNF, whether pasted or loaded from a
 * PNG file, and each is capped at limiteNF bytes.
 */
#include "finance/despesa.h"

#include "app/profu/profu.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "treasury/tesouraria.h"
#include "members/buscaEmpresa.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "ui/modal.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <algorithm>
#include <limits>

Tfm_desp *fm_desp = nullptr;

namespace {

// Read once, when the program loads, so every closed-month refusal on this screen that uses it
// shows the same text.
const QString mesFechadoMsg = profu::mensagemMesFechado();

// The list arrives by value, so sorting it here leaves the caller's list alone. Locale-aware
// comparison places accented names such as "ÁUDIO E VÍDEO" among the A's instead of after "Z",
// where a plain code-point order would put them.
ui::DBComboBox *lista(const char *name, const char *field, QStringList items)
{
    auto *c = new ui::DBComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setStyle(ui::DBComboBox::Style::DropDownList);
    std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    c->setItems(items);
    c->setDataSource(dmQ->dsZqDespesas);
    c->setDataField(QString::fromLatin1(field));
    return c;
}

} // namespace

Tfm_desp::Tfm_desp(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_desp"));
    setWindowTitle(QStringLiteral("Cadastro de Despesas"));
    db::DataSource *ds = dmQ->dsZqDespesas;
    setEditedDataset(dmQ->zqDespesas);
    auto *grid = new QGridLayout(this);
    Label7 = new QLabel(QStringLiteral("Cadastro de Despesas"));
    Label7->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #1f3864;"));
    grid->addWidget(Label7, 0, 0, 1, 3);

    DBEdit5 = telas::dbEdit(ds, "DBEdit5", "empresa", true);
    // The company is never typed: the field is disabled and gets its text only from the company
    // search callback set at the end of the constructor.
    DBEdit5->setEnabled(false);
    DBEdit5->setStyleSheet(QStringLiteral("QLineEdit { background: #d8d8d8; color: black; }"));
    Label5 = telas::captioned(grid, 1, 0, QStringLiteral("Empresa"), DBEdit5, 2);
    DBEdit2 = telas::dbEdit(ds, "DBEdit2", "descriminacao", true);
    Label2 = telas::captioned(grid, 3, 0, QStringLiteral("Descriminação da Despesa"), DBEdit2, 2);
    DBEdit3 = telas::dbEdit(ds, "DBEdit3", "data", false);
    Label3 = telas::captioned(grid, 5, 0, QStringLiteral("Dt. Despesa"), DBEdit3);
    DBEdit7 = telas::dbEdit(ds, "DBEdit7", "despesa", false);
    Label11 = telas::captioned(grid, 5, 1, QStringLiteral("Valor da NF/Comp."), DBEdit7);
    // The church's own categories (the purposes an expense is for), the active ones.
    QStringList categorias;
    // The categories are read once, when the screen is built, so a category activated afterwards
    // shows only in a screen built after that.
    for (const db::Row &r : dmConn->zConnR.query(QStringLiteral("SELECT nome FROM categoria WHERE ativa = 1")).rows)
        categorias << r[0].toString();
    DBComboBox1 = lista("DBComboBox1", "finalidade", categorias);
    Label8 = telas::captioned(grid, 7, 0, QStringLiteral("Finalidade"), DBComboBox1);
    // These department names are fixed here, and lista sorts them like the categories.
    DBComboBox2 = lista("DBComboBox2", "departamento",
                        {"ADMINISTRAÇÃO", "ADOLESCENTES", "ÁUDIO E VÍDEO", "CASAIS", "EBD", "HOMENS", "INFANTIL",
                         "INTEGRAÇÃO", "JOVENS", "LOUVOR", "MISSÕES", "MULHERES", "PATRIMÔNIO"});
    Label9 = telas::captioned(grid, 7, 1, QStringLiteral("Departamento"), DBComboBox2);
    tesouro = tesouraria::camposLancamento(grid, 11, 0, ds, QStringLiteral("Pago pelo fundo"));
    DBText1 = new ui::DBText;
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setDataSource(ds);
    DBText1->setDataField(QStringLiteral("dataLancamento"));
    DBText1->setAlignment(Qt::AlignCenter);
    DBText1->setMinimumWidth(100);
    Label1 = telas::captioned(grid, 9, 0, QStringLiteral("Dt. Lançamento"), DBText1);

    DBImage1 = new ui::DBImage;
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setAccessibleName(QStringLiteral("Nota fiscal ou comprovante"));
    DBImage1->setToolTip(QStringLiteral("Duplo clique: carregar a NF de um arquivo PNG; botão direito: colar ou ver a NF"));
    DBImage1->setFixedSize(220, 260);
    DBImage1->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray;"));
    DBImage1->setDataSource(ds);
    DBImage1->setDataField(QStringLiteral("nfScan"));
    // With the standard items off, the context menu holds only the two actions the hook adds each
    // time it opens, and "Ver NF" is enabled only while an image is loaded.
    DBImage1->setStandardMenuItems(false);
    ColarNF1 = new QAction(QStringLiteral("Colar NF"), this);
    ColarNF1->setObjectName(QStringLiteral("ColarNF1"));
    VerNF1 = new QAction(QStringLiteral("Ver NF"), this);
    VerNF1->setObjectName(QStringLiteral("VerNF1"));
    DBImage1->setMenuHook([this](QMenu *menu) {
        menu->setObjectName(QStringLiteral("pmColar"));
        menu->addAction(ColarNF1);
        VerNF1->setEnabled(DBImage1->hasPicture());
        menu->addAction(VerNF1);
    });
    connect(ColarNF1, &QAction::triggered, this, [this] { ui::guarded([this] { ColarNF1Click(); }); });
    connect(VerNF1, &QAction::triggered, this, [this] { ui::guarded([this] { DBImage1->showFullSize(); }); });
    connect(DBImage1, &ui::DBImage::doubleClicked, this, [this] { ui::guarded([this] { DBImage1DblClick(); }); });
    grid->addWidget(DBImage1, 1, 2, 9, 1, Qt::AlignTop);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Despesas dos meses abertos"));
    DBGrid1->setDataSource(ds);
    DBGrid1->setColumns({{QStringLiteral("data"), QStringLiteral("Data"), 90},
                         {QStringLiteral("empresa"), QStringLiteral("Empresa"), 200},
                         {QStringLiteral("descriminacao"), QStringLiteral("Descriminação"), 220},
                         {QStringLiteral("despesa"), QStringLiteral("Valor"), 110, Qt::AlignRight | Qt::AlignVCenter}});
    DBGrid1->setMinimumSize(700, 220);
    grid->addWidget(DBGrid1, 13, 0, 1, 3);

    telas::wireMenu(this, this);
    // The tooltips name the shortcuts that previewKey hands to telas::atalhoDoMenu together with
    // these two actions.
    Inserir1->setToolTip(QStringLiteral("Ctrl+A"));
    Salvar1->setToolTip(QStringLiteral("Ctrl+S"));

    // The chosen company's name goes straight into the disabled company field, and focus moves on
    // to the department.
    Tfm_buscaEmpresa::aoEscolher(this, 1, [this](const QString &name, const QVariant &) {
        DBEdit5->setText(name);
        DBComboBox2->setFocus();
    });
    // The screen starts in browse mode; campos(this, false) is called only while a row is inserted
    // or edited.
    profu::campos(this, true);
    DBGrid1->setEnabled(true);
    telas::fixAndCentre(this);
}

Tfm_desp::~Tfm_desp()
{
    // The global is cleared only while it still points at this screen, so another instance stored
    // there is left alone.
    if (fm_desp == this)
        fm_desp = nullptr;
}

bool Tfm_desp::previewKey(QKeyEvent *event)
{
    return telas::atalhoDoMenu(event, Inserir1, Salvar1);
}

bool Tfm_desp::mesFechado(const QDate &date)
{
    // An invalid or empty date counts as not closed here.
    return date.isValid() && profu::verficaMesFechado(date, dmQ->zqBalancetesMensais);
}

void Tfm_desp::abreBuscaEmpresa()
{
    ui::openModal(fm_buscaEmpresa, this);
}

void Tfm_desp::Inserir1Click()
{
    // The order matters: the fields leave browse mode and the row is inserted before limpaCampos
    // and preenchePadroes fill it. Then the entry date is stamped and the company search opens, so
    // a new expense starts by choosing its company.
    profu::campos(this, false);
    profu::insQRY(MainMenu1, dmQ->zqDespesas);
    profu::limpaCampos(this);
    tesouraria::preenchePadroes(dmQ->zqDespesas);
    // The list stays put while the expense is typed: a click on another row would post it unchecked.
    DBGrid1->setEnabled(false);
    dmQ->zqDespesas->field(QStringLiteral("dataLancamento")).setValue(QDate::currentDate());
    abreBuscaEmpresa();
}

void Tfm_desp::Editar1Click()
{
    db::Dataset *q = dmQ->zqDespesas;
    // A row in a closed month is refused before any mode change, so the screen stays in browse
    // mode.
    if (profu::lancamentoEmMesFechado(q)) {
        ui::showMessage(mesFechadoMsg);
        return;
    }
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, q);
    // When the edit did not start, browse mode and the grid come back at once instead of leaving
    // the screen locked.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
        return;
    }
    DBGrid1->setEnabled(false);
    // Each edit restamps dataLancamento with today's date, replacing the date the row had.
    q->field(QStringLiteral("dataLancamento")).setValue(QDate::currentDate());
}

void Tfm_desp::Salvar1Click()
{
    db::Dataset *q = dmQ->zqDespesas;
    // Outside insert or edit there is nothing to save.
    if (!editing())
        return;
    DBGrid1->setEnabled(false);
    // The first check that fails says so and ends the save; the row stays in editing.
    auto refuse = [](const QString &text) { ui::showMessage(text); };
    const QString dateText = DBEdit3->maskText();
    QString digits = dateText;
    // A mask holding only slashes and spaces reduces to an empty string and counts as no date at
    // all.
    digits.remove(u'/').remove(u' ');
    if (digits.isEmpty())
        return refuse(QStringLiteral("Digite a Data da Despesa!"));
    if (DBEdit5->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Insira o Nome da Empresa/Autônomo via F2 ou CTRL+A!"));
    const QString valueRefused = QStringLiteral("Preencha o Valor da Despesa!");
    if (DBEdit7->text().trimmed().isEmpty())
        return refuse(valueRefused);
    const QString dateRefused = QStringLiteral("Preencha Uma Data Válida!\rLembre-se: O Sistema NÃO aceita Data "
                                               "Superior/Posterior ao Dia de Hoje!");
    if (!profu::DTOk(DBEdit3))
        return refuse(dateRefused);
    // Every check from here on reads the dataset's fields, not the widgets, so it must come after
    // the flush.
    q->flush(); // what the edits still hold (an amount that is no number is an error here)
    const QDate date = q->field(QStringLiteral("data")).asDate();
    // This second check runs on the stored value: a date one day after today is refused, and today
    // itself passes.
    if (!date.isValid() || date > QDate::currentDate())
        return refuse(dateRefused);
    // The closing leaves such amounts out while the period report adds them.
    if (q->field(QStringLiteral("despesa")).asFloat() <= 0)
        return refuse(valueRefused);
    if (q->field(QStringLiteral("despesa")).asFloat() > tesouraria::maiorValor)
        return refuse(tesouraria::mensagemValorGrande());
    if (DBEdit2->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Preencha Uma Descrição Suscinta da Despesa!"));
    // The balances of today (two statements) say also which months are
    // closed, and bring the key a new expense proposes.
    const QDate hoje = QDate::currentDate();
    // The balances are asked up to the last day of the current month, so on day 10 of a 31-day
    // month they run to day 31.
    const tesouraria::Apuracao saldos =
        tesouraria::saldosAte(*q->connection(), QDate(hoje.year(), hoje.month(), hoje.daysInMonth()), QStringLiteral("despesa"));
    const QDate fechado = saldos.mesTransportado;
    // mesTransportado is the last closed month, and any date up to its last day is refused. With a
    // closed 30-day month, its day 30 is refused and day 1 of the next month passes. The date is
    // cleared and focused so a new one is typed.
    if (fechado.isValid() && date <= QDate(fechado.year(), fechado.month(), fechado.daysInMonth())) {
        ui::showMessage(mesFechadoMsg);
        q->field(QStringLiteral("data")).clear();
        DBEdit3->setFocus();
        return;
    }
    // An insert already stamped this field; a null left here is filled with today.
    if (q->field(QStringLiteral("dataLancamento")).isNull())
        q->field(QStringLiteral("dataLancamento")).setValue(QDate::currentDate());
    q->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    tesouraria::preenchePadroes(q);
    // The fund check runs after preenchePadroes so cod_fundo holds its final value.
    if (!fundoAguenta(q, saldos))
        return;
    // The key comes from the same balance query, so no further round trip is needed before
    // salvaQRY.
    q->proposeKey(saldos.proximaChave);
    profu::salvaQRY(MainMenu1, q, this, QStringLiteral("Gravação no Banco Falhou!\r"));
    // When the save fails, the row stays in editing with the grid locked, so the user can correct
    // it or cancel.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

// A fund spent below zero only when the treasurer says so, knowing its balance.
bool Tfm_desp::fundoAguenta(db::Dataset *q, const tesouraria::Apuracao &a)
{
    // The expense is compared in centavos, so a balance and an amount that are equal leave exactly
    // zero, which passes without a question.
    const int fundo = q->field(QStringLiteral("cod_fundo")).asInteger();
    const tesouraria::Centavos valor = tesouraria::centavos(q->field(QStringLiteral("despesa")).value());
    const tesouraria::Linha *f = a.fundo(fundo);
    // A fund missing from the balances passes without a question.
    if (!f)
        return true;
    tesouraria::Centavos saldo = f->saldo();
    // An expense edited is already in the balance, with what it was (the
    // row as read: a question, not a guard).
    if (q->state() == db::Dataset::State::Edit && q->recNo() > 0) {
        // recNo counts from 1 and valueAt from 0. The row's stored amount is added back only when
        // its stored fund equals the fund now chosen. Example: balance 100.00 already minus the
        // old 80.00, new amount 150.00: 100 + 80 − 150 = 30, so no question is asked.
        const int linha = q->recNo() - 1;
        if (q->valueAt(linha, q->fieldIndex(QStringLiteral("cod_fundo"))).toInt() == fundo)
            saldo += tesouraria::centavos(q->valueAt(linha, q->fieldIndex(QStringLiteral("despesa"))));
    }
    if (saldo - valor >= 0)
        return true;
    // Only a negative result reaches the treasurer, and the row is saved only if they confirm.
    return ui::confirm(QStringLiteral("O fundo %1 tem saldo de %2: esta despesa de %3 o deixa negativo (%4). Gravar assim mesmo?")
                           .arg(f->nome, tesouraria::dinheiro(saldo), tesouraria::dinheiro(valor),
                                tesouraria::dinheiro(saldo - valor)),
                       true);
}

void Tfm_desp::Excluir1Click()
{
    db::Dataset *q = dmQ->zqDespesas;
    // An empty list has no date to read: the shared routine refuses it.
    if (profu::lancamentoEmMesFechado(q)) {
        // Deleting has its own closed-month text, not the shared message.
        ui::showMessage(QStringLiteral("Mês Já Está Fechado!\rVer Cod. D002 no Manual\rImpossível Excluir Esse Lançamento!!"));
        return;
    }
    profu::delQRY(q);
    // The grid is repainted so the deleted row leaves the view at once.
    DBGrid1->viewport()->update();
}

void Tfm_desp::Cancelar1Click()
{
    // Browse mode comes back before the cancel, and the grid is unlocked last.
    profu::campos(this, true);
    profu::cancelQRY(MainMenu1, dmQ->zqDespesas);
    DBGrid1->setEnabled(true);
}

void Tfm_desp::Fechar1Click()
{
    close();
}

void Tfm_desp::FormClose()
{
    // Closing the screen closes the expenses dataset it was bound to.
    dmQ->zqDespesas->close();
}


// While browsing, the image is stored at once in the current expense. While an
// expense is typed, the image goes into it and "Salvar" writes it with every
// check: an image action never writes an expense past those checks.
void Tfm_desp::guardaNF(const QByteArray &bytes)
{
    db::Dataset *q = dmQ->zqDespesas;
    // With the dataset closed, or an empty list while browsing, there is no row to take the image.
    if (!q->active() || (!editing() && q->isEmpty())) {
        ui::showMessage(QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"));
        return;
    }
    // While a row is typed, the image only goes into the field; the closed-month and other checks
    // wait for Salvar.
    if (editing()) {
        q->field(QStringLiteral("nfScan")).setValue(bytes);
        ui::showMessage(QStringLiteral("NF/Comprovante Carregada(o)!"));
        return;
    }
    // While browsing, the image is written at once, so the row's own date is checked here instead.
    if (mesFechado(q->field(QStringLiteral("data")).asDate())) {
        ui::showMessage(mesFechadoMsg);
        return;
    }
    // The edit, post, apply and commit make one write. On a DbError both the row edit and the
    // pending updates are dropped, so nothing half-written is kept.
    try {
        q->edit();
        q->field(QStringLiteral("nfScan")).setValue(bytes);
        q->post();
        q->applyUpdates();
        q->commitUpdates();
    } catch (const db::DbError &e) {
        q->cancel();
        q->cancelUpdates();
        ui::showMessage(QStringLiteral("Erro ao Salvar Imagem!\r") + e.message() + QStringLiteral(" (DbError)"));
        return;
    }
    // The current row's values are taken before the refresh and handed to keepRow after it.
    const QVariantList saved = q->currentValues();
    q->refresh();
    q->keepRow(saved);
    DBImage1->repaint();
    ui::showMessage(QStringLiteral("NF/Comprovante Carregada(o)!"));
}

void Tfm_desp::ColarNF1Click()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return; // no picture: nothing to do
    QByteArray png;
    try {
        // No size limit is passed here; the limiteNF check below shows this screen's own message.
        // A DbError from the conversion ends the paste without a message.
        png = DBImage1->clipboardPng(std::numeric_limits<qsizetype>::max());
    } catch (const db::DbError &) {
        return;
    }
    // The limit is inclusive: 150000 bytes pass and 150001 are refused.
    if (png.size() > limiteNF) {
        ui::showMessage(QStringLiteral("O arquivo não pode ser maior que 150KB!\rTente Reduzir os Bytes da Imagem!"));
        return;
    }
    guardaNF(png);
}

void Tfm_desp::DBImage1DblClick()
{
    const QString file = ui::chooseFile(this, QStringLiteral("Abrir NF"), QStringLiteral("*.png"));
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showMessage(QStringLiteral("Erro ao Salvar Imagem!\r") + f.errorString() + QStringLiteral(" (QFile)"));
        return;
    }
    const QByteArray bytes = f.readAll();
    // The file goes through three checks before guardaNF, each ending with its own message: byte
    // size first, then pixel size (pictureTooBig returns empty when the image fits), then whether
    // it decodes as an image.
    if (bytes.size() > limiteNF) {
        ui::showMessage(QStringLiteral("O arquivo não pode ser maior que 150KB!\rReduza o Tamanho em Bytes c/ o Programa "
                                       "FOTOS do Windows (p.ex."));
        return;
    }
    const QString grande = ui::pictureTooBig(bytes, ui::documentPixels);
    if (!grande.isEmpty()) {
        ui::showMessage(grande);
        return;
    }
    if (QImage::fromData(bytes).isNull()) {
        ui::showMessage(QStringLiteral("O arquivo escolhido não é uma imagem!"));
        return;
    }
    guardaNF(bytes);
}

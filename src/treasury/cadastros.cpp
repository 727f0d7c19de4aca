/*
 * A shared editing screen for one treasury table, with three screens built on it: accounts
 * (conta), funds (fundo) and expense categories (categoria). The base constructor builds a dataset
 * that reads every row of the table ordered by its key and holds edits in cached updates, a grid
 * over it, an empty form grid and the menu. Each subclass passes its table, key column, on/off
 * column and field list, then places its edits on the form and sets the grid's columns. The menu
 * handlers run the common insert, edit, save, delete and cancel flow and call the subclass's
 * novo() for defaults and confere() for checks before saving. After a save, delete or on/off
 * toggle, tesouraria::recarregaListas is called.
 */
#include "treasury/cadastros.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/fieldlist.h"
#include "app/telas.h"
#include "treasury/camposLancamento.h"
#include "treasury/tesouraria.h"
#include "report/report.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

// Each pointer holds the open screen of its kind, and each destructor clears its pointer only when
// the pointer still names that object.
Tfm_contas *fm_contas = nullptr;
Tfm_fundos *fm_fundos = nullptr;
Tfm_categorias *fm_categorias = nullptr;

namespace {
// The edit mask that both accounts and funds give to data_inicial.
constexpr const char *dateMask = "!99/99/9999;1;_";
}

TelaCadastroTesouraria::TelaCadastroTesouraria(const QString &objeto, const QString &titulo, const QString &tabela,
                                               const QString &chave, const QString &ativa,
                                               const QList<db::FieldDef> &campos, QWidget *parent)
    : ui::DataScreen(parent), m_tabela(tabela), m_chave(chave), m_ativa(ativa)
{
    setObjectName(objeto);
    setWindowTitle(titulo);
    // The dataset's object name is "zq" plus the screen's name, and it reads through
    // dmConn->zConnR, the same connection that Ativar1Click and Repassa1Click write through.
    dados = new db::Dataset(QStringLiteral("zq") + objeto, &dmConn->zConnR, this);
    // Table and key are put into the SQL text, not bound as parameters, so they must be column and
    // table names; here they are the literals each subclass constructor passes.
    dados->sql() << QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(tabela, chave);
    dados->setFieldDefs(campos);
    // With cached updates, edits stay in the dataset until profu::salvaQRY writes them, and
    // formClose drops any that are still pending.
    dados->setCachedUpdates(true);
    fonte = new db::DataSource(QStringLiteral("ds") + objeto, dados, this);
    setEditedDataset(dados);

    auto *outer = new QVBoxLayout(this);
    form = new QGridLayout;
    outer->addLayout(form);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(titulo);
    DBGrid1->setDataSource(fonte);
    DBGrid1->setMinimumSize(640, 260);
    outer->addWidget(DBGrid1, 1);

    telas::wireMenu(this, this);
    Inserir1->setToolTip(QStringLiteral("Ctrl+A"));
    Salvar1->setToolTip(QStringLiteral("Ctrl+S"));
    // Ativar/Desativar is added to the menu after the common items, and its handler writes
    // straight to the server.
    Ativar1 = MainMenu1->addAction(QStringLiteral("Ativar/Desativar"));
    Ativar1->setObjectName(QStringLiteral("Ativar1"));
    telas::onClick(Ativar1, [this] { Ativar1Click(); });
    // The dataset opens only after its field definitions and every control that shows it are in
    // place.
    dados->open();
}

TelaCadastroTesouraria::~TelaCadastroTesouraria() = default;

// Builds an edit bound to the screen's data source and puts it with its caption at the given cell
// of the form. The pointer is returned so the subclass can keep it and focus it from novo or
// confere.
ui::DBEdit *TelaCadastroTesouraria::campo(const char *nome, const char *campo, const QString &rotulo, int linha, int coluna,
                                          bool maiusculas)
{
    ui::DBEdit *e = telas::dbEdit(fonte, nome, campo, maiusculas);
    telas::captioned(form, linha, coluna, rotulo, e);
    return e;
}

bool TelaCadastroTesouraria::previewKey(QKeyEvent *event)
{
    // The menu shortcuts go through telas::atalhoDoMenu so that Ctrl+A and Ctrl+S, shown as
    // tooltips above, still work while an edit has focus.
    return telas::atalhoDoMenu(event, Inserir1, Salvar1);
}

void TelaCadastroTesouraria::Inserir1Click()
{
    profu::campos(this, false);
    profu::insQRY(MainMenu1, dados);
    // The grid stays disabled while a row is open, so the cursor cannot leave it until it is saved
    // or cancelled.
    DBGrid1->setEnabled(false);
    // Every new item starts active. The subclass's novo then fills in its own defaults.
    dados->field(m_ativa).setValue(1);
    novo();
}

void TelaCadastroTesouraria::Editar1Click()
{
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, dados);
    DBGrid1->setEnabled(false);
    // If edtQRY did not put the dataset into edit state, the controls go back to browsing at once.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
    }
}

void TelaCadastroTesouraria::Salvar1Click()
{
    if (!editing())
        return;
    // Values still held in the controls are pushed into the fields first, so the checks below see
    // what was typed.
    dados->flush();
    const db::Field nome = dados->field(QStringLiteral("nome"));
    // All three screens need a name that is neither null nor only spaces. This check runs before
    // the subclass's confere.
    if (nome.isNull() || nome.asString().trimmed().isEmpty()) {
        ui::showMessage(QStringLiteral("Preencha o Nome!"));
        return;
    }
    if (!confere())
        return;
    profu::salvaQRY(MainMenu1, dados, this, QStringLiteral("Gravação no Banco Falhou!\r"));
    // Only when the save has left edit state are browsing and the grid restored and the shared
    // lists reloaded. A failed save leaves the row open for correction.
    if (!editing()) {
        profu::campos(this, true);
        DBGrid1->setEnabled(true);
        tesouraria::recarregaListas();
    }
}

void TelaCadastroTesouraria::Excluir1Click()
{
    if (dados->isEmpty())
        return;
    // Named by entries or closed months: the server refuses it, and says so here.
    try {
        // Deletion is not cached: delQRY either removes the row on the server or throws.
        profu::delQRY(dados);
    } catch (const db::DbError &e) {
        // The local deletion is undone and the rows are reloaded, so the grid still shows what the
        // server kept.
        dados->cancelUpdates();
        dados->refresh();
        // This message treats server error 1451 as the row being used by entries. Any other error
        // shows the server's message.
        ui::showMessage(e.code() == 1451 ? QStringLiteral("Este item está em uso nos lançamentos: desative-o em vez de excluir.")
                                         : QStringLiteral("Não foi possível excluir.\r") + e.message());
        return;
    }
    tesouraria::recarregaListas();
}

void TelaCadastroTesouraria::Cancelar1Click()
{
    profu::campos(this, true);
    profu::cancelQRY(MainMenu1, dados);
    DBGrid1->setEnabled(true);
}

void TelaCadastroTesouraria::Ativar1Click()
{
    // The toggle writes straight to the server, around the cached updates, so it is refused while
    // a row is open or when there is no row.
    if (editing() || dados->isEmpty())
        return;
    // "1 - column" flips the flag both ways: 1 becomes 0 and 0 becomes 1. The row's key value is
    // bound as :k.
    dmConn->zConnR.execute(QStringLiteral("UPDATE %1 SET %2 = 1 - %2 WHERE %3 = :k").arg(m_tabela, m_ativa, m_chave),
                           {{QStringLiteral("k"), dados->field(m_chave).value()}});
    dados->refresh();
    tesouraria::recarregaListas();
}

// Pending cached edits are dropped before the dataset closes, so closing the screen never saves
// them.
void TelaCadastroTesouraria::formClose()
{
    dados->cancelUpdates();
    dados->close();
}

// ------------------------------------------------------------------ Contas

Tfm_contas::Tfm_contas(QWidget *parent)
    : TelaCadastroTesouraria(QStringLiteral("fm_contas"), QStringLiteral("Contas"), QStringLiteral("conta"),
                             QStringLiteral("cod_conta"), QStringLiteral("ativa"),
                             FieldList("cod_conta nome tipo banco agencia numero chave_pix saldo_inicial data_inicial ativa")
                                 .mask("data_inicial", dateMask)
                                 .size("nome", 40),
                             parent)
{
    edNome = campo("edNome", "nome", QStringLiteral("Nome"), 0, 0);
    // A drop-down list lets the type take only the four values given below.
    cbTipo = new ui::DBComboBox;
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    cbTipo->setStyle(ui::DBComboBox::Style::DropDownList);
    cbTipo->setItems({QStringLiteral("CAIXA"), QStringLiteral("CONTA CORRENTE"), QStringLiteral("POUPANÇA"),
                      QStringLiteral("APLICAÇÃO")});
    cbTipo->setDataSource(fonte);
    cbTipo->setDataField(QStringLiteral("tipo"));
    telas::captioned(form, 0, 1, QStringLiteral("Tipo"), cbTipo);
    edBanco = campo("edBanco", "banco", QStringLiteral("Banco"), 0, 2);
    edAgencia = campo("edAgencia", "agencia", QStringLiteral("Agência"), 2, 0);
    edNumero = campo("edNumero", "numero", QStringLiteral("Número da conta"), 2, 1);
    edPix = campo("edPix", "chave_pix", QStringLiteral("Chave Pix"), 2, 2);
    edSaldo = campo("edSaldo", "saldo_inicial", QStringLiteral("Saldo inicial"), 4, 0);
    edData = campo("edData", "data_inicial", QStringLiteral("Data do saldo inicial"), 4, 1);
    // Explains to the user that an account's opening balance is the balance at the start of its
    // date, not income for that month.
    auto *nota = new QLabel(QStringLiteral("O saldo inicial é o que a conta tinha no início da data: entra como saldo "
                                           "anterior do seu mês, não como receita."));
    nota->setWordWrap(true);
    form->addWidget(nota, 5, 2);
    DBGrid1->setColumns({{QStringLiteral("nome"), QStringLiteral("Conta"), 160},
                         {QStringLiteral("tipo"), QStringLiteral("Tipo"), 115},
                         {QStringLiteral("banco"), QStringLiteral("Banco"), 110},
                         {QStringLiteral("saldo_inicial"), QStringLiteral("Saldo inicial"), 110, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("data_inicial"), QStringLiteral("Data"), 90, Qt::AlignCenter},
                         {QStringLiteral("ativa"), QStringLiteral("Ativa"), 50, Qt::AlignCenter}});
    profu::campos(this, true);
    DBGrid1->setEnabled(true);
    telas::fixAndCentre(this);
}

Tfm_contas::~Tfm_contas()
{
    if (fm_contas == this)
        fm_contas = nullptr;
}

void Tfm_contas::novo()
{
    // A new account defaults to CONTA CORRENTE with a zero opening balance dated the first day of
    // the current month, whatever day it is created.
    dados->field(QStringLiteral("tipo")).setValue(QStringLiteral("CONTA CORRENTE"));
    dados->field(QStringLiteral("saldo_inicial")).setValue(0.0);
    const QDate hoje = QDate::currentDate();
    dados->field(QStringLiteral("data_inicial")).setValue(QDate(hoje.year(), hoje.month(), 1));
    edNome->setFocus();
}

// The date is required. A null opening balance is not refused but stored as 0.
bool Tfm_contas::confere()
{
    if (dados->field(QStringLiteral("data_inicial")).isNull()) {
        ui::showMessage(QStringLiteral("Preencha a Data do saldo inicial!"));
        edData->setFocus();
        return false;
    }
    if (dados->field(QStringLiteral("saldo_inicial")).isNull())
        dados->field(QStringLiteral("saldo_inicial")).setValue(0.0);
    return true;
}

// ------------------------------------------------------------------ Fundos

Tfm_fundos::Tfm_fundos(QWidget *parent)
    : TelaCadastroTesouraria(QStringLiteral("fm_fundos"), QStringLiteral("Fundos"), QStringLiteral("fundo"),
                             QStringLiteral("cod_fundo"), QStringLiteral("ativo"),
                             FieldList("cod_fundo nome repassa saldo_inicial data_inicial ativo")
                                 .mask("data_inicial", dateMask)
                                 .size("nome", 40),
                             parent)
{
    edNome = campo("edNome", "nome", QStringLiteral("Nome"), 0, 0);
    edSaldo = campo("edSaldo", "saldo_inicial", QStringLiteral("Saldo inicial"), 0, 1);
    edData = campo("edData", "data_inicial", QStringLiteral("Data do saldo inicial"), 0, 2);
    // The note spans all three form columns of row 2. The extract date pickers sit on row 3.
    auto *nota = new QLabel(QStringLiteral("Geral guarda o que não é de outro fundo (o seu saldo inicial é o das contas menos "
                                           "o dos outros fundos). Só as receitas dos fundos que repassam devem a parte da sede."));
    nota->setWordWrap(true);
    form->addWidget(nota, 2, 0, 1, 3);
    Repassa1 = MainMenu1->addAction(QStringLiteral("Repassa à Sede: Sim/Não"));
    Repassa1->setObjectName(QStringLiteral("Repassa1"));
    telas::onClick(Repassa1, [this] { Repassa1Click(); });
    Extrato1 = MainMenu1->addAction(QStringLiteral("Extrato"));
    Extrato1->setObjectName(QStringLiteral("Extrato1"));
    telas::onClick(Extrato1, [this] { Extrato1Click(); });
    // The extract runs by default from the first of January of the current year to today.
    const QDate hoje = QDate::currentDate();
    dtExtratoIni = telas::seletorDeData("dtExtratoIni", QStringLiteral("Extrato de"));
    dtExtratoIni->setDate(QDate(hoje.year(), 1, 1));
    telas::captioned(form, 3, 0, QStringLiteral("Extrato de"), dtExtratoIni);
    dtExtratoFim = telas::seletorDeData("dtExtratoFim", QStringLiteral("Extrato até"));
    dtExtratoFim->setDate(hoje);
    telas::captioned(form, 3, 1, QStringLiteral("até"), dtExtratoFim);
    DBGrid1->setColumns({{QStringLiteral("nome"), QStringLiteral("Fundo"), 200},
                         {QStringLiteral("repassa"), QStringLiteral("Repassa à sede"), 100, Qt::AlignCenter},
                         {QStringLiteral("saldo_inicial"), QStringLiteral("Saldo inicial"), 110, Qt::AlignRight | Qt::AlignVCenter},
                         {QStringLiteral("data_inicial"), QStringLiteral("Data"), 90, Qt::AlignCenter},
                         {QStringLiteral("ativo"), QStringLiteral("Ativo"), 50, Qt::AlignCenter}});
    profu::campos(this, true);
    DBGrid1->setEnabled(true);
    telas::fixAndCentre(this);
}

Tfm_fundos::~Tfm_fundos()
{
    if (fm_fundos == this)
        fm_fundos = nullptr;
}

void Tfm_fundos::novo()
{
    // A new fund does not pass a share to headquarters until Repassa is switched on.
    dados->field(QStringLiteral("repassa")).setValue(0);
    dados->field(QStringLiteral("saldo_inicial")).setValue(0.0);
    const QDate hoje = QDate::currentDate();
    dados->field(QStringLiteral("data_inicial")).setValue(QDate(hoje.year(), hoje.month(), 1));
    edNome->setFocus();
}

bool Tfm_fundos::confere()
{
    if (dados->field(QStringLiteral("data_inicial")).isNull()) {
        ui::showMessage(QStringLiteral("Preencha a Data do saldo inicial!"));
        edData->setFocus();
        return false;
    }
    if (dados->field(QStringLiteral("saldo_inicial")).isNull())
        dados->field(QStringLiteral("saldo_inicial")).setValue(0.0);
    // Fund code 1 is Geral, the fund named in the note and in this message. Its balance is derived
    // from the accounts and other funds, so any nonzero value from tesouraria::centavos is
    // refused.
    if (dados->field(QStringLiteral("cod_fundo")).asInteger() == 1 && tesouraria::centavos(dados->field(QStringLiteral("saldo_inicial")).value()) != 0) {
        ui::showMessage(QStringLiteral("O saldo inicial de Geral é o das contas menos o dos outros fundos: deixe-o em zero."));
        edSaldo->setFocus();
        return false;
    }
    return true;
}

// Same direct server toggle as Ativar1Click, for the repassa flag. Unlike Ativar1Click, it does
// not reload the shared lists.
void Tfm_fundos::Repassa1Click()
{
    if (editing() || dados->isEmpty())
        return;
    dmConn->zConnR.execute(QStringLiteral("UPDATE fundo SET repassa = 1 - repassa WHERE cod_fundo = :k"),
                           {{QStringLiteral("k"), dados->field(QStringLiteral("cod_fundo")).value()}});
    dados->refresh();
}

void Tfm_fundos::Extrato1Click()
{
    if (editing() || dados->isEmpty())
        return;
    const QDate inicio = dtExtratoIni->date();
    const QDate fim = dtExtratoFim->date();
    // An empty range is refused. A start equal to the end is allowed and covers one day.
    if (fim < inicio) {
        ui::showMessage(QStringLiteral("A data final do extrato é anterior à inicial."));
        return;
    }
    const tesouraria::Extrato e =
        tesouraria::extratoFundo(dmConn->zConnR, dados->field(QStringLiteral("cod_fundo")).asInteger(), inicio, fim);
    // Amounts go through toHtmlEscaped, like every text put into the HTML rows below.
    auto dinheiro = [](tesouraria::Centavos c) { return tesouraria::dinheiro(c).toHtmlEscaped(); };
    QString linhas;
    // One table row per line of the extract. The income and expense cells stay empty when their
    // amount is zero, so each line shows only the side it moves.
    for (const tesouraria::LinhaExtrato &l : e.linhas)
        linhas += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"valor\">%4</td><td class=\"despesa\">%5</td>"
                                 "<td class=\"valor\">%6</td></tr>")
                      .arg(l.data.toString(QStringLiteral("dd/MM/yyyy")), l.descricao.toHtmlEscaped(), l.conta.toHtmlEscaped(),
                           l.receita ? dinheiro(l.receita) : QString(), l.despesa ? dinheiro(l.despesa) : QString(),
                           dinheiro(l.saldo));
    // The report object is shared from dt2, so its template and variables are set again on each
    // call before prepare.
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\extratoFundo.fr3")));
    // The PDF name joins the fund name with the two dates in yyyy-MM-dd form.
    report->setPdfName(QStringLiteral("extrato_fundo_%1_%2_%3")
                           .arg(e.nome, inicio.toString(QStringLiteral("yyyy-MM-dd")), fim.toString(QStringLiteral("yyyy-MM-dd"))));
    report->setVariable(QStringLiteral("fundo"), e.nome.toUpper());
    report->setVariable(QStringLiteral("periodo"), QStringLiteral("Período de %1 a %2")
                                                       .arg(inicio.toString(QStringLiteral("dd/MM/yyyy")),
                                                            fim.toString(QStringLiteral("dd/MM/yyyy"))));
    report->setVariable(QStringLiteral("linhas"), linhas);
    report->setVariable(QStringLiteral("anterior"), tesouraria::dinheiro(e.anterior));
    report->setVariable(QStringLiteral("receitas"), tesouraria::dinheiro(e.receita));
    report->setVariable(QStringLiteral("despesas"), tesouraria::dinheiro(e.despesa));
    report->setVariable(QStringLiteral("fim"), fim.toString(QStringLiteral("dd/MM/yyyy")));
    report->setVariable(QStringLiteral("saldo"), tesouraria::dinheiro(e.saldo));
    report->prepare();
    report->showPreview();
}

// -------------------------------------------------------------- Categorias

Tfm_categorias::Tfm_categorias(QWidget *parent)
    : TelaCadastroTesouraria(QStringLiteral("fm_categorias"), QStringLiteral("Categorias de Despesa"),
                             QStringLiteral("categoria"), QStringLiteral("cod_categoria"), QStringLiteral("ativa"),
                             FieldList("cod_categoria nome ativa").size("nome", 45), parent)
{
    // The last argument is true here, so category names are typed in capitals, unlike the other
    // screens' names.
    edNome = campo("edNome", "nome", QStringLiteral("Categoria"), 0, 0, true);
    DBGrid1->setColumns({{QStringLiteral("nome"), QStringLiteral("Categoria"), 320},
                         {QStringLiteral("ativa"), QStringLiteral("Ativa"), 60, Qt::AlignCenter}});
    profu::campos(this, true);
    DBGrid1->setEnabled(true);
    telas::fixAndCentre(this);
}

Tfm_categorias::~Tfm_categorias()
{
    if (fm_categorias == this)
        fm_categorias = nullptr;
}

bool Tfm_categorias::confere()
{
    // Categories need no checks beyond the non-empty name that Salvar1Click already checks.
    return true;
}

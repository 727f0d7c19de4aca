/*
 * Edits offering count sheets: the left table lists the last three months' sheets, and the right
 * side edits one sheet held in m_folha. leCabecalho reads the header widgets and the note and coin
 * spin boxes into m_folha, while envelope, cheque, card and Pix lines are added to and removed
 * from m_folha.itens directly. mostra writes m_folha back into the widgets with m_mostrando set,
 * so the change signals it fires are ignored. Saving, entering, reversing and deleting go through
 * the contagem functions, then reload the sheet and the list, and m_alterado makes new, open,
 * print and enter deal with unsaved edits first.
 */
#include "treasury/folhaContagem.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "treasury/orcamento.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

Tfm_contagem *fm_contagem = nullptr;

namespace {

using contagem::Tipo;
using tesouraria::Centavos;
using tesouraria::dinheiro;

// Display names for the item kinds. The trailing return covers an int cast to Tipo that matches no
// case.
QString nomeTipo(Tipo t)
{
    switch (t) {
    case Tipo::Cedula: return QStringLiteral("Cédula");
    case Tipo::Moeda: return QStringLiteral("Moeda");
    case Tipo::Envelope: return QStringLiteral("Envelope");
    case Tipo::Cheque: return QStringLiteral("Cheque");
    case Tipo::Cartao: return QStringLiteral("Cartão");
    case Tipo::Pix: return QStringLiteral("Pix");
    }
    return {};
}

// 'L' and 'E' have names of their own; any other state, 'C' included, reads as counted.
QString situacaoDe(QChar s)
{
    return s == u'L' ? QStringLiteral("lançada") : s == u'E' ? QStringLiteral("estornada") : QStringLiteral("contada");
}

// Puts the label in column col and the field in col + 1. The buddy lets the label's & mnemonic
// focus the field.
QLabel *rotulo(QGridLayout *g, int row, int col, const QString &texto, QWidget *campo)
{
    auto *l = new QLabel(texto);
    l->setBuddy(campo);
    g->addWidget(l, row, col);
    g->addWidget(campo, row, col + 1);
    return l;
}

// Refills a combo with the active items only, each carrying its code as item data. With nenhum, a
// "(nenhuma)" entry with code 0 comes first; 0 is the value Folha uses for no bank account.
void enche(QComboBox *c, const QList<tesouraria::Item> &itens, bool nenhum)
{
    c->clear();
    if (nenhum)
        c->addItem(QStringLiteral("(nenhuma)"), 0);
    for (const tesouraria::Item &i : itens)
        if (i.ativo)
            c->addItem(i.nome, i.cod);
}

} // namespace

Tfm_contagem::Tfm_contagem(QWidget *parent) : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_contagem"));
    setWindowTitle(QStringLiteral("Folha de Contagem"));
    auto *outer = new QHBoxLayout(this);

    // Left: the sheets.
    auto *esquerda = new QVBoxLayout;
    // Columns are number, date, total and state. Column 0 also holds the code in UserRole, which
    // the double-click handler reads.
    tbFolhas = new QTableWidget(0, 4);
    tbFolhas->setObjectName(QStringLiteral("tbFolhas"));
    tbFolhas->setAccessibleName(QStringLiteral("Folhas de contagem"));
    tbFolhas->setHorizontalHeaderLabels({QStringLiteral("Nº"), QStringLiteral("Data"), QStringLiteral("Total"),
                                         QStringLiteral("Situação")});
    tbFolhas->verticalHeader()->hide();
    tbFolhas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbFolhas->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbFolhas->setSelectionMode(QAbstractItemView::SingleSelection);
    tbFolhas->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tbFolhas->setMinimumWidth(290);
    tbFolhas->setMaximumWidth(330);
    esquerda->addWidget(tbFolhas, 1);
    auto *bl = new QHBoxLayout;
    btNova = new QPushButton(QStringLiteral("&Nova folha"));
    btNova->setObjectName(QStringLiteral("btNova"));
    btNova->setToolTip(QStringLiteral("Ctrl+N"));
    btExcluir = new QPushButton(QStringLiteral("E&xcluir"));
    btExcluir->setObjectName(QStringLiteral("btExcluir"));
    bl->addWidget(btNova);
    bl->addWidget(btExcluir);
    esquerda->addLayout(bl);
    outer->addLayout(esquerda);

    // Right: the sheet.
    auto *direita = new QVBoxLayout;
    auto *cab = new QGroupBox(QStringLiteral(" Culto "));
    auto *g = new QGridLayout(cab);
    dtCulto = new QDateEdit(QDate::currentDate());
    dtCulto->setObjectName(QStringLiteral("dtCulto"));
    dtCulto->setCalendarPopup(true);
    dtCulto->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    rotulo(g, 0, 0, QStringLiteral("&Data"), dtCulto);
    cbCulto = new QComboBox;
    cbCulto->setObjectName(QStringLiteral("cbCulto"));
    cbCulto->setEditable(true);
    cbCulto->addItems(orcamento::tiposDeOferta());
    cbCulto->lineEdit()->setMaxLength(30);
    rotulo(g, 0, 2, QStringLiteral("&Oferta"), cbCulto);
    cbFundo = new QComboBox;
    cbFundo->setObjectName(QStringLiteral("cbFundo"));
    rotulo(g, 1, 0, QStringLiteral("F&undo"), cbFundo);
    edConferente1 = new QLineEdit;
    edConferente1->setObjectName(QStringLiteral("edConferente1"));
    edConferente1->setMaxLength(45);
    rotulo(g, 2, 0, QStringLiteral("Conferente &1"), edConferente1);
    edConferente2 = new QLineEdit;
    edConferente2->setObjectName(QStringLiteral("edConferente2"));
    edConferente2->setMaxLength(45);
    rotulo(g, 2, 2, QStringLiteral("Conferente &2"), edConferente2);
    cbConta = new QComboBox;
    cbConta->setObjectName(QStringLiteral("cbConta"));
    rotulo(g, 1, 2, QStringLiteral("Dinheiro em"), cbConta);
    cbContaBanco = new QComboBox;
    cbContaBanco->setObjectName(QStringLiteral("cbContaBanco"));
    rotulo(g, 3, 2, QStringLiteral("Conta &bancária"), cbContaBanco);
    cbContaBanco->setToolTip(QStringLiteral("Onde caem cheques, cartão e Pix, e onde o dinheiro é depositado"));
    direita->addWidget(cab);

    auto *meio = new QHBoxLayout;
    tbDinheiro = new QTableWidget(0, 3);
    tbDinheiro->setObjectName(QStringLiteral("tbDinheiro"));
    tbDinheiro->setAccessibleName(QStringLiteral("Cédulas e moedas"));
    tbDinheiro->setHorizontalHeaderLabels({QStringLiteral("Cédula / moeda"), QStringLiteral("Quantidade"), QStringLiteral("Valor")});
    tbDinheiro->verticalHeader()->hide();
    tbDinheiro->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tbDinheiro->setMinimumWidth(290);
    tbDinheiro->setMaximumWidth(320);
    auto *gd = new QGroupBox(QStringLiteral(" Dinheiro (com o dos envelopes) "));
    (new QVBoxLayout(gd))->addWidget(tbDinheiro);
    meio->addWidget(gd);

    auto *go = new QGroupBox(QStringLiteral(" Envelopes, cheques, cartão e Pix "));
    auto *vo = new QVBoxLayout(go);
    auto *linha = new QGridLayout;
    cbTipo = new QComboBox;
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    for (Tipo t : {Tipo::Envelope, Tipo::Cheque, Tipo::Cartao, Tipo::Pix})
        cbTipo->addItem(nomeTipo(t), int(t));
    rotulo(linha, 0, 0, QStringLiteral("&Tipo"), cbTipo);
    cbMembro = new QComboBox;
    cbMembro->setObjectName(QStringLiteral("cbMembro"));
    cbMembro->setEditable(true);
    cbMembro->setInsertPolicy(QComboBox::NoInsert);
    cbMembro->setMinimumWidth(180);
    rotulo(linha, 0, 2, QStringLiteral("&Membro"), cbMembro);
    cbDestino = new QComboBox;
    cbDestino->setObjectName(QStringLiteral("cbDestino"));
    // An envelope is a tithe when its destination is dizimo(); the offering kinds follow it.
    cbDestino->addItem(contagem::dizimo());
    cbDestino->addItems(orcamento::tiposDeOferta());
    rotulo(linha, 1, 0, QStringLiteral("D&estino"), cbDestino);
    cbFundoEnvelope = new QComboBox;
    cbFundoEnvelope->setObjectName(QStringLiteral("cbFundoEnvelope"));
    rotulo(linha, 1, 2, QStringLiteral("Fundo do envelope"), cbFundoEnvelope);
    spValor = new QDoubleSpinBox;
    spValor->setObjectName(QStringLiteral("spValor"));
    // Amounts are typed in reais with two decimals; btAdicionarClick turns them into cents.
    spValor->setRange(0, 999999999.99);
    spValor->setDecimals(2);
    spValor->setPrefix(QStringLiteral("R$ "));
    rotulo(linha, 2, 0, QStringLiteral("&Valor"), spValor);
    edDescricao = new QLineEdit;
    edDescricao->setObjectName(QStringLiteral("edDescricao"));
    edDescricao->setMaxLength(45);
    edDescricao->setPlaceholderText(QStringLiteral("banco e nº do cheque"));
    rotulo(linha, 2, 2, QStringLiteral("Descri&ção"), edDescricao);
    vo->addLayout(linha);
    auto *bo = new QHBoxLayout;
    btAdicionar = new QPushButton(QStringLiteral("&Adicionar"));
    btAdicionar->setObjectName(QStringLiteral("btAdicionar"));
    btRemover = new QPushButton(QStringLiteral("&Remover"));
    btRemover->setObjectName(QStringLiteral("btRemover"));
    bo->addStretch();
    bo->addWidget(btAdicionar);
    bo->addWidget(btRemover);
    vo->addLayout(bo);
    tbOutros = new QTableWidget(0, 4);
    tbOutros->setObjectName(QStringLiteral("tbOutros"));
    tbOutros->setAccessibleName(QStringLiteral("Envelopes, cheques, cartão e Pix"));
    tbOutros->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("De / descrição"), QStringLiteral("Destino"),
                                         QStringLiteral("Valor")});
    tbOutros->verticalHeader()->hide();
    tbOutros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbOutros->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbOutros->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 1, the giver or description, takes the spare width.
    tbOutros->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    vo->addWidget(tbOutros, 1);
    meio->addWidget(go, 1);
    direita->addLayout(meio, 1);

    lbTotais = new QLabel;
    lbTotais->setObjectName(QStringLiteral("lbTotais"));
    lbTotais->setTextFormat(Qt::RichText);
    direita->addWidget(lbTotais);
    lbSituacao = new QLabel;
    lbSituacao->setObjectName(QStringLiteral("lbSituacao"));
    lbSituacao->setWordWrap(true);
    direita->addWidget(lbSituacao);
    auto *botoes = new QHBoxLayout;
    btGravar = new QPushButton(QStringLiteral("&Gravar"));
    btGravar->setObjectName(QStringLiteral("btGravar"));
    btGravar->setToolTip(QStringLiteral("Ctrl+S"));
    btImprimir = new QPushButton(QStringLiteral("&Imprimir p/ assinaturas"));
    btImprimir->setObjectName(QStringLiteral("btImprimir"));
    btLancar = new QPushButton(QStringLiteral("&Lançar no caixa"));
    btLancar->setObjectName(QStringLiteral("btLancar"));
    btLancar->setToolTip(QStringLiteral("Torna a folha nos lançamentos do dia (ofertas e dízimos)"));
    btEstornar = new QPushButton(QStringLiteral("E&stornar"));
    btEstornar->setObjectName(QStringLiteral("btEstornar"));
    btFechar = new QPushButton(QStringLiteral("&Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    for (QPushButton *b : {btGravar, btImprimir, btLancar, btEstornar})
        botoes->addWidget(b);
    botoes->addStretch();
    botoes->addWidget(btFechar);
    direita->addLayout(botoes);
    outer->addLayout(direita, 1);

    // One row per denomination, notes first and then coins: row i is cedulas()[i] while i is below
    // the number of notes, and moedas()[i - number of notes] after that.
    for (int i = 0; i < contagem::cedulas().size() + contagem::moedas().size(); ++i) {
        const bool cedula = i < contagem::cedulas().size();
        const Centavos d = cedula ? contagem::cedulas()[i] : contagem::moedas()[i - contagem::cedulas().size()];
        tbDinheiro->insertRow(i);
        auto *nome = new QTableWidgetItem(QStringLiteral("%1 %2").arg(cedula ? QStringLiteral("Cédula") : QStringLiteral("Moeda"),
                                                                      dinheiro(d)));
        nome->setFlags(Qt::ItemIsEnabled);
        // The denomination in cents and the note/coin flag are stored on column 0. mostra,
        // leCabecalho and totais read them back from there.
        nome->setData(Qt::UserRole, d);
        nome->setData(Qt::UserRole + 1, cedula);
        tbDinheiro->setItem(i, 0, nome);
        auto *q = new QSpinBox;
        q->setRange(0, 1000000);
        // Named by the denomination in cents, so each spin box gets a distinct object name.
        q->setObjectName(QStringLiteral("qtd%1").arg(d));
        q->setAccessibleName(nome->text());
        tbDinheiro->setCellWidget(i, 1, q);
        auto *v = new QTableWidgetItem;
        v->setFlags(Qt::ItemIsEnabled);
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tbDinheiro->setItem(i, 2, v);
        // Every quantity change goes through alterou, which rebuilds the cash lines and the
        // totals.
        connect(q, &QSpinBox::valueChanged, this, [this] { ui::guarded([this] { alterou(); }); });
    }

    connect(tbFolhas, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
        ui::guarded([&] { abre(tbFolhas->item(r, 0)->data(Qt::UserRole).toInt()); });
    });
    connect(btNova, &QPushButton::clicked, this, [this] { ui::guarded([this] { btNovaClick(); }); });
    connect(btExcluir, &QPushButton::clicked, this, [this] { ui::guarded([this] { btExcluirClick(); }); });
    connect(btAdicionar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btAdicionarClick(); }); });
    connect(btRemover, &QPushButton::clicked, this, [this] { ui::guarded([this] { btRemoverClick(); }); });
    connect(btGravar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btGravarClick(); }); });
    connect(btImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { btImprimirClick(); }); });
    connect(btLancar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btLancarClick(); }); });
    connect(btEstornar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btEstornarClick(); }); });
    // Closes the screen through QDialog::reject, without asking about unsaved changes.
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
    // Header edits feed alterou. These signals also fire during mostra, and m_mostrando drops them
    // there.
    for (QLineEdit *e : {edConferente1, edConferente2})
        connect(e, &QLineEdit::textEdited, this, [this] { alterou(); });
    for (QComboBox *c : {cbCulto, cbFundo, cbConta, cbContaBanco})
        connect(c, &QComboBox::currentTextChanged, this, [this] { alterou(); });
    connect(dtCulto, &QDateEdit::dateChanged, this, [this] { alterou(); });
    // Member, destination and envelope fund apply only to an envelope, so they follow the chosen
    // kind.
    connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] {
        const bool envelope = Tipo(cbTipo->currentData().toInt()) == Tipo::Envelope;
        for (QWidget *w : std::initializer_list<QWidget *>{cbMembro, cbDestino, cbFundoEnvelope})
            w->setEnabled(envelope);
    });
    resize(1180, 680);
}

Tfm_contagem::~Tfm_contagem() = default;

// The platform's Save and New keys run save and new sheet. Returning true marks the key as
// handled.
bool Tfm_contagem::previewKey(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Save)) {
        ui::guarded([this] { btGravarClick(); });
        return true;
    }
    if (event->matches(QKeySequence::New)) {
        ui::guarded([this] { btNovaClick(); });
        return true;
    }
    return false;
}

void Tfm_contagem::formShow()
{
    db::Connection &c = dmConn->zConnR;
    // Refilling the combos changes their current text, which would call alterou; m_mostrando turns
    // that call into a no-op here.
    m_mostrando = true;
    enche(cbFundo, tesouraria::fundos(c), false);
    enche(cbFundoEnvelope, tesouraria::fundos(c), false);
    const QList<tesouraria::Item> contas = tesouraria::contas(c);
    enche(cbConta, contas, false);
    enche(cbContaBanco, contas, true);
    cbMembro->clear();
    // Only members with a name, not anonymized and active are offered for envelopes; a null
    // situacao counts as active.
    const db::Result r = c.query(QStringLiteral("SELECT cod_mem, nomec FROM membros WHERE anonimizado IS NULL AND nomec IS NOT NULL "
                                                "AND COALESCE(situacao, 'Ativo') = 'Ativo' ORDER BY nomec"));
    for (const db::Row &row : r.rows)
        cbMembro->addItem(row[1].toString(), row[0].toInt());
    // No member is preselected, so each envelope's giver must be chosen. The completer matches any
    // part of the name, ignoring case.
    cbMembro->setCurrentIndex(-1);
    cbMembro->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbMembro->completer()->setFilterMode(Qt::MatchContains);
    cbMembro->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_mostrando = false;
    listaFolhas();
    btNovaClick();
}

void Tfm_contagem::listaFolhas()
{
    // The list covers the last three months up to today.
    const QList<contagem::Resumo> folhas =
        contagem::lista(dmConn->zConnR, QDate::currentDate().addMonths(-3), QDate::currentDate());
    tbFolhas->setRowCount(int(folhas.size()));
    for (int i = 0; i < folhas.size(); ++i) {
        const contagem::Resumo &f = folhas[i];
        auto *n = new QTableWidgetItem(QString::number(f.cod));
        n->setData(Qt::UserRole, f.cod);
        tbFolhas->setItem(i, 0, n);
        auto *data = new QTableWidgetItem(f.data.toString(QStringLiteral("dd/MM/yyyy")));
        // The service kind shows as the date's tooltip.
        data->setToolTip(f.culto);
        tbFolhas->setItem(i, 1, data);
        auto *t = new QTableWidgetItem(dinheiro(f.total));
        t->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tbFolhas->setItem(i, 2, t);
        tbFolhas->setItem(i, 3, new QTableWidgetItem(situacaoDe(f.situacao)));
    }
}

void Tfm_contagem::btNovaClick()
{
    // Unsaved edits are discarded only after confirmation.
    if (m_alterado && !ui::confirm(QStringLiteral("A folha em tela não foi gravada. Descartá-la e começar outra?")))
        return;
    // A blank sheet dated today, on fund 1 and account 1, with code 0 until it is saved.
    m_folha = contagem::Folha();
    m_folha.data = QDate::currentDate();
    m_folha.fundo = 1;
    m_folha.conta = 1;
    m_alterado = false;
    mostra();
    edConferente1->setFocus();
}

void Tfm_contagem::abre(int cod)
{
    if (m_alterado && !ui::confirm(QStringLiteral("A folha em tela não foi gravada. Descartá-la e abrir a nº %1?").arg(cod)))
        return;
    m_folha = contagem::carrega(dmConn->zConnR, cod);
    m_alterado = false;
    mostra();
}

void Tfm_contagem::mostra()
{
    m_mostrando = true;
    const contagem::Folha &f = m_folha;
    dtCulto->setDate(f.data);
    cbCulto->setCurrentText(f.culto);
    // findData gives -1 for a code missing from the combo, such as an inactive fund skipped by
    // enche. std::max then falls back to the first item, and leCabecalho reads that item back into
    // the sheet.
    cbFundo->setCurrentIndex(std::max(0, cbFundo->findData(f.fundo)));
    cbConta->setCurrentIndex(std::max(0, cbConta->findData(f.conta)));
    cbContaBanco->setCurrentIndex(std::max(0, cbContaBanco->findData(f.contaBanco)));
    edConferente1->setText(f.conferente1);
    edConferente2->setText(f.conferente2);
    for (int r = 0; r < tbDinheiro->rowCount(); ++r) {
        const Centavos d = tbDinheiro->item(r, 0)->data(Qt::UserRole).toLongLong();
        const bool cedula = tbDinheiro->item(r, 0)->data(Qt::UserRole + 1).toBool();
        // The quantities of every line with this denomination and kind are added, so two lines of
        // the same note show as one row.
        int q = 0;
        for (const contagem::Item &i : f.itens)
            if (i.denominacao == d && i.tipo == (cedula ? Tipo::Cedula : Tipo::Moeda))
                q += i.quantidade;
        static_cast<QSpinBox *>(tbDinheiro->cellWidget(r, 1))->setValue(q);
    }
    mostraOutros();
    m_mostrando = false;
    // Reading the widgets back makes the sheet match what is shown: culto upper-cased, any
    // fallback combo choices, and the cash lines in table order.
    leCabecalho();
    totais();
    habilita();
}

void Tfm_contagem::mostraOutros()
{
    // Only the non-cash lines, in their order in itens. Row r of tbOutros is the r-th such line,
    // and btRemoverClick relies on that.
    QList<contagem::Item> outros;
    for (const contagem::Item &i : std::as_const(m_folha.itens))
        if (i.tipo != Tipo::Cedula && i.tipo != Tipo::Moeda)
            outros << i;
    tbOutros->setRowCount(int(outros.size()));
    for (int r = 0; r < outros.size(); ++r) {
        const contagem::Item &i = outros[r];
        QString quem = i.descricao;
        if (i.tipo == Tipo::Envelope) {
            // An envelope shows the member's name from the loaded list, or "membro" when that
            // member is not offered there, followed by the code.
            const int idx = cbMembro->findData(i.membro);
            quem = QStringLiteral("%1 (%2)").arg(idx >= 0 ? cbMembro->itemText(idx) : QStringLiteral("membro")).arg(i.membro);
        }
        tbOutros->setItem(r, 0, new QTableWidgetItem(nomeTipo(i.tipo)));
        tbOutros->setItem(r, 1, new QTableWidgetItem(quem));
        tbOutros->setItem(r, 2, new QTableWidgetItem(i.tipo == Tipo::Envelope ? i.destino : QString()));
        auto *v = new QTableWidgetItem(dinheiro(i.valor));
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tbOutros->setItem(r, 3, v);
    }
}

// The header and the notes and coins as typed, into the sheet.
void Tfm_contagem::leCabecalho()
{
    contagem::Folha &f = m_folha;
    f.data = dtCulto->date();
    f.culto = cbCulto->currentText().trimmed().toUpper();
    f.fundo = cbFundo->currentData().toInt();
    f.conta = cbConta->currentData().toInt();
    f.contaBanco = cbContaBanco->currentData().toInt();
    f.conferente1 = edConferente1->text();
    f.conferente2 = edConferente2->text();
    QList<contagem::Item> itens;
    // The cash lines are rebuilt from the spin boxes, one per nonzero quantity, ahead of the
    // non-cash lines. The non-cash lines are carried over from the sheet unchanged.
    for (int r = 0; r < tbDinheiro->rowCount(); ++r) {
        const int q = static_cast<QSpinBox *>(tbDinheiro->cellWidget(r, 1))->value();
        if (q == 0)
            continue;
        contagem::Item i;
        i.tipo = tbDinheiro->item(r, 0)->data(Qt::UserRole + 1).toBool() ? Tipo::Cedula : Tipo::Moeda;
        i.denominacao = tbDinheiro->item(r, 0)->data(Qt::UserRole).toLongLong();
        i.quantidade = q;
        itens << i;
    }
    for (const contagem::Item &i : std::as_const(f.itens))
        if (i.tipo != Tipo::Cedula && i.tipo != Tipo::Moeda)
            itens << i;
    f.itens = itens;
}

void Tfm_contagem::alterou()
{
    // Ignores the signals that mostra's own updates fire.
    if (m_mostrando)
        return;
    if (m_folha.lancada()) { // shown as it was entered: nothing typed on it sticks
        mostra();
        return;
    }
    // New, open, print and enter check this flag before discarding or saving.
    m_alterado = true;
    leCabecalho();
    totais();
}

void Tfm_contagem::totais()
{
    const contagem::Folha &f = m_folha;
    for (int r = 0; r < tbDinheiro->rowCount(); ++r) {
        const int q = static_cast<QSpinBox *>(tbDinheiro->cellWidget(r, 1))->value();
        // The row's value is quantity times the denomination in cents: 3 of a note stored as 5000
        // give 15000. A zero quantity leaves the cell blank.
        tbDinheiro->item(r, 2)->setText(q ? dinheiro(q * tbDinheiro->item(r, 0)->data(Qt::UserRole).toLongLong()) : QString());
    }
    // The figures come from the Folha totals, so envelopes count inside Dinheiro, and the loose
    // offering is that cash less the envelopes.
    lbTotais->setText(QStringLiteral("<b>Dinheiro:</b> %1 &nbsp; <b>Envelopes:</b> %2 (dízimos %3) &nbsp; "
                                     "<b>Oferta avulsa em dinheiro:</b> %4<br/><b>Cheques:</b> %5 &nbsp; <b>Cartão:</b> %6 &nbsp; "
                                     "<b>Pix:</b> %7 &nbsp; <b style=\"font-size:14px\">Total: %8</b>")
                          .arg(dinheiro(f.dinheiro()), dinheiro(f.envelopes()), dinheiro(f.dizimos()), dinheiro(f.avulsa()),
                               dinheiro(f.cheques()), dinheiro(f.cartao()), dinheiro(f.pix()), dinheiro(f.total())));
}

void Tfm_contagem::habilita()
{
    const bool lancada = m_folha.lancada();
    for (QWidget *w : std::initializer_list<QWidget *>{dtCulto, cbCulto, cbFundo, cbConta, cbContaBanco, edConferente1,
                                                       edConferente2, tbDinheiro, btAdicionar, btRemover, btGravar, cbTipo,
                                                       spValor, edDescricao})
        w->setEnabled(!lancada);
    // Envelope fields need both an editable sheet and the Envelope kind.
    for (QWidget *w : std::initializer_list<QWidget *>{cbMembro, cbDestino, cbFundoEnvelope})
        w->setEnabled(!lancada && Tipo(cbTipo->currentData().toInt()) == Tipo::Envelope);
    // Delete and enter need a saved sheet still counted. Reversal needs an entered sheet ('L', not
    // a reversed 'E'). Printing needs any saved sheet.
    btExcluir->setEnabled(!lancada && m_folha.cod > 0);
    btLancar->setEnabled(!lancada && m_folha.cod > 0);
    btEstornar->setEnabled(m_folha.situacao == u'L');
    btImprimir->setEnabled(m_folha.cod > 0);
    lbSituacao->setText(m_folha.cod == 0 ? QStringLiteral("Folha nova: grave-a, imprima-a para as assinaturas dos conferentes e "
                                                          "então lance-a no caixa.")
                        : m_folha.situacao == u'C'
                            ? QStringLiteral("Folha nº %1, contada: ainda pode ser alterada. Lançada no caixa, só se corrige por estorno.")
                                  .arg(m_folha.cod)
                        : m_folha.situacao == u'L'
                            ? QStringLiteral("Folha nº %1, lançada no caixa: não se altera mais; um erro se corrige estornando-a.")
                                  .arg(m_folha.cod)
                            : QStringLiteral("Folha nº %1, estornada.").arg(m_folha.cod));
}

void Tfm_contagem::btAdicionarClick()
{
    contagem::Item i;
    i.tipo = Tipo(cbTipo->currentData().toInt());
    // Rounded to the nearest cent: 12.34 * 100 can come out a hair under 1234 in floating point,
    // and llround still gives 1234 where truncation would give 1233.
    i.valor = std::llround(spValor->value() * 100);
    i.descricao = edDescricao->text().trimmed();
    if (i.valor <= 0) {
        ui::showMessage(QStringLiteral("Informe o valor."));
        spValor->setFocus();
        return;
    }
    if (i.tipo == Tipo::Envelope) {
        // The name typed must be a member's (the completer's pick, or typed whole).
        const int idx = cbMembro->findText(cbMembro->currentText().trimmed(), Qt::MatchFixedString);
        if (idx < 0) {
            ui::showMessage(QStringLiteral("Escolha o membro que deu o envelope."));
            cbMembro->setFocus();
            return;
        }
        // The giver is stored by code, the destination by its text and the fund by its code.
        i.membro = cbMembro->itemData(idx).toInt();
        i.destino = cbDestino->currentText();
        i.fundo = cbFundoEnvelope->currentData().toInt();
    }
    // Added straight to the sheet. Header edits are read in only at the next leCabecalho, which
    // keeps these lines.
    m_folha.itens << i;
    m_alterado = true;
    spValor->setValue(0);
    edDescricao->clear();
    // Clears the member so the next envelope cannot inherit the previous giver.
    cbMembro->setCurrentIndex(-1);
    mostraOutros();
    totais();
    cbMembro->setFocus();
}

void Tfm_contagem::btRemoverClick()
{
    const int r = tbOutros->currentRow();
    if (r < 0)
        return;
    int n = -1;
    // Finds the r-th non-cash line, with n counting them from -1. With itens [note, envelope,
    // cheque] and r = 1, the cheque at k = 2 is removed.
    for (int k = 0; k < m_folha.itens.size(); ++k)
        if (m_folha.itens[k].tipo != Tipo::Cedula && m_folha.itens[k].tipo != Tipo::Moeda && ++n == r) {
            m_folha.itens.removeAt(k);
            break;
        }
    m_alterado = true;
    mostraOutros();
    totais();
}

void Tfm_contagem::btGravarClick()
{
    if (m_folha.lancada())
        return;
    // Reads the widgets first, so the latest header and quantities are the ones validated and
    // saved.
    leCabecalho();
    // problema returns a message when the sheet cannot be saved; the sheet then stays unsaved and
    // m_alterado stays set.
    const QString erro = contagem::problema(m_folha, QDate::currentDate());
    if (!erro.isEmpty()) {
        ui::showMessage(erro);
        return;
    }
    // Shown as saved (names in capitals, the lines in their order).
    m_folha = contagem::carrega(dmConn->zConnR, contagem::grava(dmConn->zConnR, m_folha));
    // Cleared only once grava and carrega have returned. Callers test m_alterado afterwards to see
    // whether the save went through.
    m_alterado = false;
    listaFolhas();
    mostra();
}

void Tfm_contagem::btExcluirClick()
{
    // Only a saved sheet still counted can be removed.
    if (m_folha.cod == 0 || m_folha.lancada())
        return;
    if (!ui::confirm(QStringLiteral("Excluir a folha de contagem nº %1?").arg(m_folha.cod)))
        return;
    contagem::exclui(dmConn->zConnR, m_folha.cod);
    // Cleared so that btNovaClick starts the next sheet without asking to discard the deleted one.
    m_alterado = false;
    listaFolhas();
    btNovaClick();
}

void Tfm_contagem::btImprimirClick()
{
    // An unsaved sheet is either saved first or not printed at all. m_alterado still set after
    // btGravarClick means the save was refused.
    if (m_alterado) {
        if (!ui::confirm(QStringLiteral("Gravar a folha antes de imprimir?")))
            return;
        btGravarClick();
        if (m_alterado)
            return;
    }
    const contagem::Folha &f = m_folha;
    QString dinheiroHtml;
    // The cash rows come from the sheet's lines, so they print in the order the sheet holds them.
    for (const contagem::Item &i : f.itens)
        if (i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda)
            dinheiroHtml += QStringLiteral("<tr><td>%1 %2</td><td class=\"valor\">%3</td><td class=\"valor\">%4</td></tr>")
                                .arg(nomeTipo(i.tipo), dinheiro(i.denominacao))
                                .arg(i.quantidade)
                                .arg(dinheiro(i.total()));
    QString outrosHtml;
    for (const contagem::Item &i : f.itens) {
        if (i.tipo == Tipo::Cedula || i.tipo == Tipo::Moeda)
            continue;
        QString quem = i.descricao;
        if (i.tipo == Tipo::Envelope) {
            const int idx = cbMembro->findData(i.membro);
            quem = QStringLiteral("%1 (nº %2)").arg(idx >= 0 ? cbMembro->itemText(idx) : QString()).arg(i.membro);
        }
        // Names and destinations are HTML-escaped because they go into the report as table markup.
        outrosHtml += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td class=\"valor\">%4</td></tr>")
                          .arg(nomeTipo(i.tipo), quem.toHtmlEscaped(), i.tipo == Tipo::Envelope ? i.destino.toHtmlEscaped() : QString(),
                               dinheiro(i.valor));
    }
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\folhaContagem.fr3")));
    // The PDF is named after the code and the day, as contagem_<code>_<year-month-day>.
    report->setPdfName(QStringLiteral("contagem_%1_%2").arg(f.cod).arg(f.data.toString(QStringLiteral("yyyy-MM-dd"))));
    report->setVariable(QStringLiteral("numero"), QString::number(f.cod));
    report->setVariable(QStringLiteral("data"), f.data.toString(QStringLiteral("dd/MM/yyyy")));
    report->setVariable(QStringLiteral("culto"), f.culto);
    // The fund is printed from cbFundo's text, which mostra set from the sheet's fund.
    report->setVariable(QStringLiteral("fundo"), cbFundo->currentText());
    report->setVariable(QStringLiteral("conferente1"), f.conferente1);
    report->setVariable(QStringLiteral("conferente2"), f.conferente2);
    report->setVariable(QStringLiteral("situacao"), situacaoDe(f.situacao));
    report->setVariable(QStringLiteral("linhasDinheiro"), dinheiroHtml);
    report->setVariable(QStringLiteral("linhasOutros"), outrosHtml);
    report->setVariable(QStringLiteral("totalDinheiro"), dinheiro(f.dinheiro()));
    report->setVariable(QStringLiteral("totalEnvelopes"), dinheiro(f.envelopes()));
    report->setVariable(QStringLiteral("totalDizimos"), dinheiro(f.dizimos()));
    report->setVariable(QStringLiteral("avulsa"), dinheiro(f.avulsa()));
    report->setVariable(QStringLiteral("cheques"), dinheiro(f.cheques()));
    report->setVariable(QStringLiteral("cartao"), dinheiro(f.cartao()));
    report->setVariable(QStringLiteral("pix"), dinheiro(f.pix()));
    report->setVariable(QStringLiteral("total"), dinheiro(f.total()));
    report->prepare();
    report->showPreview();
}

void Tfm_contagem::btLancarClick()
{
    // Only a saved sheet not yet entered can be entered. Pending edits are saved first, and a
    // refused save stops here.
    if (m_folha.cod == 0 || m_folha.lancada())
        return;
    if (m_alterado) {
        btGravarClick();
        if (m_alterado)
            return;
    }
    if (!ui::confirm(QStringLiteral("Lançar a folha nº %1 no caixa (%2)? Depois de lançada ela não se altera mais.")
                         .arg(m_folha.cod)
                         .arg(dinheiro(m_folha.total()))))
        return;
    // contagem::lanca enters the sheet in one transaction. The reload then shows it as entered,
    // which locks the editing widgets through habilita.
    const QList<contagem::Lancamento> feitos = contagem::lanca(dmConn->zConnR, m_folha.cod);
    m_folha = contagem::carrega(dmConn->zConnR, m_folha.cod);
    listaFolhas();
    mostra();
    ui::showMessage(QStringLiteral("Folha nº %1 lançada: %2 lançamento(s), %3.")
                        .arg(m_folha.cod)
                        .arg(feitos.size())
                        .arg(dinheiro(m_folha.total())));
    // The cash counted goes to the bank: proposed, never assumed.
    if (m_folha.dinheiro() > 0 && m_folha.contaBanco > 0
        && ui::confirm(QStringLiteral("Registrar o depósito de %1 de %2 em %3, em %4?")
                           .arg(dinheiro(m_folha.dinheiro()), cbConta->currentText(), cbContaBanco->currentText(),
                                m_folha.data.toString(QStringLiteral("dd/MM/yyyy"))))) {
        // The question shows the sheet's day; deposita uses today instead when that month is
        // closed.
        contagem::deposita(dmConn->zConnR, m_folha.cod);
        ui::showMessage(QStringLiteral("Depósito registrado em \"Transferências entre Contas\"."));
    }
}

void Tfm_contagem::btEstornarClick()
{
    // Only an entered sheet ('L') can be reversed, and only with a reason that is not blank.
    if (m_folha.situacao != u'L')
        return;
    const QString motivo = ui::askText(QStringLiteral("Estornar a folha nº %1").arg(m_folha.cod),
                                   QStringLiteral("Motivo do estorno:"), this);
    if (motivo.trimmed().isEmpty())
        return;
    // Each of the sheet's entries gets its reversal, dated today. The reload then shows the sheet
    // as reversed, which disables every edit and the reversal button.
    const QList<contagem::Lancamento> feitos = contagem::estorna(dmConn->zConnR, m_folha.cod, motivo);
    m_folha = contagem::carrega(dmConn->zConnR, m_folha.cod);
    listaFolhas();
    mostra();
    ui::showMessage(QStringLiteral("Folha nº %1 estornada: %2 estorno(s) lançado(s) hoje.").arg(m_folha.cod).arg(feitos.size()));
}

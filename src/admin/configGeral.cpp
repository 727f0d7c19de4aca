/*
 * Edits the church's single config row through data-aware edits bound to dm1->dsConfig, and saves
 * three other settings straight to the database: each payment method's account, the church's Pix
 * data, and whether the dashboard opens at sign-in. The config edits take typing only while
 * dm1->tbConfig is in edit mode, which the navigator controls; saveEdits and cancelEdits post or
 * cancel that row and formClose closes the table. The account combos and the dashboard checkbox
 * write as soon as they change, while the Pix fields are written only by btGravarPixClick. The
 * poster buttons fill dt2->Report1 through pix::preparaCartaz from the connection, so unsaved
 * typing in the Pix fields does not reach a poster.
 */
#include "admin/configGeral.h"

#include "app/profu/profu.h"
#include "bank/pix.h"
#include "data/dm2.h"
#include "report/report.h"
#include "data/dm_matriz.h"
#include "data/dmConexao.h"
#include "treasury/camposLancamento.h"
#include "treasury/tesouraria.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "panel/painel.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfmConfig *fmConfig = nullptr;

TfmConfig::TfmConfig(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fmConfig"));
    setWindowTitle(QStringLiteral("Configurações Gerais do OVELIO"));
    setEditedDataset(dm1->tbConfig);
    setStyleSheet(QStringLiteral("TfmConfig { background: #2f8f8f; } QLabel { color: white; }"));
    auto *outer = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Dados Gerais da Igreja"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    outer->addWidget(Label1, 0, Qt::AlignHCenter);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    db::DataSource *ds = dm1->dsConfig;
    // A limit of 0 or less leaves the edit without a length limit; the caption gets "&" so its
    // first letter is a shortcut, and the buddy sends that shortcut to the edit.
    auto edit = [&](const char *name, const char *field, int limit, int row, int column, const QString &caption,
                    int span = 1) {
        ui::DBEdit *e = telas::dbEdit(ds, name, field, false);
        if (limit > 0)
            e->setLengthLimit(limit);
        QLabel *l = telas::captioned(g, row, column, QStringLiteral("&") + caption, e, span);
        l->setBuddy(e);
        return e;
    };
    DBEdit4 = edit("DBEdit4", "pastor", 25, 0, 0, QStringLiteral("Pastor da Igreja"));
    DBEdit2 = edit("DBEdit2", "tesoureiro1", 25, 0, 1, QStringLiteral("1o. Tesoureiro"));
    DBEdit3 = edit("DBEdit3", "tesoureiro2", 25, 0, 2, QStringLiteral("2o. Tesoureiro"));
    DBEdit5 = edit("DBEdit5", "nomeIgreja", 20, 2, 0, QStringLiteral("Nome da Igreja"));
    DBEdit6 = edit("DBEdit6", "siteIgreja", 30, 2, 1, QStringLiteral("Site da Igreja"));
    // The site address is kept in lower case as it is typed.
    DBEdit6->setCharCase(ui::CharCase::Lower);
    // The address spans all three columns, the only edit that does.
    DBEdit9 = edit("DBEdit9", "enderecoIgreja", 45, 4, 0, QStringLiteral("Endereço da Igreja"), 3);
    DBEdit7 = edit("DBEdit7", "faceIgreja", 45, 6, 0, QStringLiteral("Facebook"));
    DBEdit8 = edit("DBEdit8", "instaIgreja", 45, 6, 1, QStringLiteral("Instagram"));
    DBEdit10 = edit("DBEdit10", "telIgreja", 45, 6, 2, QStringLiteral("Telefone da Igreja"));
    for (ui::DBEdit *e : {DBEdit4, DBEdit2, DBEdit3, DBEdit5, DBEdit6, DBEdit9, DBEdit7, DBEdit8, DBEdit10})
        e->setMinimumWidth(260);

    DBNavigator1 = new ui::DBNavigator;
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(ds);
    // No insert or delete button is shown, so from here the row can only be edited, posted,
    // cancelled or reloaded.
    DBNavigator1->setVisibleButtons({ui::DBNavigator::Edit, ui::DBNavigator::Post, ui::DBNavigator::Cancel,
                                     ui::DBNavigator::Refresh});
    DBNavigator1->button(ui::DBNavigator::Edit)->setToolTip(QStringLiteral("Editar Campos"));
    DBNavigator1->button(ui::DBNavigator::Post)->setToolTip(QStringLiteral("Gravar Dados"));
    DBNavigator1->button(ui::DBNavigator::Cancel)->setToolTip(QStringLiteral("Cancelar Alterações"));
    DBNavigator1->button(ui::DBNavigator::Refresh)->setToolTip(QStringLiteral("Atualizar Dados"));
    outer->addWidget(DBNavigator1, 0, Qt::AlignHCenter);

    auto *formas = new QGroupBox(QStringLiteral("Conta de cada forma de pagamento"));
    formas->setObjectName(QStringLiteral("gbFormas"));
    formas->setStyleSheet(QStringLiteral("QGroupBox { color: white; font-weight: bold; }"));
    auto *fg = new QGridLayout(formas);
    db::Connection &conn = dmConn->zConnR;
    const QList<tesouraria::Item> contas = tesouraria::contas(conn);
    const QList<tesouraria::Item> lista = tesouraria::formas(conn);
    for (int i = 0; i < lista.size(); ++i) {
        const tesouraria::Item &forma = lista[i];
        auto *c = new QComboBox;
        c->setObjectName(QStringLiteral("cbContaForma%1").arg(forma.cod));
        c->setAccessibleName(QStringLiteral("Conta de %1").arg(forma.nome));
        // Item 0 carries 0, which the activated handler stores as NULL, meaning no fixed account
        // for that method.
        c->addItem(QStringLiteral("(a escolher em cada lançamento: Caixa)"), 0);
        for (const tesouraria::Item &conta : contas)
            if (conta.ativo || conta.cod == forma.conta)
                c->addItem(conta.nome, conta.cod);
        // findData gives -1 when the stored account matches no item; qMax then falls back to item
        // 0.
        c->setCurrentIndex(qMax(0, c->findData(forma.conta)));
        auto *l = new QLabel(forma.nome);
        l->setBuddy(c);
        // Two methods per row: the fourth method (i = 3) goes to row 1, label in column 2 and
        // combo in column 3.
        fg->addWidget(l, i / 2, (i % 2) * 2);
        fg->addWidget(c, i / 2, (i % 2) * 2 + 1);
        // The code is copied into the lambda because lista is gone once the constructor returns.
        const int cod = forma.cod;
        // activated fires only on a user's choice, not on the setCurrentIndex above, so building
        // the combos writes nothing.
        connect(c, &QComboBox::activated, this, [c, cod] {
            ui::guarded([c, cod] {
                const int conta = c->currentData().toInt();
                dmConn->zConnR.execute(QStringLiteral("UPDATE forma_pagamento SET cod_conta = :c WHERE cod_forma = :f"),
                                       {{QStringLiteral("c"), conta > 0 ? QVariant(conta) : QVariant()},
                                        {QStringLiteral("f"), cod}});
                // The write comes before the lists are reloaded, so they already see the new
                // account.
                tesouraria::recarregaListas();
            });
        });
        contaDaForma << c;
    }
    outer->addWidget(formas);

    auto *pix = new QGroupBox(QStringLiteral("Pix da igreja (cartaz e recibos de dízimo)"));
    pix->setObjectName(QStringLiteral("gbPix"));
    pix->setStyleSheet(QStringLiteral("QGroupBox { color: white; font-weight: bold; }"));
    auto *pg = new QGridLayout(pix);
    // The Pix data is read once, when the screen is built.
    const pix::DadosPix dados = pix::dadosDaIgreja(conn);
    const auto linha = [&](const char *nome, const QString &legenda, const QString &valor, int tamanho, int coluna) {
        auto *e = new QLineEdit(valor);
        e->setObjectName(QString::fromLatin1(nome));
        e->setMaxLength(tamanho);
        telas::captioned(pg, 0, coluna, legenda, e);
        return e;
    };
    edPixChave = linha("edPixChave", QStringLiteral("Chave (CPF, CNPJ, e-mail, +55 telefone ou aleatória)"), dados.chave, 77, 0);
    edPixChave->setMinimumWidth(300);
    edPixTitular = linha("edPixTitular", QStringLiteral("Titular (como o banco mostra)"), dados.titular, 25, 1);
    edPixCidade = linha("edPixCidade", QStringLiteral("Cidade"), dados.cidade, 15, 2);
    lbPix = new QLabel;
    lbPix->setObjectName(QStringLiteral("lbPix"));
    lbPix->setWordWrap(true);
    pg->addWidget(lbPix, 2, 0, 1, 3);
    btGravarPix = new QPushButton(QStringLiteral("Gravar Pix"));
    btGravarPix->setObjectName(QStringLiteral("btGravarPix"));
    btCartazA4 = new QPushButton(QStringLiteral("Cartaz Pix A4"));
    btCartazA4->setObjectName(QStringLiteral("btCartazA4"));
    btCartazA5 = new QPushButton(QStringLiteral("Cartaz Pix A5"));
    btCartazA5->setObjectName(QStringLiteral("btCartazA5"));
    pg->addWidget(btGravarPix, 1, 3);
    pg->addWidget(btCartazA4, 1, 4);
    pg->addWidget(btCartazA5, 1, 5);
    // An empty key shows the no-Pix note; otherwise the validator's error text, or the key's type
    // name when there is no error.
    const auto mostraTipo = [this] {
        const pix::Chave k = pix::validaChave(edPixChave->text());
        lbPix->setText(edPixChave->text().trimmed().isEmpty()
                           ? QStringLiteral("Sem chave Pix: os recibos saem sem o código.")
                           : k.erro.isEmpty() ? QStringLiteral("Chave do tipo %1.").arg(pix::nomeDoTipo(k.tipo)) : k.erro);
    };
    mostraTipo();
    connect(edPixChave, &QLineEdit::textChanged, this, mostraTipo);
    connect(btGravarPix, &QPushButton::clicked, this, [this] { ui::guarded([this] { btGravarPixClick(); }); });
    connect(btCartazA4, &QPushButton::clicked, this, [this] { ui::guarded([this] { cartaz(false); }); });
    connect(btCartazA5, &QPushButton::clicked, this, [this] { ui::guarded([this] { cartaz(true); }); });
    outer->addWidget(pix);
    ckPainel = new QCheckBox(QStringLiteral("Abrir o Painel ao entrar (finanças e membros, conforme o perfil)"));
    ckPainel->setObjectName(QStringLiteral("ckPainel"));
    ckPainel->setStyleSheet(QStringLiteral("QCheckBox { color: white; font-weight: bold; }"));
    ckPainel->setChecked(painel::abreAoEntrar(conn));
    // Saved as it is ticked, as the methods' accounts are.
    connect(ckPainel, &QCheckBox::toggled, this, [this](bool on) {
        ui::guarded([&] { painel::defineAbreAoEntrar(dmConn->zConnR, on); });
    });
    outer->addWidget(ckPainel);
    outer->addStretch(1);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);
    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    // The edits take typing while the navigator has the row in edit mode.
    connect(dm1->tbConfig, &db::Dataset::stateChanged, this, [this] { profu::campos(this, !editing()); });
    setMinimumSize(926, 640);
    telas::fixAndCentre(this);
}

TfmConfig::~TfmConfig()
{
    if (fmConfig == this)
        fmConfig = nullptr;
}

void TfmConfig::saveEdits()
{
    dm1->tbConfig->post(); // written at once
}

void TfmConfig::cancelEdits()
{
    dm1->tbConfig->cancel();
}

void TfmConfig::btGravarPixClick()
{
    // An empty error means the data was written; on an error the focus goes back to the key. A
    // blank key is accepted and reported as removed from receipts.
    const QString erro = pix::gravaDados(dmConn->zConnR, {edPixChave->text(), edPixTitular->text(), edPixCidade->text()});
    if (!erro.isEmpty()) {
        ui::showMessage(erro);
        edPixChave->setFocus();
        return;
    }
    ui::showMessage(edPixChave->text().trimmed().isEmpty() ? QStringLiteral("Pix da igreja retirado dos recibos.")
                                                           : QStringLiteral("Pix da igreja gravado."));
}

void TfmConfig::cartaz(bool a5)
{
    report::Report *report = dt2->Report1;
    // An empty error means the report is ready; any message is shown and nothing is previewed.
    const QString erro = pix::preparaCartaz(*report, dmConn->zConnR, a5 ? QPageSize::A5 : QPageSize::A4);
    if (!erro.isEmpty()) {
        ui::showMessage(erro);
        return;
    }
    report->prepare();
    report->showPreview();
}

void TfmConfig::formClose()
{
    dm1->tbConfig->close();
}

/*
 * Shows headquarters a church's transfers of one reference year, month by month: whether the
 * receipt was sent and settled, and the receipt itself, with buttons to settle or unsettle the
 * chosen month. Choosing a year reloads `dm1->tb_repasse` for it through `carregaAno`, and
 * `mostraAno` repaints the twelve rows, keeping each sent month's `cod_rep` in `m_comprovante`. A
 * month's radio button then reads that row's receipt into `m_mostrado` for display and printing.
 * `marca` reloads the year, finds the chosen month's sent row in the opposite state and changes it
 * over a separate connection built from the headquarters settings, then reloads and repaints.
 * Months are matched as exact text against `meses()`, so any other `mes_ref` is ignored.
 */
#include "finance/relatorio_repasse.h"
#include "app/settings.h"
#include "data/dmConexao.h"

#include "data/dmConexao.h"
#include "data/dm_matriz.h"
#include "finance/sede.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "data/dm2.h"
#include "finance/registrarRepasse.h"
#include "report/report.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

Tfm_listaRepasse *fm_listaRepasse = nullptr;

namespace {
// Sets the object name as well as the text; the month labels get names "Label3" to "Label14" this
// way.
QLabel *novoRotulo(const char *name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}
} // namespace

// Index 0 is JAN. `mes_ref` must equal one of these texts exactly, for instance the four-letter
// "MAIO".
const QStringList &Tfm_listaRepasse::meses()
{
    static const QStringList list = {QStringLiteral("JAN"), QStringLiteral("FEV"), QStringLiteral("MAR"),
                                     QStringLiteral("ABR"), QStringLiteral("MAIO"), QStringLiteral("JUN"),
                                     QStringLiteral("JUL"), QStringLiteral("AGO"), QStringLiteral("SET"),
                                     QStringLiteral("OUT"), QStringLiteral("NOV"), QStringLiteral("DEZ")};
    return list;
}

Tfm_listaRepasse::Tfm_listaRepasse(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_listaRepasse"));
    setWindowTitle(QStringLiteral("Relatórios dos Repasses"));
    setModal(false);

    // The years are read over `zConnR`, sorted by year. `formShow` reopens them so a year added
    // since shows up.
    m_anos = new db::Dataset(QStringLiteral("qAnosRef"), &dmConn->zConnR, this);
    m_anos->sql() << QStringLiteral("SELECT cod_anoRef, ano FROM anoref ORDER BY ano");
    m_dsAnos = new db::DataSource(QStringLiteral("dsAnosRef"), m_anos, this);

    auto *outer = new QHBoxLayout(this);
    auto *esquerda = new QVBoxLayout;
    outer->addLayout(esquerda);

    auto *escolha = new QGridLayout;
    esquerda->addLayout(escolha);
    DBLookupComboBox1 = new ui::DBLookupComboBox;
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    // The list shows `ano`, while `keyValue` gives `cod_anoRef`, which `carregaAno` binds as
    // `pAnoRef`.
    DBLookupComboBox1->setListSource(m_dsAnos);
    DBLookupComboBox1->setKeyField(QStringLiteral("cod_anoRef"));
    DBLookupComboBox1->setListField(QStringLiteral("ano"));
    DBLookupComboBox1->setMinimumWidth(100);
    Label1 = novoRotulo("Label1", QStringLiteral("Ano:"));
    Label1->setBuddy(DBLookupComboBox1);
    escolha->addWidget(Label1, 0, 0);
    escolha->addWidget(DBLookupComboBox1, 0, 1);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(meses());
    ComboBox1->setMaxVisibleItems(12);
    Label31 = novoRotulo("Label31", QStringLiteral("Mês:"));
    Label31->setBuddy(ComboBox1);
    escolha->addWidget(Label31, 1, 0);
    escolha->addWidget(ComboBox1, 1, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Baixar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Rejeitar"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    escolha->addWidget(BitBtn1, 0, 2);
    escolha->addWidget(BitBtn2, 1, 2);

    // The situation: a line a month, dashes between them.
    auto *situacao = new QGridLayout;
    situacao->setVerticalSpacing(0);
    esquerda->addLayout(situacao);
    Label2 = novoRotulo("Label2", QStringLiteral("Situação"));
    Label2->setStyleSheet(QStringLiteral("font-weight: bold;"));
    situacao->addWidget(Label2, 0, 0, 1, 4, Qt::AlignCenter);
    Label30 = novoRotulo("Label30", QStringLiteral("Mês"));
    Label15 = novoRotulo("Label15", QStringLiteral("Enviado"));
    Label16 = novoRotulo("Label16", QStringLiteral("Baixado"));
    Label29 = novoRotulo("Label29", QStringLiteral("Visualizar"));
    situacao->addWidget(Label30, 1, 0);
    situacao->addWidget(Label15, 1, 1, Qt::AlignCenter);
    situacao->addWidget(Label16, 1, 2, Qt::AlignCenter);
    situacao->addWidget(Label29, 1, 3, Qt::AlignCenter);
    const QString tracos(68, u'-');
    for (int k = 1; k <= 12; ++k) {
        // Rows 0 and 1 hold the title and headers; month k puts its dashes on row 2k and its boxes
        // on row 2k+1, so DEZ uses rows 24 and 25.
        const int linha = 2 * k;
        auto *tracejado = new QLabel(tracos);
        tracejado->setStyleSheet(QStringLiteral("color: #888;"));
        situacao->addWidget(tracejado, linha, 0, 1, 4);
        // Month k is labelled "Label" plus k+2, so JAN is Label3 and DEZ is Label14.
        m_rotulos[size_t(k - 1)] = novoRotulo(QStringLiteral("Label%1").arg(k + 2).toLatin1().constData(), meses().at(k - 1));
        situacao->addWidget(rotulo(k), linha + 1, 0);
        for (int c = 0; c < 2; ++c) {
            auto *caixa = new QCheckBox;
            // Month k gets CheckBox(2k-1) for sent and CheckBox(2k) for settled, stored at indexes
            // 2k-2 and 2k-1. MAR (k=3), for example, gets CheckBox5 at index 4 and CheckBox6 at
            // index 5.
            caixa->setObjectName(QStringLiteral("CheckBox%1").arg(2 * k - 1 + c));
            // The boxes only display; changes go through the Baixar and Rejeitar buttons.
            caixa->setEnabled(false);
            caixa->setAccessibleName((c == 0 ? QStringLiteral("Enviado ") : QStringLiteral("Baixado ")) + meses().at(k - 1));
            m_caixas[size_t(2 * k - 2 + c)] = caixa;
            situacao->addWidget(caixa, linha + 1, 1 + c, Qt::AlignCenter);
        }
        auto *ver = new QRadioButton;
        ver->setObjectName(QStringLiteral("RadioButton%1").arg(k));
        ver->setEnabled(false);
        ver->setAccessibleName(QStringLiteral("Visualizar ") + meses().at(k - 1));
        m_visualizar[size_t(k - 1)] = ver;
        situacao->addWidget(ver, linha + 1, 3, Qt::AlignCenter);
        // `k` is captured by value, so each button opens its own month.
        connect(ver, &QRadioButton::clicked, this, [this, k] { ui::guarded([this, k] { mostraComprovante(k); }); });
    }
    esquerda->addStretch(1);

    auto *direita = new QVBoxLayout;
    outer->addLayout(direita, 1);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    direita->addWidget(Image1, 0, Qt::AlignRight);
    Image2 = new QLabel;
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAccessibleName(QStringLiteral("Comprovante"));
    Image2->setMinimumSize(360, 460);
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setFrameShape(QFrame::StyledPanel);
    direita->addWidget(Image2, 1);
    BitBtnImprimir = new QPushButton(QStringLiteral("Imprimir Comprovante"));
    BitBtnImprimir->setObjectName(QStringLiteral("BitBtnImprimir"));
    BitBtnImprimir->setEnabled(false);
    direita->addWidget(BitBtnImprimir, 0, Qt::AlignRight);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    // `activated` fires only on a user's choice, not on `formShow`'s `setCurrentIndex(-1)`, so
    // showing the screen loads no year.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { DBLookupComboBox1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    connect(BitBtnImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnImprimirClick(); }); });
    telas::fixAndCentre(this);
}

Tfm_listaRepasse::~Tfm_listaRepasse()
{
    if (fm_listaRepasse == this)
        fm_listaRepasse = nullptr;
}

// With no year chosen and `tb_repasse` emptied at the last close, `mostraAno` only clears the
// rows.
void Tfm_listaRepasse::formShow()
{
    m_anos->close();
    m_anos->open();
    DBLookupComboBox1->setCurrentIndex(-1);
    mostraAno();
}

// Rows come ordered by `cod_rep`, so for a month with several rows the last one read is the
// highest key, and its key stays in `m_comprovante`.
void Tfm_listaRepasse::carregaAno()
{
    // The receipts themselves stay on the server until one is asked for.
    telas::reabre(dm1->tb_repasse,
                  {QStringLiteral("SELECT * FROM repasse"), QStringLiteral("WHERE cod_anoRef = :pAnoRef ORDER BY cod_rep")},
                  {{QStringLiteral("pAnoRef"), DBLookupComboBox1->keyValue()}});
}

// Every box unticked and off; then, month by month, what the year's rows say.
void Tfm_listaRepasse::mostraAno()
{
    for (QCheckBox *c : m_caixas) {
        c->setChecked(false);
        c->setEnabled(false);
    }
    for (QRadioButton *r : m_visualizar) {
        // While auto-exclusive, a checked radio button ignores `setChecked(false)`, so exclusivity
        // is lifted just long enough to untick it.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
        r->setEnabled(false);
    }
    // 0 marks "no receipt"; `mostraComprovante` returns early on it.
    m_comprovante.fill(0);
    Image2->clear();
    m_mostrado.clear();
    BitBtnImprimir->setEnabled(false);
    db::Dataset *t = dm1->tb_repasse;
    // With no year loaded the rows stay blank without a message.
    if (!t->active())
        return;
    if (t->isEmpty()) {
        ui::showMessage(QStringLiteral("Não Existem Comprovantes para o Ano de ") + DBLookupComboBox1->currentText());
        return;
    }
    const int mes = t->fieldIndex(QStringLiteral("mes_ref"));
    const int foiEnviado = t->fieldIndex(QStringLiteral("enviado"));
    const int baixa = t->fieldIndex(QStringLiteral("baixa"));
    const int chave = t->fieldIndex(QStringLiteral("cod_rep"));
    for (int row = 0; row < t->recordCount(); ++row) {
        // Only rows whose `enviado` is exactly 1 are shown; others leave their month blank.
        if (t->valueAt(row, foiEnviado).toInt() != 1)
            continue;
        // `indexOf` gives -1 for an unknown month, so k is 0 and the row is skipped; "MAR" gives
        // 2, so k is 3.
        const int k = int(meses().indexOf(t->valueAt(row, mes).toString())) + 1;
        if (k <= 0)
            continue;
        enviado(k)->setChecked(true);
        visualizar(k)->setEnabled(true);
        m_comprovante[size_t(k - 1)] = t->valueAt(row, chave).toInt();
        // `baixa` is compared as trimmed text. Once any sent row of the month ticks the box, a
        // later row of that month does not untick it.
        if (t->valueAt(row, baixa).toString().trimmed() == QLatin1String("1"))
            baixado(k)->setChecked(true);
    }
}

// Nothing happens until a year with a key is chosen.
void Tfm_listaRepasse::DBLookupComboBox1Click()
{
    if (!DBLookupComboBox1->keyValue().isValid())
        return;
    carregaAno();
    mostraAno();
}

// Settles (or takes back) the chosen month's receipt of the chosen year.
void Tfm_listaRepasse::marca(const QString &pergunta, bool baixar)
{
    if (!DBLookupComboBox1->keyValue().isValid()) {
        ui::showMessage(QStringLiteral("Escolha o Ano de Referência!"));
        return;
    }
    // Only headquarters settles: through its own account, never the church's.
    const Settings &s = appSettings();
    // An empty headquarters login stops here with `sede::semContaDaSede`'s message, before any
    // question is asked.
    if (s.sede.user.isEmpty()) {
        ui::showMessage(sede::semContaDaSede());
        return;
    }
    if (!ui::confirm(pergunta)) {
        ui::showMessage(QStringLiteral("Operação Abortada!"));
        return;
    }
    carregaAno(); // as the server has it now (another workstation may have marked it)
    db::Dataset *t = dm1->tb_repasse;
    const int mes = t->fieldIndex(QStringLiteral("mes_ref"));
    const int enviado = t->fieldIndex(QStringLiteral("enviado"));
    const int baixa = t->fieldIndex(QStringLiteral("baixa"));
    int achado = -1;
    // The first matching row is taken. Settling needs a sent row not yet settled; unsettling needs
    // a settled one. With instalment 1 settled and its complement not, Baixar finds the complement
    // and Rejeitar finds instalment 1.
    for (int row = 0; row < t->recordCount() && achado < 0; ++row) {
        const bool baixado = t->valueAt(row, baixa).toString().trimmed() == QLatin1String("1");
        if (t->valueAt(row, mes).toString() == ComboBox1->currentText() && t->valueAt(row, enviado).toInt() == 1
            && baixado != baixar)
            achado = row;
    }
    if (achado < 0) {
        mostraAno();
        ui::showMessage(baixar ? QStringLiteral("!! ERRO !! Comprovante Não ENVIADO ou Comprovante já BAIXADO! Verifique sua Ação!")
                               : QStringLiteral("!! ERRO !! Comprovante Não ENVIADO ou Comprovante sem BAIXA! Verifique sua Ação!"));
        return;
    }
    // A connection of its own, from `s.sedeParams()`, so the change is made with headquarters'
    // account and not the church's `zConnR`.
    db::Connection contaDaSede;
    contaDaSede.connect(s.sedeParams());
    // The church's database name and the row's `cod_rep` identify the transfer; `sede::baixa`
    // reports whether it changed anything.
    const bool feito = sede::baixa(contaDaSede, dmConn->zConnR.params().database,
                                   t->valueAt(achado, t->fieldIndex(QStringLiteral("cod_rep"))).toInt(), baixar);
    // The year is reloaded in both outcomes so the boxes show what the server holds.
    carregaAno();
    if (!feito) { // marked meanwhile by another workstation
        mostraAno();
        ui::showMessage(QStringLiteral("Outra estação já mudou a baixa deste comprovante: veja como ficou."));
        return;
    }
    mostraAno();
    ui::showMessage(QStringLiteral("Atualizando os Dados.....Ok!"));
}

void Tfm_listaRepasse::BitBtn1Click()
{
    // The question names the month picked in `ComboBox1`, which is also the month `marca` searches
    // for.
    marca(QStringLiteral("!!ATENÇÃO!! ->Deseja marcar como Baixado o Comprovante do Mês ") + ComboBox1->currentText()
              + QLatin1Char('?'),
          true);
}

void Tfm_listaRepasse::BitBtn2Click()
{
    marca(QStringLiteral("!!ATENÇÃO!! ->Deseja DESMARCAR este Comprovante do Mês ") + ComboBox1->currentText()
              + QLatin1Char('?'),
          false);
}

// The receipt of month k, read from the server when asked for.
void Tfm_listaRepasse::mostraComprovante(int k)
{
    // `m_mesMostrado` is set even when the month has no receipt, and printing names its file after
    // that month.
    const int chave = m_comprovante.at(size_t(k - 1));
    Image2->clear();
    m_mostrado.clear();
    m_mesMostrado = k;
    BitBtnImprimir->setEnabled(false);
    if (chave <= 0)
        return;
    // The year's row of that receipt; its picture is read now, by its key.
    db::Dataset *t = dm1->tb_repasse;
    const int chaveAt = t->fieldIndex(QStringLiteral("cod_rep"));
    const int comprovante = t->fieldIndex(QStringLiteral("comprovante"));
    // The receipt is taken from the loaded rows by key. If no row matches, `m_mostrado` stays
    // empty.
    for (int row = 0; row < t->recordCount(); ++row)
        if (t->valueAt(row, chaveAt).toInt() == chave) {
            m_mostrado = t->valueAt(row, comprovante).toByteArray();
            break;
        }
    // A picture, or a PDF's first page (printing gives every page).
    const QImage imagem = ui::documentPage(m_mostrado, 0, Image2->contentsRect().size());
    if (imagem.isNull()) {
        Image2->setText(QStringLiteral("Comprovante sem imagem"));
        return;
    }
    Image2->setPixmap(QPixmap::fromImage(imagem));
    BitBtnImprimir->setEnabled(true);
}

void Tfm_listaRepasse::BitBtnImprimirClick()
{
    // The button is only enabled after an image was shown, but an empty receipt is still refused
    // here.
    if (m_mostrado.isEmpty())
        return;
    report::Report *report = dt2->Report1;
    // The file name takes the year as the combo shows it and the month's abbreviation, e.g.
    // "comprovante_repasse_" followed by the year and "_MAR".
    repasses::preparaImpressao(report, m_mostrado,
                               QStringLiteral("comprovante_repasse_%1_%2")
                                   .arg(DBLookupComboBox1->currentText(), meses().value(m_mesMostrado - 1)));
    report->showPreview();
}

void Tfm_listaRepasse::Fechar1Click()
{
    close();
}

void Tfm_listaRepasse::formClose()
{
    if (fm_listaRepasse == this)
        fm_listaRepasse = nullptr; // a new one opens from the menu while this one goes
    // Emptying the year's rows means a reopened screen starts with no year loaded, matching its
    // blank combo.
    telas::esvazia(dm1->tb_repasse);
}

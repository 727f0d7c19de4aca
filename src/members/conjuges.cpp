/*
 * Keeps the couples table, where each row pairs a husband and a wife chosen from married members,
 * with a wedding date and an anniversary text. A new couple is built in the lower panel: a radio
 * button loads the candidates of one sex into q_conj, typing locates a name, and a double click
 * copies it to Label1 or Label2. Salvar1Click then checks the pair and the date and writes the
 * row. A double click on the upper grid opens only its date cell, which is posted when the cell is
 * left or on save. BitBtn1Click rewrites every row's anniversary text from its date, and a post
 * check refuses future dates while the screen exists.
 */
#include "members/conjuges.h"

#include "app/profu/profu.h"
#include "data/dm_matriz.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Shared by Salvar1Click, fimDaDataNaGrade and the post check, so each refusal of a future wedding
// date shows the same words.
static const QString dataFutura = QStringLiteral("A data do casamento não pode ser posterior a hoje!");

// The couple's row being edited holds a wedding date after today.
static bool casamentoNoFuturo()
{
    // Reads the current row of tb_conjuge, so it judges whichever row is being posted or edited at
    // that moment.
    const QDate data = dm1->tb_conjuge->field(QStringLiteral("dt_casorio")).asDate();
    // A null or unparsable date gives an invalid QDate and counts as not in the future, so a
    // couple without a date can still be posted.
    return data.isValid() && data > QDate::currentDate();
}

// Global handle to the open screen; the destructor resets it only when it still points at this
// instance.
Tfm_conj *fm_conj = nullptr;

namespace bodas {

const QStringList &lista()
{
    // Built once on first call: 101 entries, where position p holds the text for p + 1 years
    // (position 0 is the 1-year text, position 99 the 100-year text), and position 100 is the
    // missing-date warning. The hidden ComboBox1 is filled from this same list, so its indexes
    // match these positions.
    static const QStringList textos = {
        QStringLiteral("1 ano - Bodas de Papel"),
        QStringLiteral("2 anos - Bodas de Algodão"),
        QStringLiteral("3 anos - Bodas de Trigo ou Couro"),
        QStringLiteral("4 anos - Bodas de Flores e Frutas ou Cera"),
        QStringLiteral("5 anos - Bodas de Madeira ou Ferro"),
        QStringLiteral("6 anos - Bodas de Perfume ou Açúcar"),
        QStringLiteral("7 anos - Bodas de Latão ou Lã"),
        QStringLiteral("8 anos - Bodas de Papoula ou Barro"),
        QStringLiteral("9 anos - Bodas de Cerâmica ou Vime"),
        QStringLiteral("10 anos - Bodas de Estanho ou Zinco"),
        QStringLiteral("11 anos - Bodas de Aço"),
        QStringLiteral("12 anos - Bodas de Seda ou Ônix"),
        QStringLiteral("13 anos - Bodas de Linho ou Renda"),
        QStringLiteral("14 anos - Bodas de Marfim"),
        QStringLiteral("15 anos - Bodas de Cristal"),
        QStringLiteral("16 anos - Bodas de Turmalina"),
        QStringLiteral("17 anos - Bodas de Rosa"),
        QStringLiteral("18 anos - Bodas de Turquesa"),
        QStringLiteral("19 anos - Bodas de Cretone ou Água Marinha"),
        QStringLiteral("20 anos - Bodas de Porcelana"),
        QStringLiteral("21 anos - Bodas de Zircão"),
        QStringLiteral("22 anos - Bodas de Louça"),
        QStringLiteral("23 anos - Bodas de Palha"),
        QStringLiteral("24 anos - Bodas de Opala"),
        QStringLiteral("25 anos - Bodas de Prata "),
        QStringLiteral("26 anos - Bodas de Alexandrita"),
        QStringLiteral("27 anos - Bodas de Crisopázio"),
        QStringLiteral("28 anos - Bodas de Hematita"),
        QStringLiteral("29 anos - Bodas de Erva"),
        QStringLiteral("30 anos - Bodas de Pérola"),
        QStringLiteral("31 anos - Bodas de Nácar"),
        QStringLiteral("32 anos - Bodas de Pinho"),
        QStringLiteral("33 anos - Bodas de Crizo"),
        QStringLiteral("34 anos - Bodas de Oliveira"),
        QStringLiteral("35 anos - Bodas de Coral"),
        QStringLiteral("36 anos - Bodas de Cedro"),
        QStringLiteral("37 anos - Bodas de Aventurina"),
        QStringLiteral("38 anos - Bodas de Carvalho"),
        QStringLiteral("39 anos - Bodas de Mármore"),
        QStringLiteral("40 anos - Bodas de Rubi ou Esmeralda"),
        QStringLiteral("41 anos - Bodas de Seda"),
        QStringLiteral("42 anos - Bodas de Prata Dourada"),
        QStringLiteral("43 anos - Bodas de Azeriche"),
        QStringLiteral("44 anos - Bodas de Carbonato"),
        QStringLiteral("45 anos - Bodas de Platina ou Safira"),
        QStringLiteral("46 anos - Bodas de Alabastro"),
        QStringLiteral("47 anos - Bodas de Jaspe"),
        QStringLiteral("48 anos - Bodas de Granito"),
        QStringLiteral("49 anos - Bodas de Heliotrópio"),
        QStringLiteral("50 anos - Bodas de Ouro "),
        QStringLiteral("51 anos - Bodas de Bronze"),
        QStringLiteral("52 anos - Bodas de Argila"),
        QStringLiteral("53 anos - Bodas de Antimônio"),
        QStringLiteral("54 anos - Bodas de Níquel"),
        QStringLiteral("55 anos - Bodas de Ametista"),
        QStringLiteral("56 anos - Bodas de Malaquita"),
        QStringLiteral("57 anos - Bodas de Lápis Lazuli"),
        QStringLiteral("58 anos - Bodas de Vidro"),
        QStringLiteral("59 anos - Bodas de Cereja"),
        QStringLiteral("60 anos - Bodas de Diamante ou Jade"),
        QStringLiteral("61 anos - Bodas de Cobre"),
        QStringLiteral("62 anos - Bodas de Telurita"),
        QStringLiteral("63 anos - Bodas de Sândalo ou Lilás"),
        QStringLiteral("64 anos - Bodas de Fabulita"),
        QStringLiteral("65 anos - Bodas de Ferro"),
        QStringLiteral("66 anos - Bodas de Ébano"),
        QStringLiteral("67 anos - Bodas de Neve"),
        QStringLiteral("68 anos - Bodas de Chumbo"),
        QStringLiteral("69 anos - Bodas de Mercúrio"),
        QStringLiteral("70 anos - Bodas de Vinho"),
        QStringLiteral("71 anos - Bodas de Zinco"),
        QStringLiteral("72 anos - Bodas de Aveia"),
        QStringLiteral("73 anos - Bodas de Manjerona"),
        QStringLiteral("74 anos - Bodas de Macieira"),
        QStringLiteral("75 anos - Bodas de Brilhante ou Alabastro "),
        QStringLiteral("76 anos - Bodas de Cipestre"),
        QStringLiteral("77 anos - Bodas de Alfazema"),
        QStringLiteral("78 anos - Bodas de Benjoim"),
        QStringLiteral("79 anos - Bodas de Café"),
        QStringLiteral("80 anos - Bodas de Nogueira ou Carvalho"),
        QStringLiteral("81 anos - Bodas de Cacau"),
        QStringLiteral("82 anos - Bodas de Cravo"),
        QStringLiteral("83 anos - Bodas de Begônia"),
        QStringLiteral("84 anos - Bodas de Crisântemo"),
        QStringLiteral("85 anos - Bodas de Girassol"),
        QStringLiteral("86 anos - Bodas de Hortênsia"),
        QStringLiteral("87 anos - Bodas de Nogueira"),
        QStringLiteral("88 anos - Bodas de Pêra"),
        QStringLiteral("89 anos - Bodas de Figueira"),
        QStringLiteral("90 anos - Bodas de Álamo"),
        QStringLiteral("91 anos - Bodas de Pinheiro"),
        QStringLiteral("92 anos - Bodas de Salgueiro"),
        QStringLiteral("93 anos - Bodas de Imbuia"),
        QStringLiteral("94 anos - Bodas de Palmeira"),
        QStringLiteral("95 anos - Bodas de Sândalo"),
        QStringLiteral("96 anos - Bodas de Oliveira"),
        QStringLiteral("97 anos - Bodas de Abeto"),
        QStringLiteral("98 anos - Bodas de Pinheiro"),
        QStringLiteral("99 anos - Bodas de Salgueiro"),
        QStringLiteral("100 anos - Bodas de Jequitibá"),
        QStringLiteral("101 - FALTA INSERIR A DATA DO CASÓRIO!"),
    };
    return textos;
}

int anosCompletos(const QDate &casamento, const QDate &hoje)
{
    // Starts from the difference of calendar years, then takes one off when this year's
    // anniversary is still ahead.
    int anos = hoje.year() - casamento.year();
    // Not reached yet this year: its month and day are still ahead.
    if (std::make_pair(hoje.month(), hoje.day()) < std::make_pair(casamento.month(), casamento.day()))
        --anos;
    // Worked example: a wedding on 15 June, today 10 March, and 24 calendar years apart gives
    // (3,10) < (6,15), so the result is 23. A wedding after today gives a negative count, which is
    // clamped here to 0.
    return std::max(anos, 0);
}

QString texto(int posicao)
{
    // Bounds-checked lookup: a negative position (−1 from BitBtn1Click for a couple married under
    // a year) or one past the end yields an empty string instead of failing.
    return posicao >= 0 && posicao < lista().size() ? lista().at(posicao) : QString();
}

} // namespace bodas

Tfm_conj::Tfm_conj(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_conj"));
    setWindowTitle(QStringLiteral("Cadastro de Casais"));
    // The base screen's save and cancel hooks act on this dataset; dm1 must already exist when
    // this screen is built.
    setEditedDataset(dm1->tb_conjuge);
    auto *outer = new QVBoxLayout(this);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Casais"));
    DBGrid1->setDataSource(dm1->ds_conjuge);
    DBGrid1->setColumns({{QStringLiteral("membro1"), QStringLiteral("Homem"), 250},
                         {QStringLiteral("membro2"), QStringLiteral("Mulher"), 250},
                         {QStringLiteral("dt_casorio"), QStringLiteral("Data Casamento"), 130, Qt::AlignCenter},
                         {QStringLiteral("bodas"), QStringLiteral("Bodas"), 320}});
    // Only the date column accepts typing, and only after DBGrid1DblClick lifts read-only; names
    // and anniversary text stay fixed in the grid.
    DBGrid1->setEditableFields({QStringLiteral("dt_casorio")});
    // The grey cell follows m_dataNaGrade, so it appears or vanishes only when the viewport is
    // repainted after the flag changes, as DBGrid1DblClick and fimDaDataNaGrade do.
    DBGrid1->setPaintHook([this](ui::CellStyle &style, int, const QString &field, bool) {
        if (m_dataNaGrade && field == QLatin1String("dt_casorio"))
            style.background = QColor(Qt::lightGray); // the one column that takes typing
    });
    DBGrid1->setMinimumSize(980, 240); // the four columns side by side
    outer->addWidget(DBGrid1, 1);

    auto *baixo = new QHBoxLayout;
    outer->addLayout(baixo);
    auto *procura = new QGroupBox;
    auto *p = new QGridLayout(procura);
    baixo->addWidget(procura, 1);
    RadioButton1 = new QRadioButton(QStringLiteral("Procurar Homem"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Procurar Mulher"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    p->addWidget(RadioButton1, 0, 0);
    p->addWidget(RadioButton2, 0, 1);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Procurar pelo nome"));
    Edit1->setMaxLength(45);
    p->addWidget(Edit1, 1, 0, 1, 2);
    DBGrid2 = new ui::DBGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setAccessibleName(QStringLiteral("Membros casados"));
    // q_conj stays closed until a radio button is chosen, so this grid starts empty.
    DBGrid2->setDataSource(dm1->ds_q_conj);
    DBGrid2->setColumns({{QStringLiteral("nomec"), QStringLiteral("Nome Completo"), 400}});
    DBGrid2->setMinimumHeight(170);
    p->addWidget(DBGrid2, 2, 0, 1, 2);

    auto *casal = new QGroupBox;
    auto *c = new QGridLayout(casal);
    baixo->addWidget(casal);
    auto *titulo = new QLabel(QStringLiteral("Casal Selecionado:"));
    titulo->setStyleSheet(QStringLiteral("font-weight: bold;"));
    c->addWidget(titulo, 0, 0);
    Label1 = new QLabel(QStringLiteral("-"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("-"));
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel *l : {Label1, Label2}) {
        l->setMinimumWidth(330);
        l->setStyleSheet(QStringLiteral("color: navy;"));
    }
    c->addWidget(Label1, 1, 0);
    c->addWidget(Label2, 2, 0);
    MaskEdit1 = new ui::MaskEdit;
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    // The masked text is parsed as dd/MM/yyyy in Salvar1Click, after profu::DataOk has accepted
    // it.
    MaskEdit1->setEditMask(QStringLiteral("!99/99/9999;1;_"));
    MaskEdit1->setFixedWidth(110);
    telas::captioned(c, 3, 0, QStringLiteral("Data do Casamento"), MaskEdit1);
    BitBtn1 = new QPushButton(QStringLiteral("Atualizar Bodas"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    c->addWidget(BitBtn1, 5, 0);
    // The stretch below the button keeps the panel's rows packed at the top.
    c->setRowStretch(6, 1);

    // Never shown: it holds the anniversary texts so that Salvar1Click can select the index for
    // the completed years.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(bodas::lista());
    ComboBox1->hide();

    telas::wireMenu(this, this);
    // The radio buttons react to clicked, which fires for user clicks but not for setChecked; that
    // is why Inserir1Click calls RadioButton1Click itself.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { ui::guarded([this] { RadioButton1Click(); }); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { ui::guarded([this] { RadioButton2Click(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
    // Forces upper case as the user types. setText does not emit textEdited, so this does not
    // recurse. It does move the cursor to the end, which is why the position is saved and
    // restored.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = Edit1->cursorPosition();
        Edit1->setText(t.toUpper());
        Edit1->setCursorPosition(at);
    });
    connect(DBGrid2, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid2DblClick(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    // Leaving any other column is ignored; leaving the date column ends the in-grid edit.
    connect(DBGrid1, &ui::DBGrid::columnLeft, this, [this](const QString &field) {
        if (field == QLatin1String("dt_casorio"))
            ui::guarded([this] { DBGrid1ColExit(); });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    // A wedding date after today never reaches the database, whatever would
    // post the row (a move to another row included): the row stays in editing.
    dm1->tb_conjuge->setPostCheck([] {
        if (casamentoNoFuturo())
            throw db::DbError(dataFutura);
    });
    telas::fixAndCentre(this);
}

Tfm_conj::~Tfm_conj()
{
    // dm1 may already be gone at shutdown. The check is removed whenever the dataset still exists,
    // so no later post runs this screen's rule.
    if (dm1)
        dm1->tb_conjuge->setPostCheck({});
    if (fm_conj == this)
        fm_conj = nullptr;
}

void Tfm_conj::FormShow()
{
    // Every show starts from the clean state, whatever was chosen before.
    recomeca();
}

// As at the start: nothing chosen, the candidates closed, the couples' grid browsing.
void Tfm_conj::recomeca()
{
    profu::campos(this, true);
    Label1->setText(QStringLiteral("-"));
    Label2->setText(QStringLiteral("-"));
    Edit1->clear();
    MaskEdit1->clear();
    for (QRadioButton *r : {RadioButton1, RadioButton2}) {
        // A checked auto-exclusive radio button cannot be unchecked directly, so exclusivity is
        // lifted around setChecked(false) and then restored.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    // Closing the candidate query empties DBGrid2 until a radio button reopens it.
    dm1->q_conj->close();
    DBGrid2->setEnabled(false);
    DBGrid1->setEnabled(true);
    DBGrid1->setReadOnly(true);
    // Cleared together with read-only being restored, so the paint hook stops greying the date
    // column.
    m_dataNaGrade = false;
    BitBtn1->setEnabled(true);
}

void Tfm_conj::Inserir1Click()
{
    profu::campos(this, false);
    // The new couple is a row being inserted from here on: closing asks what to do with it.
    profu::ins(MainMenu1, dm1->tb_conjuge);
    // The couples' grid is locked while inserting, so a double click cannot open a grid edit on
    // the same dataset.
    DBGrid1->setEnabled(false);
    // setChecked does not emit clicked, so the men's candidates are loaded by the direct call
    // below.
    RadioButton1->setChecked(true);
    RadioButton1Click();
    Edit1->setFocus();
    // Disabled while the new row is unsaved, because updating the anniversaries moves through and
    // posts rows of the same table.
    BitBtn1->setEnabled(false);
}

void Tfm_conj::candidatos(const QString &sexo)
{
    db::Dataset *q = dm1->q_conj;
    // The query is closed, cleared and unprepared before its text changes, then prepared and
    // opened with the new filter, so each click reruns it from scratch.
    q->close();
    q->sql().clear();
    q->unprepare();
    // sexo comes only from the two radio handlers, as "M" or "F"; only members whose civil status
    // is married are listed.
    q->sql() << QStringLiteral("select * from membros where est_civil= \"CASADO(A)\" and sexo=\"%1\"").arg(sexo);
    q->prepare();
    q->open();
    // Clearing the search box fires Edit1Change, which does nothing for empty text.
    Edit1->clear();
    Edit1->setFocus();
}

void Tfm_conj::RadioButton1Click()
{
    candidatos(QStringLiteral("M"));
}

void Tfm_conj::RadioButton2Click()
{
    candidatos(QStringLiteral("F"));
}

void Tfm_conj::Edit1Change()
{
    db::Dataset *q = dm1->q_conj;
    // A search needs an open candidate query and some text. locate with PartialKey matches nomec
    // against the typed text as a partial key, so the grid follows the name as it is typed.
    if (q->active() && !Edit1->text().isEmpty())
        q->locate(QStringLiteral("nomec"), Edit1->text(), db::Dataset::PartialKey);
}

void Tfm_conj::DBGrid2DblClick()
{
    db::Dataset *q = dm1->q_conj;
    // Nothing to copy while no radio button has opened the query, or when it found no one.
    if (!q->active() || q->isEmpty())
        return;
    const QString nome = q->field(QStringLiteral("nomec")).asString();
    // The checked radio button decides which side of the couple gets the name; with neither
    // checked, the click is ignored.
    if (RadioButton1->isChecked())
        Label1->setText(nome);
    else if (RadioButton2->isChecked())
        Label2->setText(nome);
}

// New when no stored couple has this husband or this wife (whole names, trimmed).
bool Tfm_conj::casalNovo() const
{
    const db::Dataset *t = dm1->tb_conjuge;
    const int m1 = t->fieldIndex(QStringLiteral("membro1"));
    const int m2 = t->fieldIndex(QStringLiteral("membro2"));
    const QString homem = Label1->text().trimmed();
    const QString mulher = Label2->text().trimmed();
    // Scans every loaded row, and either partner already present is enough to refuse. Names are
    // compared after trimming and otherwise exactly, so a stored husband whose trimmed name equals
    // Label1's blocks the pair even when the wife differs.
    for (int r = 0; r < t->recordCount(); ++r)
        if (t->valueAt(r, m1).toString().trimmed() == homem || t->valueAt(r, m2).toString().trimmed() == mulher)
            return false;
    return true;
}

void Tfm_conj::Salvar1Click()
{
    db::Dataset *t = dm1->tb_conjuge;
    // Edit state comes only from the grid's date cell, so saving here means finishing that edit.
    if (t->state() == db::Dataset::State::Edit) {
        fimDaDataNaGrade(); // the wedding date typed in the grid
        return;
    }
    // While browsing there is nothing to save.
    if (t->state() != db::Dataset::State::Insert)
        return;
    // A repeated partner cancels the whole insertion and resets the screen, rather than leaving
    // the row open for correction.
    if (!casalNovo()) {
        ui::showMessage(
            QStringLiteral("Verifique se os Conjuges estão certos! Pode ser que já estejam inseridos!\rOperação Cancelada!"));
        profu::cancel(MainMenu1, t);
        recomeca();
        return;
    }
    QDate data;
    // When profu::DataOk refuses the masked text, data stays invalid and the couple is saved
    // without a date or anniversary.
    if (profu::DataOk(MaskEdit1)) {
        data = QDate::fromString(MaskEdit1->text(), QStringLiteral("dd/MM/yyyy"));
        if (data > QDate::currentDate()) {
            ui::showMessage(dataFutura);
            MaskEdit1->setFocus();
            return; // still inserting: the date can be mended
        }
    }
    // The label texts are written as shown, so a side with no name chosen still holds the
    // placeholder dash.
    t->field(QStringLiteral("membro1")).setValue(Label1->text());
    t->field(QStringLiteral("membro2")).setValue(Label2->text());
    if (data.isValid()) {
        // The completed years select both the combo index and the anniversary text. A count beyond
        // the combo's items clears its selection, and texto returns empty past the list's end.
        const int anos = bodas::anosCompletos(data, QDate::currentDate());
        ComboBox1->setCurrentIndex(anos < ComboBox1->count() ? anos : -1);
        t->field(QStringLiteral("dt_casorio")).setValue(data);
        t->field(QStringLiteral("bodas")).setValue(bodas::texto(anos));
    } else {
        ComboBox1->setCurrentIndex(-1);
    }
    profu::salva(MainMenu1, t, this);
    if (editing())
        return; // refused by the server: what was chosen stays
    recomeca();
}

void Tfm_conj::Editar1Click()
{
    // Changing a saved couple is refused outright; only the wedding date can change, through the
    // grid.
    ui::showMessage(QStringLiteral("Função Desabilitada! Delete o Registro e Inclua-o Novamente!"));
}

void Tfm_conj::Excluir1Click()
{
    profu::del(dm1->tb_conjuge);
}

void Tfm_conj::Cancelar1Click()
{
    // Cancels first, then resets, so the screen returns to browsing whether an insert or a grid
    // date edit was pending.
    profu::cancel(MainMenu1, dm1->tb_conjuge);
    recomeca();
}

void Tfm_conj::saveEdits()
{
    // The base screen's save hook takes the same path as the menu's save.
    Salvar1Click();
}

void Tfm_conj::DBGrid1DblClick()
{
    db::Dataset *t = dm1->tb_conjuge;
    // Ignored during an insert or on a closed or empty table, so only an existing row enters edit.
    if (editing() || !t->active() || t->isEmpty())
        return;
    // The row goes into edit before the cell opens, so the typed date lands in the current record.
    t->edit();
    m_dataNaGrade = true;
    BitBtn1->setEnabled(false); // it would post the row being typed
    DBGrid1->setReadOnly(false);
    // The menu follows the edit state; fimDaDataNaGrade switches it back to navigation.
    profu::menuEdicao(MainMenu1);
    DBGrid1->viewport()->update();
    DBGrid1->editField(QStringLiteral("dt_casorio"));
}

void Tfm_conj::DBGrid1ColExit()
{
    // The column can also be left while browsing; only a pending edit is finished.
    if (dm1->tb_conjuge->state() == db::Dataset::State::Edit)
        fimDaDataNaGrade();
}

// The date typed in the grid written (the anniversary text stays as it was).
void Tfm_conj::fimDaDataNaGrade()
{
    db::Dataset *t = dm1->tb_conjuge;
    DBGrid1->commitEdit(); // the open cell gives its text to the row
    if (casamentoNoFuturo()) { // said plainly here; the post check holds every other way
        ui::showMessage(dataFutura);
        // Returning here leaves the row in edit and the cell writable, so the date can be
        // corrected.
        return;
    }
    // post stores the row in the dataset and applyUpdates sends it on; the post check runs again
    // inside post.
    t->post();
    t->applyUpdates();
    m_dataNaGrade = false;
    BitBtn1->setEnabled(true);
    DBGrid1->setReadOnly(true);
    DBGrid1->viewport()->update();
    profu::menuNavegacao(MainMenu1);
    ui::showMessage(QStringLiteral("Alteração Feita!"));
}

void Tfm_conj::BitBtn1Click()
{
    db::Dataset *t = dm1->tb_conjuge;
    // A closed or empty table has nothing to update.
    if (!t->active() || t->isEmpty())
        return;
    const int data = t->fieldIndex(QStringLiteral("dt_casorio"));
    const QDate hoje = QDate::currentDate();
    int semData = 0;
    // Controls are detached while the loop moves the cursor row by row, and they are reattached on
    // both the normal and the failing exit.
    t->disableControls();
    try {
        for (int r = 0; r < t->recordCount(); ++r) {
            // Reads by row index without moving, so rows without a date are skipped without
            // touching the cursor.
            const QDate casamento = t->valueAt(r, data).toDate();
            if (!casamento.isValid()) {
                ++semData; // nothing to count from: left as it is
                continue;
            }
            // Passes completed years minus one as the list position. For example, 5 completed
            // years reads position 4, the 5-year text; under one year gives −1 and so an empty
            // text.
            const QString texto = bodas::texto(bodas::anosCompletos(casamento, hoje) - 1);
            t->moveTo(r);
            t->edit();
            t->field(QStringLiteral("bodas")).setValue(texto);
            t->post();
            // Each row is posted and sent on its own, so a failure leaves the earlier rows already
            // updated.
            t->applyUpdates();
        }
    } catch (...) {
        // The current row's pending edit is dropped and the error is rethrown for the caller to
        // report.
        t->cancel();
        t->enableControls();
        throw;
    }
    // Returns the cursor to the first row once all rows are updated.
    t->first();
    t->enableControls();
    QString mensagem = QStringLiteral("Atualização das Bodas Realizada com Sucesso!!");
    // Rows without a date are reported by count only.
    if (semData > 0)
        mensagem += QStringLiteral("\r%1 casal(is) sem a data do casamento ficou(aram) sem atualizar.").arg(semData);
    ui::showMessage(mensagem);
}

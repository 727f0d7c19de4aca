/*
 * Builds four Sunday-school screens: one registers the classes, one lists teachers by situation,
 * one places teachers in classes, and one enrols members in classes. Each constructor lays out its
 * widgets and wires buttons, grid double-clicks and combo choices through ui::guarded. Each
 * formShow opens the tables it writes to or reopens the query it lists. Writes go to the dm1
 * tables (tb_turmas, tb_professores, tb_membroTurma), while most grids read dmQ queries, so each
 * write is followed by a refresh or a reopen of the listing. The teacher and enrolment screens
 * open the member search on F2 and take the chosen member through a callback registered with
 * Tfm_buscaMembros::aoEscolher.
 */
#include "school/ebd.h"

#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "app/profu/profu.h"
#include "report/report.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <functional>

// Each screen's shared instance; a destructor nulls its pointer only if the pointer still names
// the object being destroyed.
Tfm_salas *fm_salas = nullptr;
Tfm_professores *fm_professores = nullptr;
Tfm_profTurma *fm_profTurma = nullptr;
Tfm_matricula *fm_matricula = nullptr;

namespace {

// Gives a screen a menu bar whose one action closes it; the action is handed back through the
// reference, so the caller's Fechar1 field holds it.
QMenuBar *soFechar(QDialog *screen, QAction *&fechar, QLayout *layout)
{
    QMenuBar *bar = telas::menuFechar(screen, layout, fechar);
    telas::onClick(fechar, [screen] { screen->close(); });
    return bar;
}

// Every listing grid is read-only: rows change only through the screens' own buttons and
// double-clicks, never by editing cells.
ui::DBGrid *grade(const char *name, db::DataSource *ds, const QList<ui::GridColumn> &columns)
{
    auto *g = new ui::DBGrid;
    g->setObjectName(QLatin1String(name));
    g->setReadOnly(true);
    g->setDataSource(ds);
    g->setColumns(columns);
    return g;
}

// Opens only a closed dataset, so calling it before every write or show never reopens a table
// already in use.
void abre(db::Dataset *t)
{
    if (!t->active())
        t->open();
}

// The row of the table whose key the clicked row of the listing holds: after
// the question, acted on; a No is told. The listing is read again either way.
void naLinhaClicada(db::Dataset *listagem, db::Dataset *tabela, const QString &chave, const QString &pergunta,
                    const QString &recusa, const std::function<void(db::Dataset *)> &acao)
{
    // A closed or empty listing ends the call before anything else, including the final refresh.
    if (!listagem->active() || listagem->isEmpty())
        return;
    abre(tabela);
    // The table is refreshed before locate so that rows added or removed since it was opened are
    // found or missed correctly.
    tabela->refresh();
    // If the key isn't in the table, no question or message appears; only the listing is
    // refreshed.
    if (tabela->locate(chave, listagem->field(chave).value())) {
        if (ui::confirm(pergunta))
            acao(tabela);
        else
            ui::showMessage(recusa);
    }
    // Runs after Yes and after No alike, so the grid shows the table as it now stands.
    listagem->refresh();
}

// The classes to pick from (by key, shown by name).
ui::DBLookupComboBox *listaDeTurmas()
{
    auto *l = new ui::DBLookupComboBox;
    l->setObjectName(QStringLiteral("DBLookupComboBox1"));
    l->setListSource(dm1->ds_turmas);
    l->setKeyField(QStringLiteral("cod_turma"));
    l->setListField(QStringLiteral("nomeTurma"));
    l->setMaxVisibleItems(19);
    l->setMinimumWidth(240);
    return l;
}

bool ehTodas(const ui::DBLookupComboBox *lista)
{
    // The choice of every class is recognised only by the shown text, so the list entry must read
    // exactly TODAS.
    return lista->currentText() == QLatin1String("TODAS");
}

// A key that asks something of the screen. Modifiers alone, and the keys
// that move or close (Esc, Tab, the arrows, paging), never nag for a choice.
bool teclaDeVerdade(const QKeyEvent *e)
{
    // A key returns false only if it is one of these; F2, a letter or Enter returns true, while
    // Shift pressed alone returns false.
    switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    default:
        return true;
    }
}

} // namespace

// ---------------------------------------------------------------- Tfm_salas

Tfm_salas::Tfm_salas(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_salas"));
    setWindowTitle(QStringLiteral("Cadastrar Sala da E.B.D."));
    auto *v = new QVBoxLayout(this);
    auto *inserir = new QGroupBox(QStringLiteral(" Inserir Salas "));
    auto *h = new QHBoxLayout(inserir);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("Nome da sala"));
    // Names are capped at 45 characters and forced to upper case as they are typed.
    Edit1->setMaxLength(45);
    ui::forceCase(Edit1, ui::CharCase::Upper);
    BitBtn1 = new QPushButton;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    BitBtn1->setToolTip(QStringLiteral("Inserir a sala"));
    BitBtn1->setAccessibleName(QStringLiteral("Inserir a sala"));
    h->addWidget(Edit1, 1);
    h->addWidget(BitBtn1);
    v->addWidget(inserir);
    auto *salas = new QGroupBox(QStringLiteral(" Salas "));
    auto *s = new QVBoxLayout(salas);
    DBGrid1 = grade("DBGrid1", dm1->ds_turmas, {{QStringLiteral("nomeTurma"), QStringLiteral("Nome da Turma"), 398}});
    DBGrid1->setMinimumSize(430, 300);
    s->addWidget(DBGrid1);
    v->addWidget(salas);
    MainMenu1 = soFechar(this, Fechar1, v);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    // Enter in the name box inserts the name just as the button does.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    // The double-click acts on the current row of tb_turmas, not on a row taken from the grid's
    // own data.
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    telas::fixAndCentre(this);
}

Tfm_salas::~Tfm_salas()
{
    if (fm_salas == this)
        fm_salas = nullptr;
}

void Tfm_salas::formShow()
{
    // The table behind the grid and behind every class list is opened on the first show and left
    // open after that.
    abre(dm1->tb_turmas);
    Edit1->setFocus();
}

void Tfm_salas::BitBtn1Click()
{
    // Only a fully empty name is refused here; a name made of spaces goes on to the insert.
    if (Edit1->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Digite um Nome!"));
        return;
    }
    db::Dataset *t = dm1->tb_turmas;
    abre(t);
    try {
        t->append();
        t->field(QStringLiteral("nomeTurma")).setValue(Edit1->text()); // a value of the row: written as a literal
        t->post();
    } catch (const db::DbError &) {
        t->cancel();
        ui::showMessage(QStringLiteral("ERRO!\nPossivelmente há uma turma com esse nome!\nEntre em contato com a equipe VELANTRA!"));
        return;
    }
    // The box is cleared only after a successful post.
    Edit1->clear();
}

void Tfm_salas::DBGrid1DblClick()
{
    db::Dataset *t = dm1->tb_turmas;
    if (!t->active() || t->isEmpty())
        return;
    const QString nome = t->field(QStringLiteral("nomeTurma")).asString();
    if (!ui::confirm(QStringLiteral("Você irá excluir essa sala: %1?").arg(nome)))
        return;
    try {
        // If the database refuses the delete, the message says the room still has students, and
        // the row stays in place.
        t->remove();
    } catch (const db::DbError &) {
        ui::showMessage(QStringLiteral("ERRO!\nEsta Sala deve conter alunos!\nExclusão não PERMITIDA!\nEntre em Contato com a "
                                       "equipe VELANTRA"));
    }
}

// ---------------------------------------------------------------- Tfm_professores

namespace {
// Builds the teachers query line by line, where situacao is the combo index: 0 adds the EF filter,
// 1 adds the SUB filter, and any other value (2 for EF+SUB, or -1) adds no filter. For example, 1
// gives "where membros.cod_mem = professores.cod_mem and professores.situacao = "SUB" order by
// membros.nomec".
QStringList sqlProfessores(int situacao)
{
    QStringList sql = {QStringLiteral("select membros.cod_mem, membros.nomec as Nome, membros.dt_nasc as Data_Nascimento, "
                                      "membros.tel_cel as Tel1,"),
                       QStringLiteral("membros.tel_cel2 as Tel2, membros.tel_res as Tel3, professores.cod_prof, "
                                      "professores.situacao"),
                       QStringLiteral("from membros, professores"),
                       QStringLiteral("where membros.cod_mem = professores.cod_mem")};
    if (situacao == 0)
        sql << QStringLiteral("and professores.situacao = \"EF\"");
    else if (situacao == 1)
        sql << QStringLiteral("and professores.situacao = \"SUB\"");
    sql << QStringLiteral("order by membros.nomec");
    return sql;
}
} // namespace

Tfm_professores::Tfm_professores(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_professores"));
    setWindowTitle(QStringLiteral("Cadastro de Professores"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    v->addLayout(g);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("EFETIVO"), QStringLiteral("SUBSTITUTO"), QStringLiteral("EF+SUB")});
    ComboBox1->setCurrentIndex(2); // it opens with every teacher listed (see formShow)
    ComboBox1->setMinimumWidth(150);
    Label2 = telas::captioned(g, 0, 0, QStringLiteral("Situação"), ComboBox1);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(360);
    Label1 = telas::captioned(g, 0, 1, QStringLiteral("Membro [F2]"), Edit1);
    BitBtn1 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn3 = new QPushButton(QStringLiteral("Alocar Sala"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    g->addWidget(BitBtn1, 1, 2);
    g->addWidget(BitBtn3, 1, 3);
    const Qt::Alignment c = Qt::AlignCenter;
    DBGrid1 = grade("DBGrid1", dmQ->dsZqProfessores,
                    {{QStringLiteral("Nome"), QStringLiteral("Nome"), 467},
                     {QStringLiteral("Data_Nascimento"), QStringLiteral("Dt. Nasc."), 116, c},
                     {QStringLiteral("Tel1"), QStringLiteral("Tel#1"), 147, c},
                     {QStringLiteral("Tel2"), QStringLiteral("Tel#2"), 146, c},
                     {QStringLiteral("Tel3"), QStringLiteral("Tel#3"), 146, c},
                     {QStringLiteral("situacao"), QStringLiteral("Situação"), 88, c}});
    DBGrid1->setMinimumSize(1140, 320);
    v->addWidget(DBGrid1, 1);
    MainMenu1 = soFechar(this, Fechar1, v);
    // QComboBox::activated fires only on a user's choice, so code that sets the index
    // (BitBtn3Click) must reload the list itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
    // A pick made in the member search for this screen runs membroEscolhido.
    Tfm_buscaMembros::aoEscolher(this, 2, [this] { membroEscolhido(); });
    telas::fixAndCentre(this);
}

Tfm_professores::~Tfm_professores()
{
    if (fm_professores == this)
        fm_professores = nullptr;
}

void Tfm_professores::formShow()
{
    // Every teacher, of every situation, from the start.
    ComboBox1Change();
}

void Tfm_professores::ComboBox1Change()
{
    // The query is reopened on every change, so the grid and the allocation screen's teacher list
    // always match the chosen situation.
    telas::reabre(dmQ->zqProfessores, sqlProfessores(ComboBox1->currentIndex()));
}

bool Tfm_professores::previewKey(QKeyEvent *event)
{
    // Navigation keys and modifiers pass straight through to the focused widget. Any other key
    // runs FormKeyDown, and the method returns true only for F2.
    if (!teclaDeVerdade(event))
        return false;
    FormKeyDown(event->key());
    return event->key() == Qt::Key_F2;
}

void Tfm_professores::FormKeyDown(int key)
{
    // An index of -1 means no situation is chosen.
    if (ComboBox1->currentIndex() < 0) {
        ui::showMessage(QStringLiteral("Escolha uma Situação Primeiro!!"));
        return;
    }
    // EF+SUB can't give a situation to a new teacher, so the search isn't opened. The message
    // appears for any key teclaDeVerdade accepts, not only for F2.
    if (ComboBox1->currentIndex() == 2) {
        ui::showMessage(QStringLiteral("Somente para as opções EFETIVO ou SUBSTITUTO!!"));
        return;
    }
    if (key == Qt::Key_F2)
        ui::openModal(fm_buscaMembros, this);
}

// Inserts the member at zqMembros' current row, which is the search's pick, as a teacher.
// FormKeyDown opens the search only at index 0 or 1, so the ternary below writes EF for 0 and SUB
// otherwise.
void Tfm_professores::membroEscolhido()
{
    db::Dataset *t = dm1->tb_professores;
    abre(t);
    try {
        t->append();
        t->field(QStringLiteral("cod_mem")).setValue(dmQ->zqMembros->field(QStringLiteral("cod_mem")).value());
        t->field(QStringLiteral("situacao")).setValue(ComboBox1->currentIndex() == 0 ? QStringLiteral("EF") : QStringLiteral("SUB"));
        t->post();
    } catch (const db::DbError &) {
        // Cancelling clears the failed insert; the message suggests the member is already a
        // teacher.
        t->cancel();
        ui::showMessage(QStringLiteral("Houve um erro!\nVerifique: Professor já consta na Lista?\n** Reporte ao Administrador do "
                                       "Sistema!**"));
        return;
    }
    // The list is reloaded so the new teacher shows, and Edit1 names the member only after a
    // successful insert.
    ComboBox1Change();
    Edit1->setText(dmQ->zqMembros->field(QStringLiteral("nomec")).asString());
}

void Tfm_professores::DBGrid1DblClick()
{
    // Deletes the tb_professores row whose cod_prof matches the clicked row, after confirmation.
    naLinhaClicada(dmQ->zqProfessores, dm1->tb_professores, QStringLiteral("cod_prof"),
                   QStringLiteral("Você tem certeza que EXCLUIR este PROFESSOR?"), QStringLiteral("Professor Não Excluído"),
                   [](db::Dataset *t) { t->remove(); });
}

void Tfm_professores::BitBtn3Click()
{
    // EF+SUB makes zqProfessores hold every teacher, and the allocation screen's teacher list
    // reads that query. The reload is called here because setCurrentIndex doesn't emit activated.
    ComboBox1->setCurrentIndex(2);
    ComboBox1Change();
    ui::openModal(fm_profTurma, this);
}

void Tfm_professores::formClose()
{
    // The listing query is closed on close; the next show reopens it through ComboBox1Change.
    dmQ->zqProfessores->close();
}

// ---------------------------------------------------------------- Tfm_profTurma

Tfm_profTurma::Tfm_profTurma(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_profTurma"));
    setWindowTitle(QStringLiteral("Alocar Professor na Turma"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    v->addLayout(g);
    DBLookupComboBox1 = listaDeTurmas();
    Label1 = telas::captioned(g, 0, 0, QStringLiteral("Turmas"), DBLookupComboBox1);
    DBLookupComboBox2 = new ui::DBLookupComboBox;
    DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
    // The teacher choices are the rows of the teachers screen's query, so they are whatever that
    // screen last loaded.
    DBLookupComboBox2->setListSource(dmQ->dsZqProfessores);
    DBLookupComboBox2->setKeyField(QStringLiteral("cod_prof"));
    DBLookupComboBox2->setListField(QStringLiteral("Nome"));
    DBLookupComboBox2->setMaxVisibleItems(20);
    DBLookupComboBox2->setMinimumWidth(360);
    // The teacher list stays disabled until a class is chosen, and DBLookupComboBox1Click enables
    // it.
    DBLookupComboBox2->setEnabled(false);
    Label2 = telas::captioned(g, 0, 1, QStringLiteral("Professores"), DBLookupComboBox2);
    BitBtn2 = new QPushButton;
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BitBtn2->setToolTip(QStringLiteral("Alocar"));
    BitBtn2->setAccessibleName(QStringLiteral("Alocar"));
    BitBtn1 = new QPushButton;
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    g->addWidget(BitBtn2, 1, 2);
    g->addWidget(BitBtn1, 1, 3);
    DBGrid1 = grade("DBGrid1", dmQ->dsProfTurmas,
                    {{QStringLiteral("nomeTurma"), QStringLiteral("Turma"), 281, Qt::AlignCenter},
                     {QStringLiteral("Nome"), QStringLiteral("Nome"), 410},
                     {QStringLiteral("situacao"), QStringLiteral("Sit."), 54, Qt::AlignCenter}});
    DBGrid1->setMinimumSize(780, 300);
    v->addWidget(DBGrid1, 1);
    MainMenu1 = soFechar(this, Fechar1, v);
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { DBLookupComboBox1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    telas::fixAndCentre(this);
}

Tfm_profTurma::~Tfm_profTurma()
{
    if (fm_profTurma == this)
        fm_profTurma = nullptr;
}

void Tfm_profTurma::formShow()
{
    abre(dm1->tb_turmas);
    // Both choices are cleared on show, so BitBtn2Click refuses until a class and a teacher are
    // picked again.
    DBLookupComboBox1->setCurrentIndex(-1);
    DBLookupComboBox2->setCurrentIndex(-1);
    // Lists every teacher who has a class; the join on cod_turma leaves out teachers with none.
    telas::reabre(dmQ->zqProfTurmas,
         {QStringLiteral("select membros.nomec as Nome, membros.dt_nasc as Data_Nascimento, membros.tel_cel as Tel1, "
                         "membros.tel_cel2 as Tel2, membros.tel_res as Tel3,"),
          QStringLiteral("professores.situacao, professores.cod_prof, professores.cod_turma, turma.nomeTurma"),
          QStringLiteral("from membros, professores, turma"),
          QStringLiteral("where membros.cod_mem = professores.cod_mem and professores.cod_turma = turma.cod_turma"),
          QStringLiteral("order by membros.nomec")});
}

void Tfm_profTurma::DBLookupComboBox1Click()
{
    DBLookupComboBox2->setEnabled(true);
    DBLookupComboBox2->setCurrentIndex(-1);
    QStringList sql = {QStringLiteral("select distinct membros.nomec as Nome, membros.dt_nasc as Data_Nascimento, "
                                      "membros.tel_cel as Tel1, "),
                       QStringLiteral("membros.tel_cel2 as Tel2, membros.tel_res as Tel3, professores.situacao, "
                                      "professores.cod_prof, "),
                       QStringLiteral("professores.cod_turma, turma.nomeTurma"),
                       QStringLiteral("from membros, professores, turma"),
                       QStringLiteral("where membros.cod_mem = professores.cod_mem and professores.cod_turma = turma.cod_turma")};
    db::Params params;
    // TODAS adds no class filter; any other class adds pTurma, bound to its key.
    if (!ehTodas(DBLookupComboBox1)) {
        // By the class's key: a name typed with quotes or percent signs is just a name.
        sql << QStringLiteral("and turma.cod_turma = :pTurma");
        params.insert(QStringLiteral("pTurma"), DBLookupComboBox1->keyValue());
    }
    sql << QStringLiteral("order by turma.nomeTurma");
    telas::reabre(dmQ->zqProfTurmas, sql, params);
}

void Tfm_profTurma::BitBtn2Click()
{
    const QVariant turma = DBLookupComboBox1->keyValue();
    const QVariant professor = DBLookupComboBox2->keyValue();
    // keyValue is invalid when nothing is chosen, so both lists must have a selection.
    if (!turma.isValid() || !professor.isValid()) {
        ui::showMessage(QStringLiteral("Escolha a Sala e o Professor!"));
        return;
    }
    db::Dataset *t = dm1->tb_professores;
    abre(t);
    // Refreshed before locate so a teacher added on the teachers screen is found.
    t->refresh();
    // A cod_prof missing from the table changes nothing; only the listing is refreshed.
    if (t->locate(QStringLiteral("cod_prof"), professor)) {
        t->edit();
        // A teacher holds one class in cod_turma, so allocating again moves the teacher from the
        // previous class.
        t->field(QStringLiteral("cod_turma")).setValue(turma);
        t->post();
    }
    dmQ->zqProfTurmas->refresh();
}

void Tfm_profTurma::DBGrid1DblClick()
{
    // Removing a teacher from a class clears cod_turma instead of deleting the row, so the teacher
    // stays registered and drops out of this joined listing. The question names the class from the
    // combo's text at the time of the click.
    naLinhaClicada(dmQ->zqProfTurmas, dm1->tb_professores, QStringLiteral("cod_prof"),
                   QStringLiteral("Você tem certeza que TIRAR este PROFESSOR DESSA TURMA %1?").arg(DBLookupComboBox1->currentText()),
                   QStringLiteral("Aluno Não Excluído"), [](db::Dataset *t) {
                       t->edit();
                       t->field(QStringLiteral("cod_turma")).clear();
                       t->post();
                   });
}

void Tfm_profTurma::formClose()
{
    dmQ->zqProfTurmas->close();
}

// ---------------------------------------------------------------- Tfm_matricula

Tfm_matricula::Tfm_matricula(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_matricula"));
    setWindowTitle(QStringLiteral("Matricular Alunos na EBD"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    v->addLayout(top);
    auto *sala = new QGroupBox(QStringLiteral(" Sala "));
    auto *sl = new QVBoxLayout(sala);
    DBLookupComboBox1 = listaDeTurmas();
    sl->addWidget(DBLookupComboBox1);
    top->addWidget(sala);
    auto *g = new QGridLayout;
    top->addLayout(g, 1);
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(320);
    Label1 = telas::captioned(g, 0, 0, QStringLiteral("Membro [F2]"), Edit1, 2);
    BitBtn1 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    g->addWidget(BitBtn1, 1, 2, Qt::AlignLeft);
    g->setColumnStretch(3, 1);
    Label2 = new QLabel(QStringLiteral("Total de Alunos na Classe:"));
    // Label3 holds the chosen class's total and Label5 the school's; both start at 0 until
    // formShow or a class choice sets them.
    Label3 = new QLabel(QStringLiteral("0"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(QStringLiteral("Total de Alunos Matriculados na EBD:"));
    Label5 = new QLabel(QStringLiteral("0"));
    Label5->setObjectName(QStringLiteral("Label5"));
    for (QLabel *l : {Label3, Label5})
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    g->addWidget(Label2, 2, 0);
    g->addWidget(Label3, 2, 1);
    g->addWidget(Label4, 3, 0);
    g->addWidget(Label5, 3, 1);
    const Qt::Alignment c = Qt::AlignCenter;
    DBGrid1 = grade("DBGrid1", dmQ->dsZqTurmas,
                    {{QStringLiteral("Nome"), QStringLiteral("Nome"), 464},
                     {QStringLiteral("Data_Nascimento"), QStringLiteral("Dt. Nasc."), 94, c},
                     {QStringLiteral("Tel1"), QStringLiteral("Tel#1"), 140, c},
                     {QStringLiteral("Tel2"), QStringLiteral("Tel#2"), 140, c},
                     {QStringLiteral("Tel3"), QStringLiteral("Tel#3"), 140, c}});
    DBGrid1->setMinimumSize(1010, 320);
    v->addWidget(DBGrid1, 1);
    MainMenu1 = soFechar(this, Fechar1, v);
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { DBLookupComboBox1Click(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    // A pick made in the member search for this screen runs membroEscolhido.
    Tfm_buscaMembros::aoEscolher(this, 9, [this] { membroEscolhido(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    telas::fixAndCentre(this);
}

Tfm_matricula::~Tfm_matricula()
{
    if (fm_matricula == this)
        fm_matricula = nullptr;
}

void Tfm_matricula::formShow()
{
    abre(dm1->tb_turmas);
    // Both tables are opened here; tb_turmas also supplies the class name that membroEscolhido
    // looks up.
    abre(dm1->tb_membroTurma);
    DBLookupComboBox1->setCurrentIndex(-1);
    // The totals are numbers from the start: the school's, and no class chosen yet.
    Label5->setText(QString::number(
        dmConn->zConnR.query(QStringLiteral("SELECT COUNT(*) FROM membros, membroturma WHERE membros.cod_mem = membroturma.cod_mem"))
            .rows.at(0)
            .at(0)
            .toLongLong()));
    // The class total goes back to 0 because the class choice was just cleared.
    Label3->setText(QStringLiteral("0"));
}

void Tfm_matricula::DBLookupComboBox1Click()
{
    QStringList sql = {QStringLiteral("select membros.nomec as Nome, membros.dt_nasc as Data_Nascimento, membros.tel_cel as Tel1, "),
                       QStringLiteral("membros.tel_cel2 as Tel2, membros.tel_res as Tel3, membroturma.cod_mem"),
                       QStringLiteral("from membros, membroturma"),
                       QStringLiteral("where membros.cod_mem = membroturma.cod_mem")};
    db::Params params;
    const bool todas = ehTodas(DBLookupComboBox1);
    // TODAS lists every enrolment ordered by name; a single class is filtered by its key through
    // pTurma.
    if (todas) {
        sql << QStringLiteral("order by membros.nomec");
    } else {
        sql << QStringLiteral("and membroturma.cod_turma = :pTurma");
        params.insert(QStringLiteral("pTurma"), DBLookupComboBox1->keyValue());
    }
    telas::reabre(dmQ->zqTurmas, sql, params);
    const QString total = QString::number(dmQ->zqTurmas->recordCount());
    // Every class chosen: the class's total is the school's.
    Label3->setText(total);
    // Label5 changes only when every class is chosen. For example, picking a class of 12 students
    // sets Label3 to 12 and leaves Label5 at the school count from formShow or from the last
    // TODAS.
    if (todas)
        Label5->setText(total);
}

bool Tfm_matricula::previewKey(QKeyEvent *event)
{
    // Same key handling as the teachers screen: navigation keys pass through, and only F2 is
    // reported as handled.
    if (!teclaDeVerdade(event))
        return false;
    FormKeyDown(event->key());
    return event->key() == Qt::Key_F2;
}

void Tfm_matricula::FormKeyDown(int key)
{
    // Without a class chosen, any key teclaDeVerdade accepts shows the message; TODAS is checked
    // later, in membroEscolhido.
    if (!DBLookupComboBox1->keyValue().isValid()) {
        ui::showMessage(QStringLiteral("Escolha uma Sala Primeiro!!"));
        return;
    }
    if (key == Qt::Key_F2)
        ui::openModal(fm_buscaMembros, this);
}

// The member picked in the search is enrolled in the class chosen (one class a member).
void Tfm_matricula::membroEscolhido()
{
    if (ehTodas(DBLookupComboBox1)) {
        ui::showMessage(QStringLiteral("Escolha a sala em que o membro será matriculado!"));
        return;
    }
    const QVariant codMem = dmQ->zqMembros->field(QStringLiteral("cod_mem")).value();
    const QVariant turma = DBLookupComboBox1->keyValue();
    db::Dataset *t = dm1->tb_membroTurma;
    abre(t);
    // Refreshed before locate so enrolments made since the table was opened are seen.
    t->refresh();
    // A member found in any class isn't enrolled again; the same class gives one message, and
    // another class gives a message that names that class.
    if (t->locate(QStringLiteral("cod_mem"), codMem)) {
        const QVariant ja = t->field(QStringLiteral("cod_turma")).value();
        if (ja == turma) {
            ui::showMessage(QStringLiteral("Membro já matriculado nesta sala!"));
        } else {
            const db::Dataset *salas = dm1->tb_turmas;
            QString nome;
            // Scans tb_turmas for the row whose cod_turma equals the member's current class and
            // stops at the first match; if no row matches, the name stays empty and the message
            // shows a blank.
            for (int r = 0; r < salas->recordCount() && nome.isEmpty(); ++r)
                if (salas->valueAt(r, salas->fieldIndex(QStringLiteral("cod_turma"))) == ja)
                    nome = salas->valueAt(r, salas->fieldIndex(QStringLiteral("nomeTurma"))).toString();
            ui::showMessage(QStringLiteral("Membro já matriculado na sala %1!").arg(nome));
        }
        return;
    }
    try {
        t->append();
        t->field(QStringLiteral("cod_mem")).setValue(codMem);
        t->field(QStringLiteral("cod_turma")).setValue(turma);
        t->post();
    } catch (...) {
        t->cancel();
        throw;
    }
    Edit1->setText(dmQ->zqMembros->field(QStringLiteral("nomec")).asString());
    DBLookupComboBox1Click(); // the list and the class total follow at once
}

void Tfm_matricula::DBGrid1DblClick()
{
    // Deletes the tb_membroTurma row by member key; membroEscolhido allows one enrolment per
    // member, so cod_mem is enough to find it.
    naLinhaClicada(dmQ->zqTurmas, dm1->tb_membroTurma, QStringLiteral("cod_mem"),
                   QStringLiteral("Você tem certeza que EXCLUIR este ALUNO da TURMA %1?").arg(DBLookupComboBox1->currentText()),
                   QStringLiteral("Aluno Não Excluído"), [](db::Dataset *t) { t->remove(); });
}

void Tfm_matricula::formClose()
{
    // The listing query is closed on close; the next class choice reopens it.
    dmQ->zqTurmas->close();
}

namespace {

// Prints what a screen lists, or says there is nothing to print.
void imprimeListagem(db::Dataset *lista, const char *modelo, const QString &nomePdf,
                     const QList<std::pair<QString, QString>> &variaveis)
{
    // Closed or empty listings print nothing and show a message instead.
    if (!lista->active() || lista->isEmpty()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    // The model file name is joined to a fixed folder, and profu::caminhoRelatorio turns that into
    // the path that is actually loaded.
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\") + QLatin1String(modelo)));
    // Each pair sets one report variable by name, before prepare, so the report uses the values.
    for (const auto &[nome, valor] : variaveis)
        report->setVariable(nome, valor);
    report->setPdfName(nomePdf);
    report->prepare();
    // The report is prepared before the preview opens.
    report->showPreview();
}

} // namespace

void Tfm_professores::BitBtn1Click()
{
    // The combo text appears in the PDF name and in the variable; for example, EFETIVO gives
    // professores_ebd_EFETIVO and "Situação: EFETIVO".
    imprimeListagem(dmQ->zqProfessores, "relProfessores.fr3",
                    QStringLiteral("professores_ebd_") + ComboBox1->currentText(),
                    {{QStringLiteral("situacao"), QStringLiteral("Situação: ") + ComboBox1->currentText()}});
}

void Tfm_matricula::BitBtn1Click()
{
    const bool todas = ehTodas(DBLookupComboBox1);
    const QString classe = todas ? QStringLiteral("Todas as classes") : DBLookupComboBox1->currentText();
    // The totals are printed as the labels show them, without being recounted, so they are the
    // values set at the last class choice or show.
    imprimeListagem(dmQ->zqTurmas, "relMatricula.fr3", QStringLiteral("matriculas_ebd_") + classe,
                    {{QStringLiteral("classe"), QStringLiteral("Classe: ") + classe},
                     {QStringLiteral("totalClasse"), Label3->text()},
                     {QStringLiteral("totalEbd"), Label5->text()}});
}

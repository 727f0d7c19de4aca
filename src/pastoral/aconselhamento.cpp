/*
 * Screens for pastoral counselling notes and pastoral visits, plus a read-only history screen for
 * each. TelaPastoral holds the shared flow: F2 closes the screen's table and opens the member
 * search. When a member is picked, the subclass's membroEscolhido opens the table filtered to that
 * member through a master link on the member query. Insert, edit, save, delete and cancel go
 * through profu helpers with the menu and the dataset. The history screens use the same data
 * sources and read the member's name from the open screen's Edit1 through the global pointers,
 * which each destructor resets.
 */
#include "pastoral/aconselhamento.h"

#include "members/import/protecao.h"
#include "data/dmConexao.h"

#include "app/profu/profu.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaMembros.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

// Global instance pointers; each destructor clears its own pointer when it points at that
// instance.
Tfm_aconse *fm_aconse = nullptr;
Tfm_histAconse *fm_histAconse = nullptr;
TfmVisitaPastor *fmVisitaPastor = nullptr;
TfmHistVisitas *fmHistVisitas = nullptr;

// ---------------------------------------------------------------- TelaPastoral

void TelaPastoral::menu(const QString &historico)
{
    // Keeps the record menu's items in the screen's fields and adds the history item after a
    // separator, with the caption each screen passes.
    const telas::RecordMenu m = telas::recordMenu(this);
    MainMenu1 = m.bar;
    Inserir1 = m.inserir;
    Editar1 = m.editar;
    Salvar1 = m.salvar;
    Excluir1 = m.excluir;
    Cancelar1 = m.cancelar;
    Fechar1 = m.fechar;
    Historico1 = telas::itemAposSeparador(MainMenu1, QStringLiteral("Historico1"), historico);
    telas::onClick(Fechar1, [this] { close(); });
}

void TelaPastoral::escolhaPelaBusca(int place)
{
    // The callback fires only on a pick, so m_escolheu tells FormKeyDown whether the modal search
    // ended with a member. place is passed on unchanged.
    Tfm_buscaMembros::aoEscolher(this, place, [this] {
        m_escolheu = true;
        membroEscolhido();
    });
}

bool TelaPastoral::previewKey(QKeyEvent *event)
{
    // Only a bare F2 is taken, and any modifier lets the key through. Once taken it returns true
    // even when FormKeyDown ignores it during editing.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    FormKeyDown(event->key());
    return true;
}

void TelaPastoral::FormKeyDown(int key)
{
    // F2 does nothing while inserting or editing.
    if (key != Qt::Key_F2 || editing())
        return;
    // While the search runs the member query changes: no rows of anybody meanwhile.
    tabela()->close();
    // Reset before the modal, so a true left from an earlier search cannot count as a pick.
    m_escolheu = false;
    ui::openModal(fm_buscaMembros, this);
    if (!m_escolheu) {
        Edit1->clear(); // closed without a pick: no member, no rows
        tabela()->close();
    }
}

void TelaPastoral::abreDoMembro()
{
    // The table is closed before its master link is set. Its rows then follow cod_mem of the
    // current row of zqMembros, and Edit1 shows that member's nomec.
    db::Dataset *t = tabela();
    t->close();
    t->setMasterLink(dmQ->dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    Edit1->setText(dmQ->zqMembros->field(QStringLiteral("nomec")).asString());
    t->open();
    t->first(); // the newest
}

void TelaPastoral::edita(const QString &semMembro, QWidget *foco)
{
    // Without a member this only shows semMembro. Fields get campos(false) before profu::edt; if
    // editing() is still false afterwards, they go back to campos(true), the state after save or
    // cancel.
    if (Edit1->text().isEmpty()) {
        ui::showMessage(semMembro);
        return;
    }
    profu::campos(this, false);
    profu::edt(MainMenu1, tabela());
    Edit1->setReadOnly(true);
    if (!editing())
        profu::campos(this, true);
    foco->setFocus();
}

bool TelaPastoral::podeVerHistorico()
{
    // Editing is checked first, then a chosen member; each failure shows its own message and
    // returns false.
    if (editing()) {
        ui::showMessage(QStringLiteral("Não pode estar em Inserção ou Edição de Aconselhamento!"));
        return false;
    }
    if (Edit1->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Precisa escolher o Membro Primeiro!"));
        return false;
    }
    return true;
}

namespace {
// Edit1 is read-only and upper-case because it is filled from the member search, not typed.
QLineEdit *campoDoMembro(QGridLayout *g)
{
    auto *e = new QLineEdit;
    e->setObjectName(QStringLiteral("Edit1"));
    e->setReadOnly(true);
    e->setMinimumWidth(380);
    ui::forceCase(e, ui::CharCase::Upper);
    telas::captioned(g, 0, 0, QStringLiteral("Buscar Membro [F2]"), e, 2);
    return e;
}
} // namespace

// ---------------------------------------------------------------- Tfm_aconse

Tfm_aconse::Tfm_aconse(QWidget *parent)
    : TelaPastoral(parent)
{
    setObjectName(QStringLiteral("fm_aconse"));
    setWindowTitle(QStringLiteral("Aconselhamento Pastoral"));
    setEditedDataset(dm1->tb_aconselhamento);
    auto *g = new QGridLayout(this);
    Edit1 = campoDoMembro(g);
    // Label1 is taken from grid cell (0,0), where captioned in campoDoMembro placed the caption.
    Label1 = qobject_cast<QLabel *>(g->itemAtPosition(0, 0)->widget());
    // The date field of ds_aconselhamento, limited to 10 characters.
    DBEdit1 = telas::dbEdit(dm1->ds_aconselhamento, "DBEdit1", "data", false);
    DBEdit1->setLengthLimit(10);
    DBEdit1->setMaximumWidth(120);
    Label2 = telas::captioned(g, 2, 0, QStringLiteral("Data"), DBEdit1);
    DBMemo1 = new ui::DBMemo;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setAccessibleName(QStringLiteral("Aconselhamento"));
    DBMemo1->setDataSource(dm1->ds_aconselhamento);
    DBMemo1->setDataField(QStringLiteral("aconselhamento"));
    DBMemo1->setMinimumSize(560, 260);
    g->addWidget(DBMemo1, 4, 0, 1, 2);
    menu(QStringLiteral("Ver Histórico"));
    telas::onClick(Inserir1, [this] { Inserir1Click(); });
    telas::onClick(Editar1, [this] { Editar1Click(); });
    telas::onClick(Salvar1, [this] { Salvar1Click(); });
    telas::onClick(Excluir1, [this] { Excluir1Click(); });
    telas::onClick(Cancelar1, [this] { Cancelar1Click(); });
    telas::onClick(Historico1, [this] { VerHistorico1Click(); });
    escolhaPelaBusca(4);
    profu::campos(this, true);
    telas::fixAndCentre(this);
}

Tfm_aconse::~Tfm_aconse()
{
    if (fm_aconse == this)
        fm_aconse = nullptr;
}

// Closing the table on show means no member's notes appear until a member is picked.
void Tfm_aconse::formShow()
{
    dm1->tb_aconselhamento->close();
}

void Tfm_aconse::membroEscolhido()
{
    abreDoMembro();
    // Opening someone's counselling notes is itself on the record.
    const db::Field code = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    // The access is recorded only when the member query has a non-null cod_mem, under the name
    // aconselhamento.
    if (code.isValid() && !code.isNull())
        protecao::registraAcesso(dmConn->zConnR, int(code.asInteger()), QStringLiteral("aconselhamento"));
}

void Tfm_aconse::Inserir1Click()
{
    // The date defaults to today. It is set after profu::ins so that it lands on the new row.
    if (Edit1->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Escolha um Membro antes de Inserir o Aconselhamento!"));
        return;
    }
    profu::campos(this, false);
    profu::ins(MainMenu1, dm1->tb_aconselhamento);
    Edit1->setReadOnly(true);
    dm1->tb_aconselhamento->field(QStringLiteral("data")).setValue(QDate::currentDate());
    DBMemo1->setFocus();
}

void Tfm_aconse::Editar1Click()
{
    edita(QStringLiteral("Escolha um Membro antes de Editar um Aconselhamento!"), DBMemo1);
}

void Tfm_aconse::Salvar1Click()
{
    // If the save leaves the dataset still editing, the fields stay as they are.
    profu::salva(MainMenu1, dm1->tb_aconselhamento, this);
    if (!editing())
        profu::campos(this, true);
}

void Tfm_aconse::Excluir1Click()
{
    // Deletes the current row through profu::del.
    profu::del(dm1->tb_aconselhamento);
}

void Tfm_aconse::Cancelar1Click()
{
    // Fields go back to campos(true) after a cancel, whatever state the dataset is in.
    profu::cancel(MainMenu1, dm1->tb_aconselhamento);
    profu::campos(this, true);
}

void Tfm_aconse::VerHistorico1Click()
{
    // The history opens modally only after podeVerHistorico passes.
    if (podeVerHistorico())
        ui::openModal(fm_histAconse, this);
}

// ---------------------------------------------------------------- history screens

HistoricoPastoral::HistoricoPastoral(QWidget *parent, const Layout &layout)
    : ui::DataScreen(parent)
{
    // Layout supplies the title, data source, grid caption and width, memo field and memo caption.
    // The grid and the memo share one source, so choosing a date row shows that row's text.
    auto *v = new QVBoxLayout(this);
    auto *topo = new QHBoxLayout;
    v->addLayout(topo);
    Label1 = new QLabel(layout.titulo);
    Label1->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Label2 = new QLabel;
    Label2->setObjectName(QStringLiteral("Label2"));
    topo->addWidget(Label1);
    topo->addWidget(Label2, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    topo->addWidget(BitBtn1);
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(layout.fonte);
    // The grid's minimum width is the column width plus 30.
    DBGrid1->setColumns({{QStringLiteral("data"), layout.coluna, layout.largura, Qt::AlignCenter}});
    DBGrid1->setMinimumSize(layout.largura + 30, 260);
    auto *corpo = new QHBoxLayout;
    v->addLayout(corpo);
    corpo->addWidget(DBGrid1);
    auto *direita = new QVBoxLayout;
    corpo->addLayout(direita, 1);
    direita->addWidget(new QLabel(layout.rotulo));
    DBMemo1 = new ui::DBMemo;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setReadOnly(true);
    DBMemo1->setDataSource(layout.fonte);
    DBMemo1->setDataField(layout.campo);
    DBMemo1->setMinimumSize(420, 240);
    direita->addWidget(DBMemo1);
    MainMenu1 = telas::menuFechar(this, v, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });
}

Tfm_histAconse::Tfm_histAconse(QWidget *parent)
    : HistoricoPastoral(parent, {QStringLiteral("Histórico de Aconselhamento:"), dm1->ds_aconselhamento,
                                 QStringLiteral("Data do Aconselhamento"), 268, QStringLiteral("aconselhamento"),
                                 QStringLiteral("Aconselhamento")})
{
    setObjectName(QStringLiteral("fm_histAconse"));
    setWindowTitle(QStringLiteral("Histórico de Aconselhamentos"));
    telas::fixAndCentre(this);
}

Tfm_histAconse::~Tfm_histAconse()
{
    if (fm_histAconse == this)
        fm_histAconse = nullptr;
}

void Tfm_histAconse::formShow()
{
    // Shows the counselling screen's member name, or nothing when that screen does not exist.
    Label2->setText(fm_aconse ? fm_aconse->Edit1->text() : QString());
}

TfmHistVisitas::TfmHistVisitas(QWidget *parent)
    : HistoricoPastoral(parent, {QStringLiteral("Histórico de Visitas:"), dm1->ds_visitaPastor,
                                 QStringLiteral("Data da Visita"), 164, QStringLiteral("observacao"),
                                 QStringLiteral("Observações")})
{
    setObjectName(QStringLiteral("fmHistVisitas"));
    setWindowTitle(QStringLiteral("Histórico de Visitas"));
    telas::fixAndCentre(this);
}

TfmHistVisitas::~TfmHistVisitas()
{
    if (fmHistVisitas == this)
        fmHistVisitas = nullptr;
}

void TfmHistVisitas::formShow()
{
    // Shows the visit screen's member name, or nothing when that screen does not exist.
    Label2->setText(fmVisitaPastor ? fmVisitaPastor->Edit1->text() : QString());
}

// ---------------------------------------------------------------- TfmVisitaPastor

TfmVisitaPastor::TfmVisitaPastor(QWidget *parent)
    : TelaPastoral(parent)
{
    setObjectName(QStringLiteral("fmVisitaPastor"));
    setWindowTitle(QStringLiteral("Controle de Visita Pastoral"));
    setEditedDataset(dm1->tb_visitaPastor);
    auto *g = new QGridLayout(this);
    Edit1 = campoDoMembro(g);
    Label1 = qobject_cast<QLabel *>(g->itemAtPosition(0, 0)->widget());
    // The picker is not bound to the dataset. dataDaVisita, Inserir and Cancelar keep its date up
    // to date, and Salvar copies it back.
    DateTimePicker1 = new QDateEdit(QDate(2021, 1, 8));
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setMaximumWidth(140);
    Label2 = telas::captioned(g, 2, 0, QStringLiteral("Data da Visita"), DateTimePicker1);
    DBMemo1 = new ui::DBMemo;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataSource(dm1->ds_visitaPastor);
    DBMemo1->setDataField(QStringLiteral("observacao"));
    DBMemo1->setMinimumSize(520, 180);
    Label4 = telas::captioned(g, 4, 0, QStringLiteral("Observações"), DBMemo1, 2);
    menu(QStringLiteral("Histórico de Visitas"));
    telas::onClick(Inserir1, [this] { Inserir1Click(); });
    telas::onClick(Editar1, [this] { Editar1Click(); });
    telas::onClick(Salvar1, [this] { Salvar1Click(); });
    telas::onClick(Excluir1, [this] { Excluir1Click(); });
    telas::onClick(Cancelar1, [this] { Cancelar1Click(); });
    telas::onClick(Historico1, [this] { HistoricodeVisitas1Click(); });
    // The picker shows the date of the visit on screen (also one chosen in the history).
    connect(dm1->tb_visitaPastor, &db::Dataset::currentChanged, this, [this] { dataDaVisita(); });
    escolhaPelaBusca(8);
    profu::campos(this, true);
    telas::fixAndCentre(this);
}

TfmVisitaPastor::~TfmVisitaPastor()
{
    if (fmVisitaPastor == this)
        fmVisitaPastor = nullptr;
}

void TfmVisitaPastor::formShow()
{
    dm1->tb_visitaPastor->close();
}

// The current row's date is copied into the picker only while browsing a non-empty open table and
// only when it is a valid date. Otherwise, during insert or edit for example, the picker keeps
// what the user chose.
void TfmVisitaPastor::dataDaVisita()
{
    const db::Dataset *t = dm1->tb_visitaPastor;
    if (t->active() && t->state() == db::Dataset::State::Browse && !t->isEmpty()) {
        const QDate d = t->valueAt(t->row(), t->fieldIndex(QStringLiteral("data"))).toDate();
        if (d.isValid())
            DateTimePicker1->setDate(d);
    }
}

void TfmVisitaPastor::membroEscolhido()
{
    abreDoMembro();
    // If the member has no visits, a message shows and the picker keeps its date.
    if (dm1->tb_visitaPastor->isEmpty())
        ui::showMessage(QStringLiteral("Membro Sem Nenhuma Visita!"));
    else
        dataDaVisita();
}

bool TfmVisitaPastor::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the memo or its viewport while it is read-only is swallowed and a hint is shown;
    // every other event goes to the base filter.
    if (event->type() == QEvent::MouseButtonPress && (watched == DBMemo1 || watched == DBMemo1->viewport())
        && DBMemo1->isReadOnly()) {
        ui::showMessage(QStringLiteral("Clique em Inserir ou Editar p/ Iniciar a Digitação!"));
        return true;
    }
    return TelaPastoral::eventFilter(watched, event);
}

void TfmVisitaPastor::Inserir1Click()
{
    if (Edit1->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Escolha um Membro antes de Inserir uma Visita!"));
        return;
    }
    profu::campos(this, false);
    profu::ins(MainMenu1, dm1->tb_visitaPastor);
    Edit1->setReadOnly(true);
    DateTimePicker1->setDate(QDate::currentDate()); // a new visit starts today
    DBMemo1->setFocus();
}

void TfmVisitaPastor::Editar1Click()
{
    edita(QStringLiteral("Escolha um Membro antes de Editar uma Visita!"), DBMemo1);
}

void TfmVisitaPastor::Salvar1Click()
{
    // The picker's date is written into data just before saving, and only while inserting or
    // editing.
    db::Dataset *t = dm1->tb_visitaPastor;
    if (editing())
        t->field(QStringLiteral("data")).setValue(DateTimePicker1->date());
    profu::salva(MainMenu1, t, this);
    if (!editing())
        profu::campos(this, true);
}

void TfmVisitaPastor::Excluir1Click()
{
    // With no member there is no visit to delete.
    if (Edit1->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Sem Visitas para Excluir!"));
        return;
    }
    profu::del(dm1->tb_visitaPastor);
}

void TfmVisitaPastor::Cancelar1Click()
{
    // What was typed is let go first; then the member goes too.
    profu::cancel(MainMenu1, dm1->tb_visitaPastor);
    // Closing the table and clearing Edit1 drop the member; the picker returns to today.
    dm1->tb_visitaPastor->close();
    Edit1->clear();
    DateTimePicker1->setDate(QDate::currentDate());
    profu::campos(this, true);
}

void TfmVisitaPastor::HistoricodeVisitas1Click()
{
    if (!podeVerHistorico())
        return;
    // There must be an open table with at least one visit; the message names the member from
    // Edit1.
    if (!dm1->tb_visitaPastor->active() || dm1->tb_visitaPastor->isEmpty()) {
        ui::showMessage(QStringLiteral("Não Há Histórico p/ Exibir da  %1!").arg(Edit1->text()));
        return;
    }
    ui::openModal(fmHistVisitas, this);
}

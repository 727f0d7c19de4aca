/*
 * Reads and saves one Sunday-school class's attendance for one day, sums a quarter of it for
 * printing, and runs the screen where the marks are typed. presencas::abre loads an Aula from the
 * server and the screen keeps it in m_aula. mostra paints it into the grid and spin boxes, alterna
 * toggles a pupil, and BitBtnGravarClick copies the spin values back before presencas::grava
 * writes everything in one transaction. m_alterada tracks unsaved changes, and m_mostrando keeps
 * mostra's own widget updates from counting as changes. Choosing another class or day goes through
 * escolheAula, which asks about unsaved marks first; printing calls presencas::trimestre to fill
 * the two datasets the report reads.
 */
#include "school/presencas.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dm_matriz.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "app/telas.h"
#include "report/report.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"

#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// Single instance pointer used when the screen is opened; the destructor resets it only when it
// still points at the instance being destroyed.
Tfm_presencas *fm_presencas = nullptr;

namespace presencas {

// Both queries share the same :t and :d parameters, so the saved meeting and the roll are always
// for the same class and day.
Aula abre(db::Connection &connection, int turma, const QDate &data)
{
    Aula aula;
    aula.turma = turma;
    aula.data = data;
    const db::Params params = {{QStringLiteral("t"), turma}, {QStringLiteral("d"), data}};
    const db::Result saved = connection.query(
        QStringLiteral("SELECT visitantes, biblias, ROUND(oferta * 100) FROM ebd_aula WHERE cod_turma = :t AND data = :d"),
        params);
    // No ebd_aula row means a new meeting: gravada stays false and the counts stay zero.
    if (!saved.rows.empty()) {
        aula.gravada = true;
        aula.visitantes = saved.rows[0][0].toInt();
        aula.biblias = saved.rows[0][1].toInt();
        // The offering arrives already multiplied by 100 and rounded on the server, so 12.50 is
        // read as 1250 centavos with no floating error on this side.
        aula.ofertaCentavos = saved.rows[0][2].toLongLong();
    }
    // The marks of that day, and the pupils enrolled now who have none yet.
    const db::Result roll = connection.query(
        QStringLiteral("SELECT m.cod_mem, m.nomec, COALESCE(p.presente, 0) FROM membros m "
                       "LEFT JOIN (SELECT p.cod_mem, p.presente FROM ebd_presenca p JOIN ebd_aula a "
                       " ON a.cod_aula = p.cod_aula WHERE a.cod_turma = :t AND a.data = :d) p ON p.cod_mem = m.cod_mem "
                       "WHERE p.cod_mem IS NOT NULL "
                       "   OR m.cod_mem IN (SELECT cod_mem FROM membroturma WHERE cod_turma = :t) "
                       "ORDER BY m.nomec, m.cod_mem"),
        params);
    // Rows are appended in the query's order (name, then code for equal names), so a grid row
    // index is also the index into aula.alunos, which alterna depends on. A pupil marked that day
    // but no longer enrolled still comes back because the mark itself selects the row, and
    // COALESCE turns an enrolled pupil with no mark into absent.
    for (const db::Row &r : roll.rows)
        aula.alunos.append({r[0].toInt(), r[1].toString(), r[2].toInt() != 0});
    return aula;
}

// All three checks run before the transaction opens, so a refused Aula touches nothing on the
// server.
void grava(db::Connection &connection, const Aula &aula)
{
    if (!aula.data.isValid() || aula.turma <= 0)
        throw db::DbError(QStringLiteral("Escolha a sala e a data da aula."));
    // The same limit as the screen's date picker, enforced here for any caller.
    if (aula.data > QDate::currentDate())
        throw db::DbError(QStringLiteral("A data da aula não pode ser posterior a hoje."));
    if (aula.visitantes < 0 || aula.biblias < 0 || aula.ofertaCentavos < 0)
        throw db::DbError(QStringLiteral("Visitantes, Bíblias e oferta não podem ser negativos."));
    db::Transaction transaction(connection);
    // One meeting a class a day: a second save of the day corrects it. Its
    // key comes back as the insert id either way.
    connection.execute(
        QStringLiteral("INSERT INTO ebd_aula (cod_turma, data, visitantes, biblias, oferta, user) "
                       "VALUES (:t, :d, :v, :b, :o / 100, LEFT(COALESCE(login_da_sessao(), USER()), 80)) "
                       "ON DUPLICATE KEY UPDATE visitantes = VALUES(visitantes), biblias = VALUES(biblias), "
                       "oferta = VALUES(oferta), user = VALUES(user), cod_aula = LAST_INSERT_ID(cod_aula)"),
        {{QStringLiteral("t"), aula.turma},
         {QStringLiteral("d"), aula.data},
         {QStringLiteral("v"), aula.visitantes},
         {QStringLiteral("b"), aula.biblias},
         {QStringLiteral("o"), aula.ofertaCentavos}});
    // On a corrected meeting this is the existing cod_aula, on a new one the fresh key; either way
    // the marks below attach to it.
    const quint64 codAula = connection.lastInsertId();
    // With no pupils only the meeting's counts and offering are saved; the multi-row insert is
    // skipped because an empty VALUES list is not valid SQL.
    if (!aula.alunos.isEmpty()) {
        QStringList rows;
        rows.reserve(aula.alunos.size());
        // One VALUES tuple per pupil, built from integers only, e.g. (42, 7, 1) for member 7
        // present at meeting 42. Existing marks are overwritten by the duplicate-key clause, and a
        // mark for a pupil missing from alunos is left as it was.
        for (const Aluno &a : aula.alunos)
            rows << QStringLiteral("(%1, %2, %3)").arg(codAula).arg(a.codMem).arg(a.presente ? 1 : 0);
        connection.execute(QStringLiteral("INSERT INTO ebd_presenca (cod_aula, cod_mem, presente) VALUES %1 "
                                          "ON DUPLICATE KEY UPDATE presente = VALUES(presente)")
                               .arg(rows.join(QStringLiteral(", "))));
    }
    // Commit comes after both inserts, so an exception from either execute leaves the work
    // uncommitted.
    transaction.commit();
}

// Month 8 gives (8 - 1) / 3 * 3 + 1 = 7, so any August day yields July 1; January to March yield
// January 1.
QDate inicioDoTrimestre(const QDate &dia)
{
    return QDate(dia.year(), (dia.month() - 1) / 3 * 3 + 1, 1);
}

// The first day of the next quarter minus one day: for August, July 1 plus three months is October
// 1, so the end is September 30. Leap years need no case of their own.
QDate fimDoTrimestre(const QDate &dia)
{
    return inicioDoTrimestre(dia).addMonths(3).addDays(-1);
}

// Both datasets are reopened with the same class and quarter bounds. The pupils' query counts only
// meetings where the pupil has a mark row, and Percentual is formatted by the server with
// Brazilian separators, e.g. 3 of 4 gives "75,0 %".
Trimestre trimestre(db::Dataset *alunos, db::Dataset *aulas, int turma, const QDate &dia)
{
    const QVariantMap params = {{QStringLiteral("t"), turma},
                                {QStringLiteral("ini"), inicioDoTrimestre(dia)},
                                {QStringLiteral("fim"), fimDoTrimestre(dia)}};
    // A pupil's share is over the meetings they were on the roll of (one
    // enrolled in the middle of the quarter is not absent before).
    telas::reabre(alunos,
                  {QStringLiteral("SELECT m.nomec AS Nome, SUM(p.presente) AS Presencas, COUNT(*) AS Aulas,"),
                   QStringLiteral(" CONCAT(FORMAT(100 * SUM(p.presente) / COUNT(*), 1, 'pt_BR'), ' %') AS Percentual"),
                   QStringLiteral("FROM ebd_presenca p JOIN ebd_aula a ON a.cod_aula = p.cod_aula"),
                   QStringLiteral(" JOIN membros m ON m.cod_mem = p.cod_mem"),
                   QStringLiteral("WHERE a.cod_turma = :t AND a.data BETWEEN :ini AND :fim"),
                   QStringLiteral("GROUP BY p.cod_mem, m.nomec ORDER BY m.nomec, p.cod_mem")},
                  params);
    // The LEFT JOIN keeps a meeting saved with no marks: Presentes becomes 0 through COALESCE, and
    // Alunos becomes 0 because COUNT skips the null cod_mem.
    telas::reabre(aulas,
                  {QStringLiteral("SELECT a.data AS Data, COALESCE(SUM(p.presente), 0) AS Presentes,"),
                   QStringLiteral(" COUNT(p.cod_mem) AS Alunos, a.visitantes AS Visitantes, a.biblias AS Biblias,"),
                   QStringLiteral(" a.oferta AS Oferta"),
                   QStringLiteral("FROM ebd_aula a LEFT JOIN ebd_presenca p ON p.cod_aula = a.cod_aula"),
                   QStringLiteral("WHERE a.cod_turma = :t AND a.data BETWEEN :ini AND :fim"),
                   QStringLiteral("GROUP BY a.cod_aula, a.data, a.visitantes, a.biblias, a.oferta ORDER BY a.data")},
                  params);
    // The average weighs meetings by size because totals are summed before dividing. 9 of 10 and 1
    // of 2 give 10 of 12, about 83.3, not the 70 that a mean of 90 and 50 would give.
    Trimestre t;
    qint64 presentes = 0, lugares = 0;
    const int p = aulas->fieldIndex(QStringLiteral("Presentes"));
    const int n = aulas->fieldIndex(QStringLiteral("Alunos"));
    for (int r = 0; r < aulas->recordCount(); ++r) {
        presentes += aulas->valueAt(r, p).toLongLong();
        lugares += aulas->valueAt(r, n).toLongLong();
    }
    // Counts every meeting row, including those with no marks.
    t.aulas = aulas->recordCount();
    // Meetings that all lack marks leave lugares at zero and media at -1, which the printout shows
    // as "-".
    if (lugares > 0)
        t.media = 100.0 * double(presentes) / double(lugares);
    return t;
}

} // namespace presencas

namespace {

// Column indexes, in the same order as the grid's header labels.
enum Coluna { ColPresente, ColNome };

// Text for the mark cell; the check state set beside it always carries the same value.
QString marca(bool presente)
{
    return presente ? QStringLiteral("Presente") : QStringLiteral("Ausente");
}

} // namespace

// Builds the widgets top to bottom: class and day pickers, status line, roll grid with its count,
// the class's numbers, then the buttons and a close menu. Signals are connected only after the
// date is first set, so that initial setDate does not call escolheAula.
Tfm_presencas::Tfm_presencas(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_presencas"));
    setWindowTitle(QStringLiteral("Lançar Presenças"));
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    v->addLayout(g);
    DBLookupComboBox1 = new ui::DBLookupComboBox;
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setListSource(dm1->ds_turmas);
    DBLookupComboBox1->setKeyField(QStringLiteral("cod_turma"));
    DBLookupComboBox1->setListField(QStringLiteral("nomeTurma"));
    DBLookupComboBox1->setMaxVisibleItems(19);
    DBLookupComboBox1->setMinimumWidth(260);
    Label1 = telas::captioned(g, 0, 0, QStringLiteral("Sala"), DBLookupComboBox1);
    DateEdit1 = telas::seletorDeData("DateEdit1", QStringLiteral("Data da aula"));
    // Matches grava's refusal of days after today; the cap is taken once, when the screen is
    // built.
    DateEdit1->setMaximumDate(QDate::currentDate());
    DateEdit1->setDate(QDate::currentDate());
    Label2 = telas::captioned(g, 0, 1, QStringLiteral("Data da aula"), DateEdit1);
    lbSituacao = new QLabel(QStringLiteral("Escolha a sala e a data."));
    lbSituacao->setObjectName(QStringLiteral("lbSituacao"));
    lbSituacao->setWordWrap(true);
    g->addWidget(lbSituacao, 2, 0, 1, 3);
    g->setColumnStretch(2, 1);

    // Cells never enter edit mode: marks change only through the click, double-click and Space
    // handlers, which keep m_aula and the grid in step.
    Grade = new QTableWidget(0, 2);
    Grade->setObjectName(QStringLiteral("Grade"));
    Grade->setAccessibleName(QStringLiteral("Alunos da sala"));
    Grade->setHorizontalHeaderLabels({QStringLiteral("Presença"), QStringLiteral("Aluno")});
    Grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grade->setSelectionMode(QAbstractItemView::SingleSelection);
    Grade->verticalHeader()->hide();
    Grade->setColumnWidth(ColPresente, 110);
    Grade->horizontalHeader()->setStretchLastSection(true);
    Grade->setMinimumSize(560, 340);
    Grade->setToolTip(QStringLiteral("Espaço ou clique marca presente / ausente"));
    v->addWidget(Grade, 1);
    lbPresentes = new QLabel;
    lbPresentes->setObjectName(QStringLiteral("lbPresentes"));
    lbPresentes->setStyleSheet(QStringLiteral("font-weight: bold;"));
    v->addWidget(lbPresentes);

    auto *numeros = new QGroupBox(QStringLiteral(" Na classe "));
    auto *n = new QGridLayout(numeros);
    SpinVisitantes = new QSpinBox;
    SpinVisitantes->setObjectName(QStringLiteral("SpinVisitantes"));
    // A lower bound of 0 keeps the counts within what grava accepts.
    SpinVisitantes->setRange(0, 9999);
    Label3 = telas::captioned(n, 0, 0, QStringLiteral("Visitantes"), SpinVisitantes);
    SpinBiblias = new QSpinBox;
    SpinBiblias->setObjectName(QStringLiteral("SpinBiblias"));
    SpinBiblias->setRange(0, 9999);
    Label4 = telas::captioned(n, 0, 1, QStringLiteral("Bíblias"), SpinBiblias);
    SpinOferta = new QDoubleSpinBox;
    SpinOferta->setObjectName(QStringLiteral("SpinOferta"));
    // The Brazilian locale makes the comma the decimal separator, and with two decimals every
    // value is a whole number of centavos.
    SpinOferta->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    SpinOferta->setDecimals(2);
    SpinOferta->setRange(0, 99999999.99);
    SpinOferta->setPrefix(QStringLiteral("R$ "));
    SpinOferta->setMinimumWidth(140);
    Label5 = telas::captioned(n, 0, 2, QStringLiteral("Oferta da classe"), SpinOferta);
    v->addWidget(numeros);

    auto *botoes = new QHBoxLayout;
    Label6 = new QLabel(QStringLiteral("Espaço marca presente ou ausente; Ctrl+S grava."));
    botoes->addWidget(Label6, 1);
    BitBtnImprimir = new QPushButton(QStringLiteral("Imprimir Trimestre"));
    BitBtnImprimir->setObjectName(QStringLiteral("BitBtnImprimir"));
    BitBtnGravar = new QPushButton(QStringLiteral("Gravar"));
    BitBtnGravar->setObjectName(QStringLiteral("BitBtnGravar"));
    botoes->addWidget(BitBtnImprimir);
    botoes->addWidget(BitBtnGravar);
    v->addLayout(botoes);
    MainMenu1 = telas::menuFechar(this, v, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });

    // The report datasets read over the same connection as the rest of the screen and are owned by
    // the screen.
    m_alunos = new db::Dataset(QStringLiteral("zqPresencaAlunos"), &dmConn->zConnR, this);
    m_aulas = new db::Dataset(QStringLiteral("zqPresencaAulas"), &dmConn->zConnR, this);
    db::FieldDef data;
    data.name = QStringLiteral("Data");
    data.type = db::FieldType::Date;
    db::FieldDef oferta;
    oferta.name = QStringLiteral("Oferta");
    oferta.currency = true;
    // Field names must match the column aliases in presencas::trimestre, which also looks up
    // Presentes and Alunos by name. Data is typed as a date and Oferta is flagged as currency for
    // the report.
    m_aulas->setFieldDefs({data, {QStringLiteral("Presentes")}, {QStringLiteral("Alunos")}, {QStringLiteral("Visitantes")},
                           {QStringLiteral("Biblias")}, oferta});
    m_dsAlunos = new db::DataSource(QStringLiteral("dsPresencaAlunos"), m_alunos, this);
    m_dsAulas = new db::DataSource(QStringLiteral("dsPresencaAulas"), m_aulas, this);

    // The combo uses activated, which fires on a user choice only, so the setCurrentIndex calls in
    // formShow and escolheAula do not reload. The date edit has no such distinction, which is why
    // escolheAula blocks its signals when reverting.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] { ui::guarded([this] { escolheAula(); }); });
    connect(DateEdit1, &QDateEdit::dateChanged, this, [this] { ui::guarded([this] { escolheAula(); }); });
    // A single click toggles only on the mark column; the name column needs a double click, so
    // selecting a row by its name does not change the mark.
    connect(Grade, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == ColPresente)
            alterna(row);
    });
    connect(Grade, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != ColPresente)
            alterna(row);
    });
    // Any change to the counts or the offering counts as unsaved work, subject to marcaAlterada's
    // checks.
    for (QSpinBox *s : {SpinVisitantes, SpinBiblias})
        connect(s, &QSpinBox::valueChanged, this, [this] { marcaAlterada(); });
    connect(SpinOferta, &QDoubleSpinBox::valueChanged, this, [this] { marcaAlterada(); });
    connect(BitBtnGravar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnGravarClick(); }); });
    connect(BitBtnImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnImprimirClick(); }); });
    // m_aula is still empty here, so everything but the pickers starts disabled.
    mostra();
    telas::fixAndCentre(this);
}

Tfm_presencas::~Tfm_presencas()
{
    if (fm_presencas == this)
        fm_presencas = nullptr;
}

// The class list comes from tb_turmas, opened here if needed. Clearing the combo means a class has
// to be chosen before anything loads.
void Tfm_presencas::formShow()
{
    if (!dm1->tb_turmas->active())
        dm1->tb_turmas->open();
    DBLookupComboBox1->setCurrentIndex(-1);
    DBLookupComboBox1->setFocus();
}

// Ignored while mostra fills the spin boxes and while no class is shown, so loading a meeting
// never marks it as changed.
void Tfm_presencas::marcaAlterada()
{
    if (!m_mostrando && m_aula.turma > 0)
        m_alterada = true;
}

// Called from both pickers; the early return stops a repeated signal for the same class and day
// from reloading and dropping the marks being typed.
void Tfm_presencas::escolheAula()
{
    const QVariant turma = DBLookupComboBox1->keyValue();
    const QDate data = DateEdit1->date();
    if (turma.toInt() == m_turmaMostrada && data == m_dataMostrada)
        return;
    // Yes saves and goes on only if the save cleared m_alterada; No drops the marks; Cancel leaves
    // m_alterada set.
    if (m_alterada) {
        // The marks typed for the other class or day are never dropped unasked.
        const ui::Answer a = ui::askYesNoCancel(QStringLiteral("Deseja salvar as alterações?"));
        if (a == ui::Answer::Yes) {
            BitBtnGravarClick();
        } else if (a == ui::Answer::No) {
            m_alterada = false;
        }
        if (m_alterada) { // Cancelar, or a save that failed: back to what is shown
            const QSignalBlocker b1(DBLookupComboBox1), b2(DateEdit1);
            // Looks for the shown class by its key; if it is not in the list, shown stays -1 and
            // the combo is cleared.
            int shown = -1;
            for (int i = 0; i < DBLookupComboBox1->count() && shown < 0; ++i)
                if (DBLookupComboBox1->itemData(i).toInt() == m_turmaMostrada)
                    shown = i;
            DBLookupComboBox1->setCurrentIndex(shown);
            DateEdit1->setDate(m_dataMostrada);
            return;
        }
    }
    // An invalid key (no class chosen) gives an empty Aula with turma 0, which mostra shows as
    // nothing chosen. -1 is kept as the shown class so that any real class differs from it.
    m_aula = turma.isValid() ? presencas::abre(dmConn->zConnR, turma.toInt(), data) : presencas::Aula();
    m_turmaMostrada = turma.isValid() ? turma.toInt() : -1;
    m_dataMostrada = data;
    m_alterada = false;
    mostra();
}

// Reloads the shown day from the server, replacing the marks typed; with no class shown there is
// nothing to reload.
void Tfm_presencas::cancelEdits()
{
    m_alterada = false;
    if (m_turmaMostrada <= 0)
        return;
    m_aula = presencas::abre(dmConn->zConnR, m_turmaMostrada, m_dataMostrada);
    mostra();
}

// Rebuilds the whole grid from m_aula. setRowCount shrinks or grows it and setItem replaces each
// cell, so rows left over from a larger roll disappear.
void Tfm_presencas::mostra()
{
    m_mostrando = true;
    Grade->setRowCount(int(m_aula.alunos.size()));
    for (int r = 0; r < m_aula.alunos.size(); ++r) {
        const presencas::Aluno &a = m_aula.alunos[r];
        auto *mark = new QTableWidgetItem(marca(a.presente));
        mark->setCheckState(a.presente ? Qt::Checked : Qt::Unchecked);
        mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grade->setItem(r, ColPresente, mark);
        auto *name = new QTableWidgetItem(a.nome);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grade->setItem(r, ColNome, name);
    }
    // The first row is made current so Space works at once without a click.
    if (!m_aula.alunos.isEmpty())
        Grade->setCurrentCell(0, ColNome);
    SpinVisitantes->setValue(m_aula.visitantes);
    SpinBiblias->setValue(m_aula.biblias);
    // Centavos back to reais: 1250 becomes 12.50.
    SpinOferta->setValue(double(m_aula.ofertaCentavos) / 100.0);
    // The status line takes the first case that applies: nothing chosen, already saved, nobody
    // enrolled, or a new meeting.
    const bool escolhida = m_aula.turma > 0;
    for (QWidget *w : std::initializer_list<QWidget *>{Grade, SpinVisitantes, SpinBiblias, SpinOferta, BitBtnGravar})
        w->setEnabled(escolhida);
    BitBtnImprimir->setEnabled(escolhida);
    if (!escolhida)
        lbSituacao->setText(QStringLiteral("Escolha a sala e a data."));
    else if (m_aula.gravada)
        lbSituacao->setText(QStringLiteral("Presenças já lançadas neste dia: abertas para correção."));
    else if (m_aula.alunos.isEmpty())
        lbSituacao->setText(QStringLiteral("Nenhum aluno matriculado nesta sala."));
    else
        lbSituacao->setText(QStringLiteral("Aula nova: todos ausentes até serem marcados."));
    // m_mostrando is cleared only after the last widget update, so marcaAlterada ignores every
    // valueChanged raised above.
    contaPresentes();
    m_mostrando = false;
}

// Counts from m_aula rather than the grid, e.g. "Presentes: 12 de 20"; with no class shown the
// label is emptied.
void Tfm_presencas::contaPresentes()
{
    if (m_aula.turma <= 0) {
        lbPresentes->clear();
        return;
    }
    const auto presentes = std::count_if(m_aula.alunos.cbegin(), m_aula.alunos.cend(),
                                         [](const presencas::Aluno &a) { return a.presente; });
    lbPresentes->setText(QStringLiteral("Presentes: %1 de %2").arg(presentes).arg(m_aula.alunos.size()));
}

// currentRow is -1 on an empty grid, hence the bounds check.
void Tfm_presencas::alterna(int row)
{
    if (row < 0 || row >= m_aula.alunos.size())
        return;
    presencas::Aluno &a = m_aula.alunos[row];
    a.presente = !a.presente;
    QTableWidgetItem *mark = Grade->item(row, ColPresente);
    mark->setText(marca(a.presente));
    mark->setCheckState(a.presente ? Qt::Checked : Qt::Unchecked);
    // Set directly rather than through marcaAlterada: a toggle is always a change, and alterna
    // never runs inside mostra.
    m_alterada = true;
    contaPresentes();
}

// Returning true consumes the key. Space counts only while the grid has focus and no modifier is
// held; Ctrl+S counts only while Gravar is enabled, which mostra ties to a class being shown.
bool Tfm_presencas::previewKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && focusWidget() == Grade) {
        alterna(Grade->currentRow());
        return true;
    }
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier && BitBtnGravar->isEnabled()) {
        ui::guarded([this] { BitBtnGravarClick(); });
        return true;
    }
    return false;
}

// Reached from the button, Ctrl+S, saveEdits, escolheAula and printing. The last two read success
// from m_alterada being cleared.
void Tfm_presencas::BitBtnGravarClick()
{
    if (m_aula.turma <= 0) {
        ui::showMessage(QStringLiteral("Escolha uma Sala Primeiro!!"));
        return;
    }
    m_aula.visitantes = SpinVisitantes->value();
    m_aula.biblias = SpinBiblias->value();
    // Rounds rather than truncates, since 0.29 * 100 is 28.999999999999996 in double and must
    // become 29 centavos.
    m_aula.ofertaCentavos = qRound64(SpinOferta->value() * 100.0);
    try {
        presencas::grava(dmConn->zConnR, m_aula);
    } catch (const db::DbError &e) {
        ui::errorBox(QStringLiteral("As presenças não foram gravadas.\n") + e.message());
        return;
    }
    // Later saves of the same day are treated as corrections. The grid is not reloaded, since it
    // already shows what was saved.
    m_aula.gravada = true;
    m_alterada = false;
    lbSituacao->setText(QStringLiteral("Presenças gravadas."));
}

// Prints the quarter of the day in the date picker for the shown class. Unsaved marks are saved
// first only if the user agrees; otherwise the printout shows what is on the server.
void Tfm_presencas::BitBtnImprimirClick()
{
    if (m_aula.turma <= 0) {
        ui::showMessage(QStringLiteral("Escolha uma Sala Primeiro!!"));
        return;
    }
    if (m_alterada && ui::confirm(QStringLiteral("Gravar as presenças deste dia antes de imprimir?"))) {
        BitBtnGravarClick();
        if (m_alterada)
            return;
    }
    const QDate dia = DateEdit1->date();
    // Fills m_alunos and m_aulas, the sources behind m_dsAlunos and m_dsAulas that the report
    // reads.
    const presencas::Trimestre t = presencas::trimestre(m_alunos, m_aulas, m_aula.turma, dia);
    if (t.aulas == 0) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    // The report object is shared, so each named dataset is registered only the first time; later
    // prints reuse it, and the lambda hands back this screen's source.
    for (auto [name, source] : {std::pair{"fr_presencaAlunos", m_dsAlunos}, std::pair{"fr_presencaAulas", m_dsAulas}})
        if (!report->dataset(QLatin1String(name))) {
            auto *ds = new report::ReportDataset(QLatin1String(name), [source] { return source; }, this);
            report->addDataset(ds);
        }
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relPresencas.fr3")));
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // Quarter number: August gives (8 - 1) / 3 + 1 = 3.
    const int numero = (dia.month() - 1) / 3 + 1;
    report->setVariable(QStringLiteral("classe"), QStringLiteral("Sala: ") + DBLookupComboBox1->currentText());
    report->setVariable(QStringLiteral("trimestre"),
                        QStringLiteral("%1º trimestre de %2 (%3 a %4)")
                            .arg(numero)
                            .arg(dia.year())
                            .arg(presencas::inicioDoTrimestre(dia).toString(QStringLiteral("dd/MM/yyyy")),
                                 presencas::fimDoTrimestre(dia).toString(QStringLiteral("dd/MM/yyyy"))));
    // A negative media (no marks in any meeting) prints as "-"; otherwise it prints with one
    // decimal and a comma, such as "83,3 %".
    report->setVariable(QStringLiteral("media"), t.media < 0 ? QStringLiteral("-") : br.toString(t.media, 'f', 1) + QStringLiteral(" %"));
    report->setVariable(QStringLiteral("aulas"), QString::number(t.aulas));
    // The file name takes the class shown in the combo, the year and the quarter, ending in "T3"
    // for an August day.
    report->setPdfName(QStringLiteral("presencas_ebd_%1_%2T%3").arg(DBLookupComboBox1->currentText()).arg(dia.year()).arg(numero));
    report->prepare();
    report->showPreview();
}

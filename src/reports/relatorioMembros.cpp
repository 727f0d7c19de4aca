/*
 * Builds the member report screen, and the criteria table that other screens reach through
 * criteriosDeMembros. The combo item's data holds a criterion's key. The key is looked up in a
 * fixed table that gives the caption, the kind, the fixed condition or column, and the report
 * template. Filtering turns the key and the typed fields into a condition, builds a SELECT that
 * aliases the criterion's value as the key, and reopens dmQ->zqRelaDOD. Printing loads that key's
 * template over the open listing. Any change to the criterion or the text closes the listing, so
 * printing refuses until the next filter.
 */
#include "reports/relatorioMembros.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Tfm_relaMembros *fm_relaMembros = nullptr;

namespace {

enum class Tipo { Todos, EstadoCivil, Texto, Idade };

// Each criterion: its key (kept in code, in the report's PDF name and as the
// listing's column), the caption people read, and what it asks.
struct Criterio
{
    const char *nome;
    const char *legenda;
    Tipo tipo;
    const char *condicao; // a civil status's fixed condition, or a text criterion's column
    // The template file's name, joined to the report folder when printing; the civil statuses
    // share one template with the every-member listing.
    const char *modelo;
};

// The member report's own first choice: every member.
const Criterio todos = {"TODOS", "Todos os membros", Tipo::Todos, "", "relatorio_membrosFiltro.fr3"};

const Criterio criterios[] = {
    {"AMIGADAS", "Amigadas", Tipo::EstadoCivil, "est_civil= \"AMIGADO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"AMIGADOS", "Amigados", Tipo::EstadoCivil, "est_civil= \"AMIGADO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
    {"CASADAS", "Casadas", Tipo::EstadoCivil, "est_civil= \"CASADO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"CASADOS", "Casados", Tipo::EstadoCivil, "est_civil= \"CASADO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
    {"CAT_CNH", "CNH por categoria", Tipo::Texto, "cat_cnh", "relMembrosCNH.fr3"},
    {"DIVORCIADAS", "Divorciadas", Tipo::EstadoCivil, "est_civil= \"DIVORCIADO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"DIVORCIADOS", "Divorciados", Tipo::EstadoCivil, "est_civil= \"DIVORCIADO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
    {"POR_IDADE", "Por idade", Tipo::Idade, "", "relMembrosPorIdade.fr3"},
    {"PROFISSÃO", "Profissão", Tipo::Texto, "profissao", "relMembrosProfissao.fr3"},
    {"SEPARADAS", "Separadas", Tipo::EstadoCivil, "est_civil= \"SEPARADO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"SEPARADOS", "Separados", Tipo::EstadoCivil, "est_civil= \"SEPARADO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
    {"SEXO", "Sexo", Tipo::Texto, "sexo", "relMembrosSexo.fr3"},
    {"SOLTEIRAS", "Solteiras", Tipo::EstadoCivil, "est_civil= \"SOLTEIRO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"SOLTEIROS", "Solteiros", Tipo::EstadoCivil, "est_civil= \"SOLTEIRO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
    {"TIPO_SANG", "Tipo sanguíneo", Tipo::Texto, "sague", "relMembrosTipoSang.fr3"},
    {"VIÚVAS", "Viúvas", Tipo::EstadoCivil, "est_civil= \"VIÚVO(A)\" and sexo = \"F\"", "relatorio_membrosFiltro.fr3"},
    {"VIÚVOS", "Viúvos", Tipo::EstadoCivil, "est_civil= \"VIÚVO(A)\" and sexo = \"M\"", "relatorio_membrosFiltro.fr3"},
};

const Criterio &criterio(const QString &nome)
{
    for (const Criterio &c : criterios)
        if (nome == QString::fromUtf8(c.nome))
            return c;
    return todos;
}

// Empties the shared listing dataset. It is called on every change that would make an open listing
// stale, so that BitBtn3Click's active() test then refuses to print.
void fechaListagem()
{
    telas::esvazia(dmQ->zqRelaDOD);
}

} // namespace

namespace criteriosDeMembros {

QStringList nomes()
{
    QStringList n;
    for (const Criterio &c : criterios)
        n << QString::fromUtf8(c.nome);
    return n;
}

QString legenda(const QString &nome)
{
    return QString::fromUtf8(criterio(nome).legenda);
}

void preenche(QComboBox *lista)
{
    for (const Criterio &c : criterios)
        lista->addItem(QString::fromUtf8(c.legenda), QString::fromUtf8(c.nome));
}

Entrada entrada(const QString &nome)
{
    switch (criterio(nome).tipo) {
    case Tipo::Texto:
        return Entrada::Texto;
    case Tipo::Idade:
        return Entrada::Idade;
    case Tipo::EstadoCivil:
    case Tipo::Todos:
        break;
    }
    return Entrada::Nenhuma;
}

// On missing input the function returns early with only falta set, so callers must check falta
// before they use sql or params.
Condicao condicao(const QString &nome, const QString &texto, const QString &de, const QString &ate)
{
    const Criterio &c = criterio(nome);
    Condicao out;
    switch (c.tipo) {
    case Tipo::Idade: {
        // Digits only (the fields take nothing else), so they go in as numbers.
        bool ok1 = false, ok2 = false;
        // With de "18" and ate "30" the condition becomes TIMESTAMPDIFF(YEAR, membros.dt_nasc,
        // NOW()) between 18 and 30, in whole years since birth. A reversed range such as 30 and 18
        // goes in as typed.
        const int desde = de.toInt(&ok1);
        const int atee = ate.toInt(&ok2);
        if (de.isEmpty() || ate.isEmpty() || !ok1 || !ok2) {
            out.falta = QStringLiteral("Preencha as Idades Desejadas!");
            return out;
        }
        out.sql = QStringLiteral("TIMESTAMPDIFF(YEAR, membros.dt_nasc, NOW()) between %1 and %2").arg(desde).arg(atee);
        break;
    }
    case Tipo::EstadoCivil:
        out.sql = QString::fromUtf8(c.condicao);
        break;
    case Tipo::Todos:
        // A condition true for every row, so callers can always write WHERE followed by sql.
        out.sql = QStringLiteral("1 = 1");
        break;
    case Tipo::Texto:
        if (texto.isEmpty()) {
            out.falta = QStringLiteral("Preencha algum critério no campo!");
            return out;
        }
        // The typed text is a parameter; its %, _ and \ are searched for as typed.
        out.sql = QStringLiteral("%1 like :pCriterio").arg(QString::fromUtf8(c.condicao));
        out.params.insert(QStringLiteral("pCriterio"), telas::contemTexto(texto));
        break;
    }
    return out;
}

} // namespace criteriosDeMembros

Tfm_relaMembros::Tfm_relaMembros(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_relaMembros"));
    setWindowTitle(QStringLiteral("Relatórios de Membros"));
    auto *outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral(" Critérios p/ Filtrar "));
    auto *g = new QGridLayout(GroupBox1);
    outer->addWidget(GroupBox1);

    RadioButton1 = new QRadioButton(QStringLiteral("Escolha o Filtro"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    g->addWidget(RadioButton1, 0, 0);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setAccessibleName(QStringLiteral("Filtro"));
    // Captions for people; each item keeps its criterion's key. Every member first.
    ComboBox1->addItem(QString::fromUtf8(todos.legenda), QString::fromUtf8(todos.nome));
    criteriosDeMembros::preenche(ComboBox1);
    ComboBox1->setMaxVisibleItems(14);
    ComboBox1->setMinimumWidth(160);
    g->addWidget(ComboBox1, 1, 0);

    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(45); // the longest criterion column (profissao)
    Edit1->setMinimumWidth(220);
    Label3 = telas::captioned(g, 0, 1, QStringLiteral("Critério"), Edit1);
    // Age fields take at most two digits, so ages run from 0 to 99, and toInt in condicao fails
    // only on an empty field.
    auto idade = [](const char *name, const QString &accessible) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(accessible);
        e->setMaxLength(2);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), e));
        e->setFixedWidth(44);
        return e;
    };
    Edit2 = idade("Edit2", QStringLiteral("Idade inicial"));
    Edit3 = idade("Edit3", QStringLiteral("Idade final"));
    Label1 = new QLabel(QStringLiteral("De"));
    Label1->setBuddy(Edit2);
    Label2 = new QLabel(QStringLiteral("a"));
    Label2->setBuddy(Edit3);
    g->addWidget(Label1, 1, 2);
    g->addWidget(Edit2, 1, 3);
    g->addWidget(Label2, 1, 4);
    g->addWidget(Edit3, 1, 5);
    BitBtn1 = new QPushButton(QStringLiteral("Filtrar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Limpar"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    g->addWidget(BitBtn1, 1, 6);
    g->addWidget(BitBtn2, 1, 7);
    g->addWidget(BitBtn3, 1, 8);
    g->setColumnStretch(9, 1);
    // Hidden at the start because the first item, every member, needs nothing typed;
    // ComboBox1Change shows them according to the criterion's kind.
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, Edit1, Label1, Edit2, Label2, Edit3})
        w->hide();

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Membros do filtro"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(dmQ->dsZqRelaDOD);
    DBGrid1->setMinimumSize(1110, 380); // the five columns side by side
    // No criterion yet, so the fifth column is a blank filler 226 wide.
    colunas(QString());
    outer->addWidget(DBGrid1, 1);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
    // textEdited fires only on the user's edits and not on setText, so upper-casing here does not
    // loop. setText moves the cursor to the end, so the saved position is put back. The setText
    // does raise textChanged, which closes the listing.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int at = Edit1->cursorPosition();
        Edit1->setText(t.toUpper()); // typed text in upper case
        Edit1->setCursorPosition(at);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
    telas::fixAndCentre(this);
}

// Clears the global only if it still names this screen, so a newer screen held there is left
// alone.
Tfm_relaMembros::~Tfm_relaMembros()
{
    if (fm_relaMembros == this)
        fm_relaMembros = nullptr;
}

// The four fixed columns and the fifth, the criterion's own (none before a filter).
void Tfm_relaMembros::colunas(const QString &quinta)
{
    const Qt::Alignment centro = Qt::AlignCenter;
    QList<ui::GridColumn> c = {{QStringLiteral("nomec"), QStringLiteral("Nome"), 421},
                               {QStringLiteral("tel_res"), QStringLiteral("Tel#1"), 150, centro},
                               {QStringLiteral("tel_cel"), QStringLiteral("Tel#2"), 150, centro},
                               {QStringLiteral("tel_cel2"), QStringLiteral("Tel#3"), 150, centro}};
    // The fifth column's field is the key, matching the alias BitBtn1Click gives the criterion's
    // value. For example, CAT_CNH gets the heading "CNH por categoria" and a width of 130.
    if (quinta.isEmpty())
        c.append({QString(), QStringLiteral(" "), 226});
    else
        c.append({quinta, criteriosDeMembros::legenda(quinta), 130, centro});
    DBGrid1->setColumns(c);
}

void Tfm_relaMembros::FormShow()
{
    // Each showing starts with no listing, so nothing left from an earlier visit can be printed.
    fechaListagem();
}

// Closes the listing and clears all three fields, then shows only the fields the new criterion
// uses: the text field for Texto, the age range for Idade, and nothing for civil statuses or every
// member.
void Tfm_relaMembros::ComboBox1Change()
{
    fechaListagem();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    const Criterio &c = criterio(ComboBox1->currentData().toString());
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, Edit1, Label1, Edit2, Label2, Edit3})
        w->hide();
    if (c.tipo == Tipo::Texto) {
        Label3->show();
        Edit1->show();
        Edit1->setEnabled(true);
        Edit1->setFocus();
    } else if (c.tipo == Tipo::Idade) {
        for (QWidget *w : std::initializer_list<QWidget *>{Label1, Edit2, Label2, Edit3, Label3})
            w->show();
        Edit2->setFocus();
    }
}

void Tfm_relaMembros::Edit1Change()
{
    fechaListagem();
}

void Tfm_relaMembros::BitBtn1Click()
{
    const QString nome = ComboBox1->currentData().toString();
    const Criterio &c = criterio(nome);
    colunas(nome);
    fechaListagem();
    const criteriosDeMembros::Condicao condicao =
        criteriosDeMembros::condicao(nome, Edit1->text(), Edit2->text(), Edit3->text());
    if (!condicao.falta.isEmpty()) {
        ui::showMessage(condicao.falta);
        return;
    }
    QStringList sql;
    // For ages the fifth column is the computed age, aliased POR_IDADE (the criterion's key). Rows
    // are ordered by birth date, so the oldest come first.
    switch (c.tipo) {
    case Tipo::Idade:
        sql << QStringLiteral("select nomec, tel_res, tel_cel, tel_cel2, TIMESTAMPDIFF(YEAR, membros.dt_nasc, NOW()) as \"POR_IDADE\"")
            << QStringLiteral("from membros") << QStringLiteral("where ") + condicao.sql << QStringLiteral("order by dt_nasc");
        break;
    case Tipo::Todos:
    case Tipo::EstadoCivil:
        sql << QStringLiteral("SELECT nomec, tel_res, tel_cel, tel_cel2, profissao, sague, cat_cnh, sexo, ")
            << QStringLiteral("est_civil as ") + nome << QStringLiteral("FROM membros")
            << QStringLiteral("WHERE ") + condicao.sql << QStringLiteral("order by nomec");
        break;
    case Tipo::Texto:
        sql << QStringLiteral("SELECT nomec, tel_res, tel_cel, tel_cel2, profissao, sague, cat_cnh, sexo, ")
            << QString::fromUtf8(c.condicao) + QStringLiteral(" as ") + nome << QStringLiteral("FROM membros")
            << QStringLiteral("WHERE ") + condicao.sql << QStringLiteral("order by nomec");
        break;
    }
    const QVariantMap &params = condicao.params;
    try {
        telas::reabre(dmQ->zqRelaDOD, sql, params);
    } catch (...) {
        fechaListagem();
        throw;
    }
}

void Tfm_relaMembros::BitBtn2Click()
{
    // Empties dmQ->zqMembros as well as this screen's own listing.
    telas::esvazia(dmQ->zqMembros);
    Edit1->clear();
    fechaListagem(); // whatever the criterion: printing afterwards refuses
    if (Edit1->isVisible())
        Edit1->setFocus();
}

// Prints only an open listing. The template and captions come from the combo's current criterion,
// which stays in step with the listing because any change closes it.
void Tfm_relaMembros::BitBtn3Click()
{
    db::Dataset *q = dmQ->zqRelaDOD;
    if (!q->active()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    const QString nome = ComboBox1->currentData().toString();
    const Criterio &c = criterio(nome);
    const QString legenda = QString::fromUtf8(c.legenda);
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\") + QString::fromLatin1(c.modelo)));
    // The PDF name joins the key and today's date as yyyy-MM-dd, for example membros_SEXO_
    // followed by that date.
    report->setPdfName(QStringLiteral("membros_%1_%2").arg(nome, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // Only text and age criteria get a fifth column title; the shared template for civil statuses
    // and every member is given none.
    if (c.tipo != Tipo::EstadoCivil && c.tipo != Tipo::Todos)
        report->setVariable(QStringLiteral("tituloColuna5"), legenda);
    report->setVariable(QStringLiteral("criterioPesquisa"), QStringLiteral("Critério da Pesquisa: ") + legenda);
    report->prepare();
    report->showPreview();
}

void Tfm_relaMembros::Fechar1Click()
{
    close();
}

/*
 * Lists the couples recorded in conjuge, with their wedding dates, into dmQ->zqCasados, filtered
 * by the first member's civil status. It shows how many rows came back and prints them. Filtering
 * reopens the dataset and sets the count. Printing refuses unless the dataset is open, so showing
 * the screen again or pressing Limpar, which both close it, blocks printing until the next filter.
 */
#include "reports/relatorios_casados.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Reset by the destructor only while it still points at this screen.
Tfm_rel_casados *fm_rel_casados = nullptr;

Tfm_rel_casados::Tfm_rel_casados(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_rel_casados"));
    setWindowTitle(QStringLiteral("Relação dos  Membros Casados"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    GroupBox1 = new QGroupBox(QStringLiteral(" Filtrar Tabela "));
    auto *g = new QHBoxLayout(GroupBox1);
    top->addWidget(GroupBox1, 1);
    // Both helpers add straight into the group box's row, so the radio buttons and the buttons
    // appear in the order they are created.
    auto opcao = [&](const char *name, const QString &caption) {
        auto *r = new QRadioButton(caption);
        r->setObjectName(QLatin1String(name));
        g->addWidget(r);
        return r;
    };
    RadioButton1 = opcao("RadioButton1", QStringLiteral("Casados"));
    RadioButton2 = opcao("RadioButton2", QStringLiteral("Amigados"));
    RadioButton3 = opcao("RadioButton3", QStringLiteral("Todos"));
    // Casados starts checked; the three radio buttons share the group box, so exactly one stays
    // checked.
    RadioButton1->setChecked(true);
    auto botao = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        g->addWidget(b);
        return b;
    };
    BitBtn1 = botao("BitBtn1", QStringLiteral("Filtrar"));
    BitBtn2 = botao("BitBtn2", QStringLiteral("Imprimir"));
    BitBtn3 = botao("BitBtn3", QStringLiteral("Limpar"));

    auto *painel = new QFrame;
    painel->setFrameShape(QFrame::StyledPanel);
    auto *p = new QVBoxLayout(painel);
    Label1 = new QLabel(QStringLiteral("Total de Casais"));
    // Shows "----" until the first filter writes the row count.
    Label2 = new QLabel(QStringLiteral("----"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    Label1->setBuddy(Label2);
    p->addWidget(Label1);
    p->addWidget(Label2);
    top->addWidget(painel);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Casais"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(dmQ->dsZqCasados);
    // The field names match the column names of the SELECTs in BitBtn1Click.
    DBGrid1->setColumns({{QStringLiteral("membro1"), QStringLiteral("Homem"), 373},
                         {QStringLiteral("membro2"), QStringLiteral("Mulher"), 423},
                         {QStringLiteral("dt_casorio"), QStringLiteral("Data Casamento"), 120, Qt::AlignCenter}});
    DBGrid1->setMinimumSize(940, 360);
    outer->addWidget(DBGrid1, 1);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
    telas::fixAndCentre(this);
}

Tfm_rel_casados::~Tfm_rel_casados()
{
    if (fm_rel_casados == this)
        fm_rel_casados = nullptr;
}

void Tfm_rel_casados::FormShow()
{
    // A new opening starts over: "Casados", "----", no listing.
    dmQ->zqCasados->close();
}

void Tfm_rel_casados::BitBtn1Click()
{
    db::Dataset *q = dmQ->zqCasados;
    QStringList sql;
    if (RadioButton1->isChecked())
        sql << QStringLiteral("SELECT membro1, membro2, dt_casorio from conjuge c")
            << QStringLiteral("left join membros M on c.membro1 = M.nomec")
            << QStringLiteral("where M.est_civil = \"CASADO(A)\"") << QStringLiteral("order by membro1");
    else if (RadioButton2->isChecked())
        sql << QStringLiteral("SELECT membro1, membro2, dt_casorio from conjuge")
            << QStringLiteral("left join membros M on membro1 = M.nomec")
            << QStringLiteral("where M.est_civil= \"AMIGADO(A)\"") << QStringLiteral("order by membro1");
    else
        sql << QStringLiteral("SELECT membro1, membro2, dt_casorio from conjuge") << QStringLiteral("order by membro1");
    telas::reabre(q, sql);
    // The count is of the rows just opened, so it counts couples, not members.
    Label2->setText(QString::number(q->recordCount()));
}

void Tfm_rel_casados::BitBtn2Click()
{
    // Prints only an open listing, with a PDF named casais_ plus today's date as yyyy-MM-dd.
    if (!dmQ->zqCasados->active()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relatorio_casados.fr3")));
    report->setPdfName(QStringLiteral("casais_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    report->prepare();
    report->showPreview();
}

void Tfm_rel_casados::BitBtn3Click()
{
    dmQ->zqCasados->close(); // the count keeps its last value
}

void Tfm_rel_casados::Fechar1Click()
{
    close();
}

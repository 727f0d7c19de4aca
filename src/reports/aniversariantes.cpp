/*
 * Lists the members and dependents born in a chosen month, ordered by day, and prints that list.
 * The grid shows dmQ->zqNiver, which Filtrar reopens with a query for the combo's month. Showing
 * the screen and changing the month both close that query, and Imprimir refuses a closed query, so
 * a printed listing always matches the month the combo shows. The report takes its title variable
 * and its PDF name from the month's text in the combo.
 */
#include "reports/aniversariantes.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "app/telas.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

Tfm_niver *fm_niver = nullptr;

namespace {
// Closing the shared query empties the grid and makes Imprimir refuse until Filtrar runs again.
void fechaListagem()
{
    dmQ->zqNiver->close();
}
} // namespace

Tfm_niver::Tfm_niver(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_niver"));
    setWindowTitle(QStringLiteral("Aniversariantes do Mês"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    outer->addLayout(top);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Only the first twelve names are used, so combo index i stands for month i + 1.
    ComboBox1->addItems(profu::mesesMaiusculos().mid(0, 12));
    ComboBox1->setMaxVisibleItems(12);
    Label1 = new QLabel(QStringLiteral("Esolha o Mês:"));
    Label1->setBuddy(ComboBox1);
    top->addWidget(Label1);
    top->addWidget(ComboBox1);
    BitBtn1 = new QPushButton(QStringLiteral("Filtrar"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Imprimir"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    top->addWidget(BitBtn1);
    top->addWidget(BitBtn2);
    top->addStretch(1);

    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("Aniversariantes"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(dmQ->dsZqNiver);
    // The field names are the aliases given in BitBtn1Click's query; a column whose alias is
    // missing from that query has nothing to show.
    DBGrid1->setColumns({{QStringLiteral("Nome"), QStringLiteral("Nome Completo"), 366},
                         {QStringLiteral("Data_Nascimento"), QStringLiteral("Data de Nasc."), 126, Qt::AlignCenter},
                         {QStringLiteral("Telefone1"), QStringLiteral("Tel#1"), 126},
                         {QStringLiteral("Telefone2"), QStringLiteral("Tel#2"), 126, Qt::AlignCenter}});
    DBGrid1->setMinimumSize(780, 360);
    outer->addWidget(DBGrid1, 1);

    MainMenu1 = telas::menuFechar(this, outer, Fechar1);

    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ui::guarded([this] { ComboBox1Change(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
    telas::fixAndCentre(this);
}

Tfm_niver::~Tfm_niver()
{
    // The global is cleared only when it still points to this screen, so destroying another
    // instance does not lose it.
    if (fm_niver == this)
        fm_niver = nullptr;
}

void Tfm_niver::FormShow()
{
    // A new opening shows the current month: the last listing (perhaps another month's) goes.
    ComboBox1->blockSignals(true);
    // January is month 1 and becomes index 0. Signals are blocked so that this programmatic change
    // does not run ComboBox1Change; the listing is closed on the next line anyway.
    ComboBox1->setCurrentIndex(QDate::currentDate().month() - 1);
    ComboBox1->blockSignals(false);
    fechaListagem();
}

void Tfm_niver::ComboBox1Change()
{
    // A listing of the previous month must not stay on screen, or be printed, under the new
    // month's name.
    fechaListagem();
}

void Tfm_niver::BitBtn1Click()
{
    // The month is built from the combo's index, so the text added to the SQL is only a number
    // from 1 to 12: index 4 gives "5".
    const QString mes = QString::number(ComboBox1->currentIndex() + 1);
    // The union puts members and dependents together, and the column names come from the first
    // select. UNION also drops rows that are identical in every column, and the result is ordered
    // by the day of the month of either kind of birth date.
    telas::reabre(dmQ->zqNiver,
                  {QStringLiteral("select membros.nomec as Nome, membros.dt_nasc as Data_Nascimento, membros.tel_cel as "
                                  "Telefone1, membros.tel_cel2 as Telefone2"),
                   QStringLiteral("from membros where month(dt_nasc)= ") + mes + QStringLiteral(" union "),
                   QStringLiteral("select dependentes.nomec as Nome, dependentes.dt_nas as Data_Nascimento, dependentes.tel1 "
                                  "as Telefone, dependentes.tel2 as Telefone2"),
                   QStringLiteral("from dependentes where month(dt_nas)= ") + mes,
                   QStringLiteral("order by DAYOFMONTH(Data_Nascimento)")});
}

void Tfm_niver::BitBtn2Click()
{
    // A listing that was never filtered, or was closed by a month change or a new showing, has
    // nothing to print.
    if (!dmQ->zqNiver->active()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\niver.fr3")));
    // The PDF name and the title variable both use the month's text in the combo, which matches
    // the listing because any change of month closes it.
    report->setPdfName(QStringLiteral("aniversariantes_") + ComboBox1->currentText());
    report->setVariable(QStringLiteral("mes"), QStringLiteral("Mês de ") + ComboBox1->currentText());
    report->prepare();
    report->showPreview();
}

void Tfm_niver::Fechar1Click()
{
    close();
}

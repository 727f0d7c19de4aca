/*
 * Lets the user pick the year of the annual accounts and preview them. Showing the screen or
 * changing the year refreshes a line saying whether that year's months are all closed. Visualizar
 * loads prestacao::Dados for the year, fills the shared report through prestacao::prepara and
 * opens its preview.
 */
#include "panel/telaPrestacao.h"

#include "app/profu/profu.h"
#include "app/telas.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "panel/prestacaoContas.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

Tfm_prestacao *fm_prestacao = nullptr;

Tfm_prestacao::Tfm_prestacao(QWidget *parent) : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_prestacao"));
    setWindowTitle(QStringLiteral("Prestação de Contas Anual"));
    auto *grid = new QGridLayout(this);
    auto *rotulo = new QLabel(QStringLiteral("&Ano"));
    spAno = telas::seletorDeAno("spAno");
    rotulo->setBuddy(spAno);
    grid->addWidget(rotulo, 0, 0);
    grid->addWidget(spAno, 0, 1);
    lbSituacao = new QLabel;
    lbSituacao->setObjectName(QStringLiteral("lbSituacao"));
    lbSituacao->setWordWrap(true);
    lbSituacao->setMinimumWidth(420);
    grid->addWidget(lbSituacao, 1, 0, 1, 3);
    btVisualizar = new QPushButton(QStringLiteral("&Visualizar"));
    btVisualizar->setObjectName(QStringLiteral("btVisualizar"));
    btVisualizar->setToolTip(QStringLiteral("Visualizar, imprimir ou salvar em PDF"));
    btFechar = new QPushButton(QStringLiteral("&Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    grid->addWidget(btVisualizar, 2, 1);
    grid->addWidget(btFechar, 2, 2);
    // Each change of year refreshes the status line.
    connect(spAno, &QSpinBox::valueChanged, this, [this] { ui::guarded([this] { anoEscolhido(); }); });
    connect(btVisualizar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btVisualizarClick(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
}

Tfm_prestacao::~Tfm_prestacao() = default;

void Tfm_prestacao::anoEscolhido()
{
    const int ano = spAno->value();
    // Closed months are counted as rows of balancetesmensais for the year; when no row comes back,
    // the count is zero.
    const db::Result r = dmConn->zConnR.query(QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = :a"),
                                              {{QStringLiteral("a"), ano}});
    const int fechados = r.rows.empty() ? 0 : r.rows[0][0].toInt();
    // Months expected to be closed: 12 for a past year, otherwise the current month number. Only a
    // past year can read as all closed. In the current year at month 5 with 5 rows, the
    // provisional warning still shows.
    const int devidos = ano < QDate::currentDate().year() ? 12 : QDate::currentDate().month();
    if (fechados >= devidos && ano < QDate::currentDate().year())
        lbSituacao->setText(QStringLiteral("Todos os meses de %1 estão fechados.").arg(ano));
    else
        lbSituacao->setText(QStringLiteral("<span style=\"color:#b71c1c\"><b>%1 de 12 meses fechados: a prestação de contas sai "
                                           "marcada PROVISÓRIO em todas as páginas.</b></span>")
                                .arg(fechados));
}

void Tfm_prestacao::btVisualizarClick()
{
    // Data is loaded fresh on every click with today's date. The report object is shared from dt2,
    // so prepara must fill it before prepare builds the pages, and showPreview comes last.
    const prestacao::Dados d = prestacao::carrega(dmConn->zConnR, spAno->value(), QDate::currentDate());
    report::Report *report = dt2->Report1;
    prestacao::prepara(report, profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\prestacaoContas.fr3")), d);
    report->prepare();
    report->showPreview();
}

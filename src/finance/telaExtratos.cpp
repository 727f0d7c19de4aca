/*
 * Dialog for the yearly tithe statements. Changing the year, or showing the form, reloads the
 * donors of that year and shows a count and total; the Generate button stays enabled only when
 * there is at least one donor. Generating reads the donors again and either previews a single PDF
 * prepared in the shared report, or writes one file per donor into a chosen folder and reports
 * where the paper copies went. The church name comes from the first configuration row and is
 * passed to the report along with the template path.
 */
#include "finance/telaExtratos.h"

#include "app/profu/profu.h"
#include "app/telas.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "finance/extratosAnuais.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// The form's global instance pointer, null until some caller creates the form.
Tfm_extratosAnuais *fm_extratosAnuais = nullptr;

namespace {

QString modelo()
{
    // The template path is handed to profu::caminhoRelatorio rather than used as written.
    return profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\extratosDizimos.fr3"));
}

QString nomeDaIgreja()
{
    // The first configuration row by code gives the name; with no row the result is an empty name.
    const db::Result r = dmConn->zConnR.query(QStringLiteral("SELECT nomeIgreja FROM config ORDER BY codConfig LIMIT 1"));
    return r.rows.empty() ? QString() : r.rows[0][0].toString();
}

} // namespace

Tfm_extratosAnuais::Tfm_extratosAnuais(QWidget *parent) : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_extratosAnuais"));
    setWindowTitle(QStringLiteral("Extratos de Dízimos do Ano"));
    auto *grid = new QGridLayout(this);
    auto *rotulo = new QLabel(QStringLiteral("&Ano"));
    spAno = telas::seletorDeAno("spAno");
    rotulo->setBuddy(spAno);
    grid->addWidget(rotulo, 0, 0);
    grid->addWidget(spAno, 0, 1);
    rbUmPdf = new QRadioButton(QStringLiteral("Um PDF com uma página por membro (para imprimir)"));
    rbUmPdf->setObjectName(QStringLiteral("rbUmPdf"));
    rbUmPdf->setChecked(true);
    rbPasta = new QRadioButton(QStringLiteral("Um arquivo por membro numa pasta (para enviar)"));
    rbPasta->setObjectName(QStringLiteral("rbPasta"));
    rbPasta->setToolTip(QStringLiteral("Quem não autorizou contato recebe o extrato em papel: esses vão juntos num PDF para imprimir."));
    grid->addWidget(rbUmPdf, 1, 0, 1, 3);
    grid->addWidget(rbPasta, 2, 0, 1, 3);
    lbResumo = new QLabel;
    lbResumo->setObjectName(QStringLiteral("lbResumo"));
    lbResumo->setWordWrap(true);
    lbResumo->setMinimumWidth(440);
    grid->addWidget(lbResumo, 3, 0, 1, 3);
    btGerar = new QPushButton(QStringLiteral("&Gerar"));
    btGerar->setObjectName(QStringLiteral("btGerar"));
    btFechar = new QPushButton(QStringLiteral("&Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    grid->addWidget(btGerar, 4, 1);
    grid->addWidget(btFechar, 4, 2);
    // Every handler runs inside ui::guarded, so an exception in it reaches that wrapper instead of
    // the event loop.
    connect(spAno, &QSpinBox::valueChanged, this, [this] { ui::guarded([this] { anoEscolhido(); }); });
    connect(btGerar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btGerarClick(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
}

Tfm_extratosAnuais::~Tfm_extratosAnuais() = default;

void Tfm_extratosAnuais::anoEscolhido()
{
    // The summary recounts the donors from the database each time the year changes.
    const QList<extratosAnuais::Doador> d = extratosAnuais::doadores(dmConn->zConnR, spAno->value());
    tesouraria::Centavos total = 0;
    int semContato = 0;
    for (const extratosAnuais::Doador &x : d) {
        total += x.total();
        // Donors who did not consent to contact are counted because they receive their statement
        // on paper.
        semContato += x.consenteContato ? 0 : 1;
    }
    lbResumo->setText(d.isEmpty() ? QStringLiteral("Nenhum dízimo em %1.").arg(spAno->value())
                                  : QStringLiteral("%1 membro(s) deram dízimos em %2, somando %3; %4 sem autorização de contato "
                                                   "(recebem em papel).")
                                        .arg(d.size())
                                        .arg(spAno->value())
                                        .arg(tesouraria::dinheiro(total))
                                        .arg(semContato));
    // With no donors the button is disabled, which matches btGerarClick's own return on an empty
    // list.
    btGerar->setEnabled(!d.isEmpty());
}

void Tfm_extratosAnuais::btGerarClick()
{
    const int ano = spAno->value();
    // The list is read again at click time rather than reusing the summary's, so it reflects the
    // year shown now.
    const QList<extratosAnuais::Doador> d = extratosAnuais::doadores(dmConn->zConnR, ano);
    if (d.isEmpty())
        return;
    report::Report *report = dt2->Report1;
    if (rbUmPdf->isChecked()) {
        extratosAnuais::prepara(report, modelo(), d, ano, nomeDaIgreja());
        report->prepare();
        // Single-PDF mode ends with the preview; nothing is written to a folder.
        report->showPreview();
        return;
    }
    const QString pasta = ui::chooseFolder(this, QStringLiteral("Pasta dos extratos de %1").arg(ano));
    // A cancelled folder choice gives an empty path and stops without writing anything.
    if (pasta.isEmpty())
        return;
    const extratosAnuais::Arquivos a = extratosAnuais::gravaArquivos(report, modelo(), d, ano, nomeDaIgreja(), pasta);
    // The second message form, used when some statements went to paper, adds how many members lack
    // contact consent and where their PDF is.
    ui::showMessage(a.emPapel.isEmpty()
                        ? QStringLiteral("%1 extrato(s) gravado(s) em %2.").arg(a.arquivos.size()).arg(pasta)
                        : QStringLiteral("%1 extrato(s) gravado(s) em %2.\r%3 membro(s) sem autorização de contato: os extratos deles "
                                         "estão em %4, para imprimir e entregar.")
                              .arg(a.arquivos.size())
                              .arg(pasta)
                              .arg(a.emPapelQuantos)
                              .arg(a.emPapel));
}

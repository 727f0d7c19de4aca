/*
 * A dialog that exports the member register through exportacao. The user picks the members with
 * one of the member-report criteria and picks the file format. Choosing a criterion enables only
 * the inputs that criterion takes. exportar turns the criterion and its inputs into a Filtro, asks
 * for the file unless one is passed in, and runs the writer for the chosen format. It then records
 * the export in acesso_membro before showing the count. The destructor clears the global
 * fm_exportarMembros when it points at this dialog.
 */
#include "members/import/exportarMembros.h"

#include "app/telas.h"
#include "data/dmConexao.h"
#include "db/dataset.h"
#include "members/import/exportacao.h"
#include "reports/relatorioMembros.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfm_exportarMembros *fm_exportarMembros = nullptr;

Tfm_exportarMembros::Tfm_exportarMembros(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_exportarMembros"));
    setWindowTitle(QStringLiteral("Exportar Membros"));
    auto *outer = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    outer->addLayout(g);
    cbCriterio = new QComboBox;
    cbCriterio->setObjectName(QStringLiteral("cbCriterio"));
    // The first entry carries an empty name as its data. criterioMudou and exportar read that as
    // no criterion, which means the whole register.
    cbCriterio->addItem(QStringLiteral("Todos os membros"), QString());
    criteriosDeMembros::preenche(cbCriterio);
    cbCriterio->setCurrentIndex(0);
    telas::captioned(g, 0, 0, QStringLiteral("Quais membros"), cbCriterio, 3);
    edTexto = new QLineEdit;
    edTexto->setObjectName(QStringLiteral("edTexto"));
    edTexto->setMaxLength(45);
    telas::captioned(g, 2, 0, QStringLiteral("Texto do critério"), edTexto);
    edDe = new QLineEdit;
    edDe->setObjectName(QStringLiteral("edDe"));
    // The masks on both age bounds accept up to three digits.
    edDe->setInputMask(QStringLiteral("000"));
    telas::captioned(g, 2, 1, QStringLiteral("Idade de"), edDe);
    edAte = new QLineEdit;
    edAte->setObjectName(QStringLiteral("edAte"));
    edAte->setInputMask(QStringLiteral("000"));
    telas::captioned(g, 2, 2, QStringLiteral("até"), edAte);
    cbFormato = new QComboBox;
    cbFormato->setObjectName(QStringLiteral("cbFormato"));
    cbFormato->addItem(QStringLiteral("Planilha do Excel (.xlsx)"), QStringLiteral("xlsx"));
    cbFormato->addItem(QStringLiteral("CSV com ponto e vírgula (.csv)"), QStringLiteral("csv"));
    telas::captioned(g, 4, 0, QStringLiteral("Formato"), cbFormato, 2);
    btExportar = new QPushButton(QStringLiteral("Exportar..."));
    btExportar->setObjectName(QStringLiteral("btExportar"));
    g->addWidget(btExportar, 5, 2);
    lbResultado = new QLabel(QStringLiteral("Sem fotos; os membros anonimizados não entram."));
    lbResultado->setObjectName(QStringLiteral("lbResultado"));
    lbResultado->setWordWrap(true);
    outer->addWidget(lbResultado);
    btFechar = new QPushButton(QStringLiteral("Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    outer->addWidget(btFechar, 0, Qt::AlignRight);
    connect(cbCriterio, &QComboBox::currentIndexChanged, this, [this] { criterioMudou(); });
    connect(btExportar, &QPushButton::clicked, this, [this] { ui::guarded([this] { exportar(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::close);
    // Called once so the inputs start out matching the first entry, which leaves all three
    // disabled.
    criterioMudou();
    telas::fixAndCentre(this);
}

Tfm_exportarMembros::~Tfm_exportarMembros()
{
    // The global is cleared only while it still refers to this dialog, so destroying another
    // instance leaves it alone.
    if (fm_exportarMembros == this)
        fm_exportarMembros = nullptr;
}

void Tfm_exportarMembros::criterioMudou()
{
    const QString nome = cbCriterio->currentData().toString();
    // An empty name means no criterion, which disables all three inputs. A Texto criterion enables
    // only edTexto; an Idade criterion enables both age bounds.
    const auto e = nome.isEmpty() ? criteriosDeMembros::Entrada::Nenhuma : criteriosDeMembros::entrada(nome);
    edTexto->setEnabled(e == criteriosDeMembros::Entrada::Texto);
    edDe->setEnabled(e == criteriosDeMembros::Entrada::Idade);
    edAte->setEnabled(e == criteriosDeMembros::Entrada::Idade);
}

int Tfm_exportarMembros::exportar(const QString &destino)
{
    exportacao::Filtro filtro;
    const QString nome = cbCriterio->currentData().toString();
    if (!nome.isEmpty()) {
        // The text is trimmed and uppercased before it reaches the criterion. When condicao
        // reports something in falta, that message is shown and nothing is written.
        const criteriosDeMembros::Condicao c =
            criteriosDeMembros::condicao(nome, edTexto->text().trimmed().toUpper(), edDe->text().trimmed(), edAte->text().trimmed());
        if (!c.falta.isEmpty()) {
            ui::showMessage(c.falta);
            return 0;
        }
        filtro.sql = c.sql;
        filtro.params = c.params;
    }
    const QString formato = cbFormato->currentData().toString();
    // A non-empty destino skips the save dialog. Cancelling the dialog returns 0 with nothing
    // written.
    QString arquivo = destino;
    if (arquivo.isEmpty()) {
        arquivo = ui::chooseSaveFile(this, QStringLiteral("Exportar Membros"),
                                     QDir::home().filePath(QStringLiteral("membros.%1").arg(formato)),
                                     formato == QLatin1String("xlsx") ? QStringLiteral("Planilhas do Excel (*.xlsx)")
                                                                      : QStringLiteral("CSV (*.csv)"),
                                     true);
        if (arquivo.isEmpty())
            return 0;
    }
    // A name without a suffix gets the format's suffix, e.g. membros becomes membros.xlsx. A name
    // with some other suffix is kept as typed.
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QLatin1Char('.') + formato;
    QString erro;
    const int n = formato == QLatin1String("xlsx") ? exportacao::xlsx(dmConn->zConnR, arquivo, filtro, &erro)
                                                   : exportacao::csv(dmConn->zConnR, arquivo, filtro, &erro);
    // Success is judged by erro, not by n, because an export with no matching members also returns
    // 0.
    if (!erro.isEmpty()) {
        ui::showMessage(erro);
        return 0;
    }
    // The register left the program: who, when and how much, in the trail.
    dmConn->zConnR.execute(QStringLiteral("INSERT INTO acesso_membro (cod_mem, motivo, detalhe) VALUES (0, 'exportacao', :d)"),
                           {{QStringLiteral("d"), QStringLiteral("%1 membros (%2) em %3")
                                                      .arg(n)
                                                      .arg(cbCriterio->currentText(), QFileInfo(arquivo).fileName())
                                                      .left(200)}});
    // The count and the full path are shown both in the dialog and in a message box.
    lbResultado->setText(QStringLiteral("%1 membros exportados para %2.").arg(n).arg(arquivo));
    ui::showMessage(QStringLiteral("%1 membros exportados para %2.").arg(n).arg(arquivo));
    return n;
}

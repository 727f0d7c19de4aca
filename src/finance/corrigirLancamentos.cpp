/*
 * Reopens closed months: the user picks a starting month and year, and the range runs from that
 * month's first day to the last day of the latest closed month in balancetesmensais. Before asking
 * for confirmation, it lists every month in that range whose transfer to headquarters was already
 * registered, and whether headquarters has settled it. Once confirmed, a TOpenThr gets the range
 * and is started while a modal waiting screen blocks the form. Each step is written to statusMemo
 * as it happens.
 */
#include "finance/corrigirLancamentos.h"
#include "finance/registrarRepasse.h"
#include "finance/sede.h"

#include "app/aguarde.h"
#include "app/profu/profu.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "finance/fechamento.h"
#include "finance/thrAberturaMes.h"
#include "app/telas.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

// Points at the open instance; the destructor clears it only if it still points at this one.
TfmCorrigirLancamentos *fmCorrigirLancamentos = nullptr;

TfmCorrigirLancamentos::TfmCorrigirLancamentos(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fmCorrigirLancamentos"));
    setWindowTitle(QStringLiteral("Corrigir Lançamentos"));
    auto *grid = new QGridLayout(this);
    ComboBox2 = new QComboBox;
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(profu::mesesMaiusculos().mid(0, 12));
    Label1 = new QLabel(QStringLiteral("Escolha o Mês a Ser Aberto:"));
    Label1->setBuddy(ComboBox2);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox2, 0, 1);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The year choices come from the years that have entries, read through zConnR.
    ComboBox1->addItems(fechamento::anosDosLancamentos(dmConn->zConnR));
    Label2 = new QLabel(QStringLiteral("Escolha o Ano:"));
    Label2->setBuddy(ComboBox1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox1, 1, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Abrir"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    Label3 = new QLabel(QStringLiteral("Processar a Abertura:"));
    Label3->setBuddy(BitBtn1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(BitBtn1, 2, 1);
    statusMemo = new QPlainTextEdit;
    statusMemo->setObjectName(QStringLiteral("statusMemo"));
    statusMemo->setAccessibleName(QStringLiteral("Status do Processo"));
    statusMemo->setReadOnly(true);
    statusMemo->setMinimumSize(420, 320);
    statusMemo->setPlainText(QStringLiteral("Status do Processo:"));
    grid->addWidget(statusMemo, 3, 0, 1, 2);
    MainMenu1 = telas::menuFechar(this, grid, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
    telas::fixAndCentre(this);
}

TfmCorrigirLancamentos::~TfmCorrigirLancamentos()
{
    // The check keeps a pointer to a newer instance from being cleared by an older one's
    // destruction.
    if (fmCorrigirLancamentos == this)
        fmCorrigirLancamentos = nullptr;
}

void TfmCorrigirLancamentos::FormShow()
{
    // If the current year has no entries, findText returns -1 and nothing is selected, so
    // currentText is empty, toInt gives 0 and BitBtn1Click stops at its ano check.
    ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(QDate::currentDate().year())));
}

void TfmCorrigirLancamentos::registra(const QString &line)
{
    statusMemo->appendPlainText(line);
}

void TfmCorrigirLancamentos::BitBtn1Click()
{
    // Each run starts a fresh log, with the header written again.
    statusMemo->clear();
    registra(QStringLiteral("Status do Processo:"));
    const int mes = profu::retornaMes(ComboBox2);
    const int ano = ComboBox1->currentText().toInt();
    registra(QStringLiteral("Mês Escolhido: ") + ComboBox2->currentText());
    registra(QStringLiteral("Ano Escolhido: ") + ComboBox1->currentText());
    // An invalid choice returns without a message; for example, no year selected gives ano 0.
    if (mes < 1 || mes > 12 || ano <= 0)
        return;
    const QDate dtInicial(ano, mes, 1);
    // Only months that have started can be reopened; choosing next month stops here.
    if (dtInicial > QDate::currentDate()) {
        ui::showMessage(QStringLiteral("Inconsitente!\rNão há Lançamentos Futuros Fechados!!"));
        return;
    }
    registra(QStringLiteral("Data Inicial : ") + dtInicial.toString(QStringLiteral("dd/MM/yyyy")));
    db::Dataset *q = dmQ->zqBalancetesMensais;
    q->close();
    q->sql().clear();
    // The latest closed month by its date (the keys may be in another order in
    // books closed before months had to be closed in order).
    q->sql() << QStringLiteral("SELECT * FROM balancetesmensais ORDER BY dtRef DESC LIMIT 1;");
    q->open();
    // With no closed month there is no end to the range.
    if (q->isEmpty()) {
        ui::showMessage(QStringLiteral("Não há meses fechados para reabrir!"));
        return;
    }
    const int ultimoMes = int(q->field(QStringLiteral("mes")).asInteger());
    const int ultimoAno = int(q->field(QStringLiteral("ano")).asInteger());
    // The range ends on the last day of the latest closed month, so the whole of that month is
    // reopened.
    const QDate dtFinal(ultimoAno, ultimoMes, profu::ultimoDiaMes(ultimoMes, ultimoAno));
    registra(QStringLiteral("Data Final   : ") + dtFinal.toString(QStringLiteral("dd/MM/yyyy")));
    const QString dashes(42, u'-');
    registra(dashes);
    registra(QStringLiteral("Todos os meeses do Período Serão Abertos!!"));
    registra(QStringLiteral("Essa Operação Não Poderá ser Desfeita!!"));
    registra(dashes);
    // A month whose transfer to headquarters was registered, or settled: said
    // before it is reopened (closed again with other receipts, its share changes).
    QStringList repassados;
    try {
        // Every year the range touches is queried, and a transfer is kept only if it was sent and
        // its month falls within the range. For example, November to the following February
        // queries two years and keeps only those four months.
        for (int a = dtInicial.year(); a <= dtFinal.year(); ++a)
            for (const repasses::Repasse &r : repasses::doAno(dmConn->zConnR, a))
                if (r.enviado && QDate(r.ano, r.mes, 1) >= dtInicial && QDate(r.ano, r.mes, 1) <= dtFinal)
                    repassados << QStringLiteral("%1/%2 (%3, %4)")
                                      .arg(sede::meses().value(r.mes - 1))
                                      .arg(r.ano)
                                      .arg(db::formatMoney(double(r.valorCentavos) / 100.0),
                                           r.baixado ? QStringLiteral("já baixado pela sede")
                                                     : QStringLiteral("ainda não baixado"));
    } catch (const db::DbError &e) {
        // A database error stops everything before the question is asked, so nothing is reopened.
        ui::showMessage(e.message());
        return;
    }
    QString aviso;
    // With no transfers listed, aviso stays empty and the question shows only the general warning.
    if (!repassados.isEmpty())
        aviso = QStringLiteral("O repasse à sede já foi registrado para %1. Fechado de novo, o mês terá a sua parte "
                               "calculada outra vez: se ela for maior, a diferença fica devida à sede e se registra como "
                               "complemento; se for menor, acerte com a sede.\r")
                    .arg(repassados.join(QStringLiteral(", ")));
    if (!ui::ask(QStringLiteral("Abertura do(s) Mes(es)"),
                 QStringLiteral("ATENÇÃO!\r%1Essa Operação Não Pode Ser Desfeita!\rDeseja Continuar?").arg(aviso), this)) {
        // Declining leaves every month closed.
        ui::showMessage(QStringLiteral("Bom demais"));
        return;
    }
    // The thread receives the range before it is started. fmAguarde is non-null only while the
    // waiting screen exists: it is set before resume and reset after the modal returns and the
    // screen is deleted.
    auto *thread = new TOpenThr;
    thread->dtInicial = dtInicial;
    thread->dtFinal = dtFinal;
    fmAguarde = new TfmAguarde(this);
    thread->resume();
    ui::showModal(fmAguarde);
    delete fmAguarde;
    fmAguarde = nullptr;
}

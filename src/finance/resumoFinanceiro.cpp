/*
 * Builds headquarters' yearly summary of every church. The chosen year is read into m_igrejas, and
 * mostra filters it into m_mostradas, a list of pointers into m_igrejas. mostra then fills the
 * church grid, with a bold totals line last. Choosing a line fills the twelve-month detail, and a
 * month's transfer can be settled from there. Printing and CSV export both work from m_mostradas,
 * so they follow the filters. Each reading replaces m_igrejas, leaving the old pointers dangling,
 * so mostra must run after it before anything reads m_mostradas again.
 */
#include "finance/resumoFinanceiro.h"

#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "app/telas.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

// The screen's shared instance; the destructor resets it to null only while it still points at the
// screen being destroyed.
Tfm_resumoFinanceiro *fm_resumoFinanceiro = nullptr;

namespace {


// Names the last closed month as month name and year, e.g. a month() of 3 picks meses() entry 2,
// the third name; an invalid date, meaning no month closed yet, gives "nenhum".
QString ultimo(const sede::Igreja &i)
{
    return i.ultimoFechado.isValid()
               ? QStringLiteral("%1/%2").arg(sede::meses().value(i.ultimoFechado.month() - 1)).arg(i.ultimoFechado.year())
               : QStringLiteral("nenhum");
}

// The line of a church: the columns of the grid and of the printout.
QStringList colunas(const sede::Igreja &i, int ano)
{
    // A church whose reading failed gets only two columns, the name and the reason; preenche and
    // the printout recognise it by that size of 2.
    if (!i.erro.isEmpty())
        return {i.nome, QStringLiteral("não lida: ") + i.erro};
    // Open months are counted up to today, so the same data can give a different count on a later
    // day.
    const QDate hoje = QDate::currentDate();
    return {i.nome,
            ultimo(i),
            db::formatMoney(i.totalReceita()),
            db::formatMoney(i.totalDespesa()),
            db::formatMoney(i.totalParte()),
            db::formatMoney(i.totalRepassado()),
            db::formatMoney(i.totalBaixado()),
            QString::number(i.mesesEmAberto(ano, hoje)),
            QString::number(i.repassesFaltando())};
}

// Nine headings: their count sets the church grid's columns, and colunas and linhaDeTotais give
// nine texts in this same order.
const QStringList titulos = {QStringLiteral("Igreja"),         QStringLiteral("Último mês fechado"),
                             QStringLiteral("Receitas"),       QStringLiteral("Despesas"),
                             QStringLiteral("Parte da sede"),  QStringLiteral("Repassado"),
                             QStringLiteral("Baixado"),        QStringLiteral("Meses em aberto"),
                             QStringLiteral("Sem repasse")};

// Sums over the shown churches; the money and count fields only add read churches, while naoLidas
// counts the others.
struct Totais
{
    double receita = 0, despesa = 0, parte = 0, repassado = 0, baixado = 0;
    int abertos = 0, faltando = 0, naoLidas = 0;
};

// Unread churches are skipped in every sum but counted in naoLidas, e.g. five shown with one
// unread give sums over four churches and naoLidas 1.
Totais totais(const QList<const sede::Igreja *> &igrejas, int ano)
{
    Totais t;
    const QDate hoje = QDate::currentDate();
    for (const sede::Igreja *i : igrejas) {
        if (!i->erro.isEmpty()) {
            ++t.naoLidas;
            continue;
        }
        t.receita += i->totalReceita();
        t.despesa += i->totalDespesa();
        t.parte += i->totalParte();
        t.repassado += i->totalRepassado();
        t.baixado += i->totalBaixado();
        t.abertos += i->mesesEmAberto(ano, hoje);
        t.faltando += i->repassesFaltando();
    }
    return t;
}

// igrejas is the number of shown lines, unread ones included; the second column stays empty unless
// some church was unread. The list always has nine texts, so preenche never spans it.
QStringList linhaDeTotais(const Totais &t, int igrejas)
{
    return {QStringLiteral("Totais (%1 igrejas)").arg(igrejas),
            t.naoLidas ? QStringLiteral("%1 não lida(s)").arg(t.naoLidas) : QString(),
            db::formatMoney(t.receita),
            db::formatMoney(t.despesa),
            db::formatMoney(t.parte),
            db::formatMoney(t.repassado),
            db::formatMoney(t.baixado),
            QString::number(t.abertos),
            QString::number(t.faltando)};
}

// Fills one grid line; a missing text becomes empty through value(), so a two-text line still gets
// an item in every column. The name, and the reason of an unread church, are left-aligned, the
// numbers right-aligned.
void preenche(QTableWidget *grade, int linha, const QStringList &textos, bool negrito = false)
{
    for (int c = 0; c < grade->columnCount(); ++c) {
        auto *item = new QTableWidgetItem(textos.value(c));
        item->setTextAlignment(c == 0 || (textos.size() == 2 && c == 1) ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                                        : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (negrito) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        grade->setItem(linha, c, item);
    }
    if (textos.size() == 2) // a church that could not be read: its reason across the line
        grade->setSpan(linha, 1, 1, grade->columnCount() - 1);
}

} // namespace

Tfm_resumoFinanceiro::Tfm_resumoFinanceiro(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_resumoFinanceiro"));
    setWindowTitle(QStringLiteral("Resumo Financeiro das Igrejas"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    v->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("Ano:")));
    ComboAno = new QComboBox;
    ComboAno->setObjectName(QStringLiteral("ComboAno"));
    // The year list runs from the current year back ten years, eleven entries, each carrying its
    // year as item data for ano(); e.g. a current year Y gives Y, Y-1 down to Y-10.
    const int este = QDate::currentDate().year();
    for (int a = este; a >= este - 10; --a)
        ComboAno->addItem(QString::number(a), a);
    top->addWidget(ComboAno);
    BitBtnAtualizar = new QPushButton(QStringLiteral("Ler as igrejas"));
    BitBtnAtualizar->setObjectName(QStringLiteral("BitBtnAtualizar"));
    top->addWidget(BitBtnAtualizar);
    top->addSpacing(20);
    CheckAbertos = new QCheckBox(QStringLiteral("Só com meses em aberto"));
    CheckAbertos->setObjectName(QStringLiteral("CheckAbertos"));
    CheckFaltando = new QCheckBox(QStringLiteral("Só com repasse faltando"));
    CheckFaltando->setObjectName(QStringLiteral("CheckFaltando"));
    top->addWidget(CheckAbertos);
    top->addWidget(CheckFaltando);
    top->addStretch(1);
    BitBtnImprimir = new QPushButton(QStringLiteral("Imprimir"));
    BitBtnImprimir->setObjectName(QStringLiteral("BitBtnImprimir"));
    BitBtnCsv = new QPushButton(QStringLiteral("Exportar CSV"));
    BitBtnCsv->setObjectName(QStringLiteral("BitBtnCsv"));
    top->addWidget(BitBtnImprimir);
    top->addWidget(BitBtnCsv);

    GradeIgrejas = new QTableWidget(0, int(titulos.size()));
    GradeIgrejas->setObjectName(QStringLiteral("GradeIgrejas"));
    GradeIgrejas->setHorizontalHeaderLabels(titulos);
    GradeIgrejas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GradeIgrejas->setSelectionBehavior(QAbstractItemView::SelectRows);
    GradeIgrejas->setSelectionMode(QAbstractItemView::SingleSelection);
    GradeIgrejas->verticalHeader()->hide();
    GradeIgrejas->setColumnWidth(0, 260);
    GradeIgrejas->setColumnWidth(1, 140);
    // Columns 2 to 6 are the five money columns.
    for (int c = 2; c <= 6; ++c)
        GradeIgrejas->setColumnWidth(c, 125);
    GradeIgrejas->setColumnWidth(7, 120);
    GradeIgrejas->horizontalHeader()->setStretchLastSection(true);
    GradeIgrejas->setMinimumSize(1250, 260);
    v->addWidget(GradeIgrejas, 2);

    auto *detalhe = new QHBoxLayout;
    LabelIgreja = new QLabel(QStringLiteral("Escolha uma igreja para ver os seus meses."));
    LabelIgreja->setObjectName(QStringLiteral("LabelIgreja"));
    LabelIgreja->setStyleSheet(QStringLiteral("font-weight: bold;"));
    detalhe->addWidget(LabelIgreja, 1);
    BitBtnBaixar = new QPushButton(QStringLiteral("Baixar repasse do mês"));
    BitBtnBaixar->setObjectName(QStringLiteral("BitBtnBaixar"));
    detalhe->addWidget(BitBtnBaixar);
    v->addLayout(detalhe);
    GradeMeses = new QTableWidget(0, 9);
    GradeMeses->setObjectName(QStringLiteral("GradeMeses"));
    GradeMeses->setHorizontalHeaderLabels({QStringLiteral("Mês"), QStringLiteral("Situação"), QStringLiteral("Receita"),
                                           QStringLiteral("Despesa"), QStringLiteral("Saldo"), QStringLiteral("Parte da sede"),
                                           QStringLiteral("Repasse"), QStringLiteral("Data"), QStringLiteral("Baixado")});
    GradeMeses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GradeMeses->setSelectionBehavior(QAbstractItemView::SelectRows);
    GradeMeses->setSelectionMode(QAbstractItemView::SingleSelection);
    GradeMeses->verticalHeader()->hide();
    for (int c = 0; c < 9; ++c)
        GradeMeses->setColumnWidth(c, c < 2 ? 110 : c == 6 ? 210 : 120); // the transfer may say what it lacks
    GradeMeses->horizontalHeader()->setStretchLastSection(true);
    GradeMeses->setMinimumHeight(250);
    v->addWidget(GradeMeses, 2);
    MainMenu1 = telas::menuFechar(this, v, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });

    connect(BitBtnAtualizar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnAtualizarClick(); }); });
    // Choosing a year rereads at once; activated is emitted on the user's choice, not on a change
    // made by code.
    connect(ComboAno, &QComboBox::activated, this, [this] { ui::guarded([this] { BitBtnAtualizarClick(); }); });
    // The filters only filter again what was already read; no new reading is made.
    for (QCheckBox *c : {CheckAbertos, CheckFaltando})
        connect(c, &QCheckBox::toggled, this, [this] { ui::guarded([this] { mostra(); }); });
    // Each change of the chosen church line refills the month detail.
    connect(GradeIgrejas, &QTableWidget::itemSelectionChanged, this, [this] { ui::guarded([this] { igrejaEscolhida(); }); });
    connect(BitBtnImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnImprimirClick(); }); });
    connect(BitBtnCsv, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnCsvClick(); }); });
    connect(BitBtnBaixar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnBaixarClick(); }); });
    telas::fixAndCentre(this);
}

Tfm_resumoFinanceiro::~Tfm_resumoFinanceiro()
{
    if (fm_resumoFinanceiro == this)
        fm_resumoFinanceiro = nullptr;
}

// Reads on every showing, so the grid reflects the data as it is at that moment.
void Tfm_resumoFinanceiro::formShow()
{
    BitBtnAtualizarClick();
}

// Without a headquarters user, the shared read connection is used. With one, a connection with
// headquarters' parameters is made on first use and kept in m_sede for the screen's life, so later
// readings and settlements reuse it.
db::Connection &Tfm_resumoFinanceiro::conexao()
{
    const Settings &s = appSettings();
    if (s.sede.user.isEmpty())
        return dmConn->zConnR; // the program's own account reads the prefix's churches
    if (!m_sede) {
        auto c = std::make_unique<db::Connection>();
        c->connect(s.sedeParams());
        m_sede = std::move(c);
    }
    return *m_sede;
}

int Tfm_resumoFinanceiro::ano() const
{
    return ComboAno->currentData().toInt();
}

// A failed reading leaves an empty list and a message. m_anoLido is still set, so the grid shows
// only a zero totals line for that year. mostra must follow in either case, since m_mostradas
// pointed into the replaced list.
void Tfm_resumoFinanceiro::BitBtnAtualizarClick()
{
    try {
        m_igrejas = sede::resumo(conexao(), appSettings().server.prefix, ano());
    } catch (const db::DbError &e) {
        m_igrejas.clear();
        ui::showMessage(QStringLiteral("Não foi possível ler as igrejas: ") + e.message());
    }
    m_anoLido = ano();
    mostra();
}

void Tfm_resumoFinanceiro::mostra()
{
    const QDate hoje = QDate::currentDate();
    m_mostradas.clear();
    for (const sede::Igreja &i : std::as_const(m_igrejas)) {
        const bool lida = i.erro.isEmpty();
        // A read church with no open month is dropped while the first filter is on; with both
        // filters on, only read churches with open months and missing transfers remain.
        if (CheckAbertos->isChecked() && lida && i.mesesEmAberto(m_anoLido, hoje) == 0)
            continue;
        if (CheckFaltando->isChecked() && lida && i.repassesFaltando() == 0)
            continue;
        m_mostradas << &i; // one that could not be read is always shown
    }
    // Signals are blocked while the lines are rebuilt, so igrejaEscolhida does not run on
    // half-filled lines; the detail is reset by hand below.
    const QSignalBlocker b(GradeIgrejas);
    GradeIgrejas->clearSelection();
    GradeIgrejas->setCurrentCell(-1, -1);
    // Old spans would stay on their row numbers after the lines move, so they are cleared before
    // refilling.
    GradeIgrejas->clearSpans();
    // One line more than the shown churches, for the totals; with none shown, the grid holds only
    // the totals line.
    GradeIgrejas->setRowCount(int(m_mostradas.size()) + 1);
    for (int r = 0; r < m_mostradas.size(); ++r)
        preenche(GradeIgrejas, r, colunas(*m_mostradas[r], m_anoLido));
    preenche(GradeIgrejas, int(m_mostradas.size()), linhaDeTotais(totais(m_mostradas, m_anoLido), int(m_mostradas.size())),
             true);
    GradeMeses->setRowCount(0);
    LabelIgreja->setText(QStringLiteral("Escolha uma igreja para ver os seus meses."));
    BitBtnBaixar->setEnabled(false);
}

void Tfm_resumoFinanceiro::igrejaEscolhida()
{
    const int r = GradeIgrejas->currentRow();
    GradeMeses->setRowCount(0);
    BitBtnBaixar->setEnabled(false);
    // The totals line, at index m_mostradas.size(), and no selection at all both leave the detail
    // empty and settling off.
    if (r < 0 || r >= m_mostradas.size())
        return;
    const sede::Igreja &i = *m_mostradas[r];
    LabelIgreja->setText(QStringLiteral("%1 (%2) em %3").arg(i.nome, i.banco).arg(m_anoLido));
    // An unread church gets its heading but no months, and settling stays off.
    if (!i.erro.isEmpty())
        return;
    const QDate hoje = QDate::currentDate();
    GradeMeses->setRowCount(12);
    for (int m = 1; m <= 12; ++m) {
        const sede::Mes &x = i.meses[m - 1];
        const QString situacao = x.situacao(m_anoLido, m, hoje);
        // A month with no transfer row shows "-", one not yet sent says so, and a sent one shows
        // its value.
        QString repasse = x.codRepasse == 0 ? QStringLiteral("-")
                          : x.enviado       ? db::formatMoney(x.valorRepasse)
                                            : QStringLiteral("não enviado");
        // A sent transfer short of what it owes gets the remainder appended, e.g. a falta() of 50
        // adds "(falta …)" with 50 formatted as money.
        if (x.codRepasse && x.enviado && x.falta() > 0)
            repasse += QStringLiteral(" (falta %1)").arg(db::formatMoney(x.falta()));
        const QStringList textos = {sede::meses().value(m - 1),
                                    situacao,
                                    x.fechado ? db::formatMoney(x.receita) : QString(),
                                    x.fechado ? db::formatMoney(x.despesa) : QString(),
                                    x.fechado ? db::formatMoney(x.saldo) : QString(),
                                    x.fechado ? db::formatMoney(x.parte) : QString(),
                                    repasse,
                                    x.dataRepasse.isValid() ? x.dataRepasse.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                                    x.codRepasse && x.enviado ? (x.baixado ? QStringLiteral("sim") : QStringLiteral("não")) : QString()};
        // Month and situation are left-aligned; the amounts, date and settled mark are
        // right-aligned.
        for (int c = 0; c < textos.size(); ++c) {
            auto *item = new QTableWidgetItem(textos[c]);
            item->setTextAlignment(c < 2 ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            GradeMeses->setItem(m - 1, c, item);
        }
    }
    BitBtnBaixar->setEnabled(true);
}

void Tfm_resumoFinanceiro::BitBtnBaixarClick()
{
    const int r = GradeIgrejas->currentRow();
    const int m = GradeMeses->currentRow();
    // m is the month index 0..11. GradeMeses has twelve lines only for a read church; otherwise
    // its current row is -1 and the message is shown.
    if (r < 0 || r >= m_mostradas.size() || m < 0 || m >= 12) {
        ui::showMessage(QStringLiteral("Escolha a igreja e o mês do repasse."));
        return;
    }
    // Only headquarters' own account writes the settlement mark.
    if (appSettings().sede.user.isEmpty()) {
        ui::showMessage(sede::semContaDaSede());
        return;
    }
    const sede::Igreja &i = *m_mostradas[r];
    const sede::Mes &x = i.meses[m];
    const QString mes = sede::meses().value(m);
    if (!ui::confirm(QStringLiteral("!!ATENÇÃO!! ->Deseja marcar como Baixado o Comprovante do Mês %1 de %2?").arg(mes, i.nome))) {
        ui::showMessage(QStringLiteral("Operação Abortada!"));
        return;
    }
    // A month with no transfer row is refused before any write; a false from sede::baixa gets the
    // same message.
    if (x.codRepasse == 0 || !sede::baixa(conexao(), i.banco, x.codRepasse)) {
        ui::showMessage(QStringLiteral("!! ERRO !! Comprovante Não ENVIADO ou Comprovante já BAIXADO! Verifique sua Ação!"));
        return;
    }
    // The church's banco is copied because rereading replaces m_igrejas, after which i and x refer
    // to the old list.
    const QString banco = i.banco;
    // Everything is read again, then the church is found by banco. The filters may move it to
    // another line or leave it out, and in that case nothing is selected.
    BitBtnAtualizarClick();
    for (int k = 0; k < m_mostradas.size(); ++k)
        if (m_mostradas[k]->banco == banco) {
            GradeIgrejas->selectRow(k);
            // igrejaEscolhida is called so the month grid is filled before its line m is selected
            // again.
            igrejaEscolhida();
            GradeMeses->selectRow(m);
        }
    ui::showMessage(QStringLiteral("Atualizando os Dados.....Ok!"));
}

void Tfm_resumoFinanceiro::BitBtnImprimirClick()
{
    if (m_mostradas.isEmpty()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    // The lines are made here, every text escaped: the template lays them out.
    QString linhas;
    for (const sede::Igreja *i : std::as_const(m_mostradas)) {
        const QStringList c = colunas(*i, m_anoLido);
        // An unread church's reason spans the eight remaining columns of the template's table.
        if (c.size() == 2) {
            linhas += QStringLiteral("<tr><td>%1</td><td colspan=\"8\"><i>%2</i></td></tr>\n")
                          .arg(c[0].toHtmlEscaped(), c[1].toHtmlEscaped());
            continue;
        }
        linhas += QStringLiteral("<tr><td>%1</td><td class=\"centro\">%2</td>").arg(c[0].toHtmlEscaped(), c[1].toHtmlEscaped());
        for (int k = 2; k < c.size(); ++k)
            linhas += QStringLiteral("<td class=\"num\">%1</td>").arg(c[k].toHtmlEscaped());
        linhas += QStringLiteral("</tr>\n");
    }
    // The totals are computed over the same shown churches as the grid's totals line.
    const QStringList t = linhaDeTotais(totais(m_mostradas, m_anoLido), int(m_mostradas.size()));
    QString total = QStringLiteral("<tr><td class=\"total\">%1</td><td class=\"centro\">%2</td>")
                        .arg(t[0].toHtmlEscaped(), t[1].toHtmlEscaped());
    for (int k = 2; k < t.size(); ++k)
        total += QStringLiteral("<td class=\"total\">%1</td>").arg(t[k].toHtmlEscaped());
    total += QStringLiteral("</tr>");
    // The active filters are named on the printout; with none, the variable is empty.
    QStringList filtros;
    if (CheckAbertos->isChecked())
        filtros << QStringLiteral("só igrejas com meses em aberto");
    if (CheckFaltando->isChecked())
        filtros << QStringLiteral("só igrejas com repasse faltando");

    // The template receives the prepared texts through its variables ano, filtros, linhas and
    // totais, and the PDF name carries the year read.
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relResumoFinanceiro.fr3")));
    report->setVariable(QStringLiteral("ano"), QString::number(m_anoLido));
    report->setVariable(QStringLiteral("filtros"), filtros.isEmpty() ? QString() : QStringLiteral("Filtro: ") + filtros.join(QStringLiteral("; ")));
    report->setVariable(QStringLiteral("linhas"), linhas);
    report->setVariable(QStringLiteral("totais"), total);
    report->setPdfName(QStringLiteral("resumo_financeiro_%1").arg(m_anoLido));
    report->prepare();
    report->showPreview();
}

void Tfm_resumoFinanceiro::BitBtnCsvClick()
{
    if (m_mostradas.isEmpty()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem exportados!"));
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no existing documents folder.
    const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
    const QString file = ui::chooseSaveFile(this, QStringLiteral("Exportar CSV"),
                                            QDir(folder).filePath(QStringLiteral("resumo_financeiro_%1.csv").arg(m_anoLido)),
                                            QStringLiteral("CSV (*.csv)"), true);
    if (file.isEmpty())
        return;
    // sede::csv takes church values, so the shown churches are copied in grid order.
    QList<sede::Igreja> lista;
    for (const sede::Igreja *i : std::as_const(m_mostradas))
        lista << *i;
    const QByteArray bytes = sede::csv(lista, m_anoLido);
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write or a failed commit leaves any existing file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        ui::showMessage(QStringLiteral("Não foi possível gravar %1: %2").arg(file, out.errorString()));
        return;
    }
    ui::showMessage(QStringLiteral("Resumo exportado para %1").arg(QDir::toNativeSeparators(file)));
}

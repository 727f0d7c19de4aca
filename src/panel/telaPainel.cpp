/*
 * Builds the dashboard screen: a scrollable body whose content widget is thrown away and rebuilt
 * on every refresh, with Atualizar and Fechar buttons below it. atualiza loads painel::Dados for a
 * profile and today and keeps it in m_dados. monta then lays that data out on a grid. It shows
 * finance charts, balances and summary cards when d.financas is set, member charts and the
 * birthday table when d.membros is set, and a notice when neither is. Chart clicks call the
 * optional callbacks in Acoes and look indices up in m_dados, so the data and the widgets built
 * from it must stay in step.
 */
#include "panel/telaPainel.h"

#include "app/profu/profu.h"
#include "app/settings.h"
#include "data/dmConexao.h"
#include "panel/graficos.h"
#include "ui/messages.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

// Global instance pointer; it starts null and nothing in this file sets it.
Tfm_painel *fm_painel = nullptr;

namespace {

using tesouraria::dinheiro;

// Wraps one widget in a titled group box with 6-pixel margins; the box's layout reparents the
// widget, so the box owns it.
QGroupBox *caixa(const QString &titulo, QWidget *dentro)
{
    auto *g = new QGroupBox(titulo);
    auto *l = new QVBoxLayout(g);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(dentro);
    return g;
}

// Makes a view that shows the chart, with an object name for lookup and an accessible name for
// screen readers.
QChartView *vista(QChart *chart, const char *nome, const QString &acessivel)
{
    auto *v = new QChartView(chart);
    v->setObjectName(QLatin1String(nome));
    v->setAccessibleName(acessivel);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(460, 260);
    return v;
}

// A summary card: a word-wrapped rich-text label on a pale panel. The background colour text in
// this stylesheet is exactly what monta replaces for the open-months alert, so changing one means
// changing the other.
QLabel *cartao(const char *nome)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(nome));
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setMinimumWidth(200);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QStringLiteral("QLabel { background: #f5f7fb; border: 1px solid #c9d2e3; padding: 8px; }"));
    return l;
}

// Full month name, a slash and the four-digit year in Brazilian Portuguese, whatever the system
// locale is.
QString mesExtenso(const QDate &m)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m, QStringLiteral("MMMM/yyyy"));
}

} // namespace

// Content goes into m_corpo inside a resizable scroll area, so the grid can grow past the window,
// while the buttons stay outside it and always visible. Nothing is loaded here: formShow, the
// button and F5 call atualiza.
Tfm_painel::Tfm_painel(QWidget *parent, Acoes acoes, const QString &perfil)
    : ui::DataScreen(parent), m_acoes(std::move(acoes)), m_perfil(perfil)
{
    setObjectName(QStringLiteral("fm_painel"));
    setWindowTitle(QStringLiteral("Painel"));
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *host = new QWidget;
    m_corpo = new QVBoxLayout(host);
    scroll->setWidget(host);
    outer->addWidget(scroll, 1);
    auto *botoes = new QHBoxLayout;
    btAtualizar = new QPushButton(QStringLiteral("&Atualizar"));
    btAtualizar->setObjectName(QStringLiteral("btAtualizar"));
    btAtualizar->setToolTip(QStringLiteral("F5"));
    btFechar = new QPushButton(QStringLiteral("&Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    botoes->addStretch();
    botoes->addWidget(btAtualizar);
    botoes->addWidget(btFechar);
    outer->addLayout(botoes);
    // The button and the F5 shortcut below run the same refresh, each wrapped in ui::guarded.
    connect(btAtualizar, &QPushButton::clicked, this, [this] { ui::guarded([this] { atualiza(); }); });
    // Fechar rejects the dialog rather than accepting it.
    connect(btFechar, &QPushButton::clicked, this, &QDialog::reject);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] { ui::guarded([this] { atualiza(); }); });
    resize(1040, 720);
}

Tfm_painel::~Tfm_painel() = default;

// m_dados is replaced before monta runs, so every click handler monta creates reads the new data.
void Tfm_painel::atualiza()
{
    bool ebd = false;
    // ebd becomes true when any hidden module name equals EBD, ignoring case; the flag goes to
    // painel::carrega as it is.
    for (const QString &m : appSettings().modulosOcultos)
        ebd = ebd || m.compare(QLatin1String("EBD"), Qt::CaseInsensitive) == 0;
    // An empty m_perfil means the profile signed in now, looked up again on every refresh.
    m_dados = painel::carrega(dmConn->zConnR, m_perfil.isEmpty() ? profu::perfilAtual() : m_perfil, QDate::currentDate(), ebd);
    monta();
}

void Tfm_painel::monta()
{
    // Deleting the old content widget also deletes every chart, table and label on it and takes it
    // out of m_corpo. On the first call m_conteudo is null and the delete does nothing.
    delete m_conteudo;
    m_conteudo = new QWidget;
    m_corpo->addWidget(m_conteudo);
    auto *grid = new QGridLayout(m_conteudo);
    // Every public widget pointer is reset, so a section not built this time leaves its pointers
    // null instead of pointing at deleted widgets.
    grMeses = grSituacao = grMovimento = grEbd = nullptr;
    tbSaldos = tbAniversarios = nullptr;
    lbMesesAbertos = lbDizimistas = lbRepasse = lbOrcamento = lbVazio = nullptr;
    const painel::Dados &d = m_dados;
    // linha is the next free grid row; only sections that are built advance it.
    int linha = 0;

    if (d.financas) {
        QList<QDate> meses;
        // One value per painel::Mes in d.meses order, converted from centavos to reais. The labels
        // follow the same order, so bar index i is d.meses[i].
        graficos::Serie receita{QStringLiteral("Receitas"), {}, QStringLiteral("#2e7d32")};
        graficos::Serie despesa{QStringLiteral("Despesas"), {}, QStringLiteral("#c62828")};
        for (const painel::Mes &m : d.meses) {
            meses << m.mes;
            receita.valores << tesouraria::reais(m.receita);
            despesa.valores << tesouraria::reais(m.despesa);
        }
        const QStringList rotulos = graficos::rotulosDosMeses(meses);
        QChart *chart = graficos::barras(QStringLiteral("Receitas e despesas dos últimos 12 meses"), rotulos, {receita, despesa}, true);
        grMeses = vista(chart, "grMeses", QStringLiteral("Receitas e despesas por mês"));
        grMeses->setToolTip(QStringLiteral("Clique num mês para ver os seus lançamentos"));
        // Only the first series is wired. A clicked index is checked against m_dados.meses, and
        // nothing happens if it is out of range or abreMes is empty.
        if (auto *s = qobject_cast<QBarSeries *>(chart->series().value(0)))
            connect(s, &QBarSeries::clicked, this, [this](int index, QBarSet *) {
                if (index >= 0 && index < m_dados.meses.size() && m_acoes.abreMes)
                    ui::guarded([&] { m_acoes.abreMes(m_dados.meses.at(index).mes); });
            });
        grid->addWidget(grMeses, linha, 0);

        tbSaldos = new QTableWidget(0, 2);
        tbSaldos->setObjectName(QStringLiteral("tbSaldos"));
        tbSaldos->setAccessibleName(QStringLiteral("Saldos de hoje"));
        tbSaldos->setHorizontalHeaderLabels({QStringLiteral("Conta / fundo"), QStringLiteral("Saldo hoje")});
        tbSaldos->verticalHeader()->hide();
        tbSaldos->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tbSaldos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        tbSaldos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        // Appends one row. A heading row is bold with a tinted band and an empty amount, and v is
        // ignored. Any other row shows v as money, in red when below zero, e.g. -1500 centavos.
        auto poe = [&](const QString &nome, tesouraria::Centavos v, bool titulo) {
            const int r = tbSaldos->rowCount();
            tbSaldos->insertRow(r);
            auto *a = new QTableWidgetItem(nome);
            auto *b = new QTableWidgetItem(titulo ? QString() : dinheiro(v));
            b->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (titulo) {
                QFont f = a->font();
                f.setBold(true);
                a->setFont(f);
                a->setBackground(QColor(0xdd, 0xe4, 0xf0));
                b->setBackground(QColor(0xdd, 0xe4, 0xf0));
            } else if (v < 0) {
                b->setForeground(QColor(0xc6, 0x28, 0x28));
            }
            tbSaldos->setItem(r, 0, a);
            tbSaldos->setItem(r, 1, b);
        };
        // Accounts come first under their heading, then funds, each in the order painel::carrega
        // returned them.
        poe(QStringLiteral("Contas"), 0, true);
        for (const painel::Saldo &s : d.contas)
            poe(s.nome, s.saldo, false);
        poe(QStringLiteral("Fundos"), 0, true);
        for (const painel::Saldo &s : d.fundos)
            poe(s.nome, s.saldo, false);
        grid->addWidget(caixa(QStringLiteral("Saldos de hoje"), tbSaldos), linha, 1);
        ++linha;

        auto *cartoes = new QHBoxLayout;
        lbMesesAbertos = cartao("lbMesesAbertos");
        QStringList abertos;
        for (const QDate &m : d.mesesAbertos)
            abertos << mesExtenso(m);
        // The alert needs two or more open months: one open month shows only the count and its
        // name, while two add the red instruction and swap the card's background.
        const bool alerta = d.mesesAbertos.size() > 1;
        lbMesesAbertos->setText(QStringLiteral("<b>Meses abertos: %1</b><br/>%2%3")
                                    .arg(d.mesesAbertos.size())
                                    .arg(abertos.join(QStringLiteral(", ")).toHtmlEscaped(),
                                         alerta ? QStringLiteral("<br/><span style=\"color:#b71c1c\"><b>Feche os meses anteriores "
                                                                 "em \"Lançamentos por Mês\".</b></span>")
                                                : QString()));
        if (alerta)
            lbMesesAbertos->setStyleSheet(lbMesesAbertos->styleSheet().replace(QLatin1String("#f5f7fb"), QLatin1String("#fdecea")));
        lbDizimistas = cartao("lbDizimistas");
        // The average is printed with one decimal in the default locale.
        lbDizimistas->setText(QStringLiteral("<b>Dizimistas neste mês: %1</b><br/>média dos 12 meses anteriores: %2")
                                  .arg(d.dizimistasMes)
                                  .arg(QLocale().toString(d.mediaDizimistas, 'f', 1)));
        lbRepasse = cartao("lbRepasse");
        QStringList pendentes;
        for (const QDate &m : d.repassesPendentes)
            pendentes << graficos::mesCurto(m);
        // A positive repasseDevido shows the amount and the short names of the pending months;
        // zero or less shows the nothing-pending text.
        lbRepasse->setText(d.repasseDevido > 0
                               ? QStringLiteral("<b>Repasse à sede a registrar: %1</b><br/>%2")
                                     .arg(dinheiro(d.repasseDevido), pendentes.join(QStringLiteral(", ")))
                               : QStringLiteral("<b>Repasse à sede</b><br/>nenhum mês fechado por registrar"));
        lbOrcamento = cartao("lbOrcamento");
        if (d.orcadoMes.temOrcamento) {
            // dif is real minus orcado: real 1200 and orcado 1000 give +200 in green, real 800
            // gives -200 in red. The '+' appears only when dif is above zero, so zero shows no
            // sign and is green.
            const auto linha = [](const QString &o, tesouraria::Centavos real, tesouraria::Centavos orcado) {
                const tesouraria::Centavos dif = real - orcado;
                return QStringLiteral("%1: %2 de %3 <span style=\"color:%4\">(%5%6)</span>")
                    .arg(o, dinheiro(real), dinheiro(orcado), dif < 0 ? QStringLiteral("#b71c1c") : QStringLiteral("#2e7d32"),
                         dif > 0 ? QStringLiteral("+") : QString(), dinheiro(dif));
            };
            // Four lines: receipts and expenses for the month, then the same for the year so far.
            lbOrcamento->setText(QStringLiteral("<b>Realizado e orçado</b><br/>%1<br/>%2<br/>%3<br/>%4")
                                     .arg(linha(QStringLiteral("Receitas do mês"), d.orcadoMes.receita, d.orcadoMes.receitaOrcada),
                                          linha(QStringLiteral("Despesas do mês"), d.orcadoMes.despesa, d.orcadoMes.despesaOrcada),
                                          linha(QStringLiteral("Receitas no ano"), d.orcadoAno.receita, d.orcadoAno.receitaOrcada),
                                          linha(QStringLiteral("Despesas no ano"), d.orcadoAno.despesa, d.orcadoAno.despesaOrcada)));
        } else {
            // &gt; is the escaped '>' because the label is rich text.
            lbOrcamento->setText(QStringLiteral("<b>Orçamento</b><br/>nenhum orçamento para %1 (Financeiro &gt; Orçamento)")
                                     .arg(d.hoje.year()));
        }
        // The budget card gets twice the stretch of each of the other three.
        for (QLabel *l : {lbMesesAbertos, lbDizimistas, lbRepasse, lbOrcamento})
            cartoes->addWidget(l, l == lbOrcamento ? 2 : 1);
        // The card row spans both grid columns.
        grid->addLayout(cartoes, linha, 0, 1, 2);
        ++linha;
    }

    if (d.membros) {
        QList<QPair<QString, double>> fatias;
        // Each situation and its count becomes a pie slice, in the order given.
        for (const auto &s : d.porSituacao)
            fatias << qMakePair(s.first, double(s.second));
        QChart *pizza = graficos::pizza(QStringLiteral("Membros por situação"), fatias);
        grSituacao = vista(pizza, "grSituacao", QStringLiteral("Membros por situação"));
        grSituacao->setToolTip(QStringLiteral("Clique para abrir a lista de membros"));
        // Any slice click opens the member list; which slice was clicked is not used.
        if (auto *s = qobject_cast<QPieSeries *>(pizza->series().value(0)))
            connect(s, &QPieSeries::clicked, this, [this](QPieSlice *) {
                if (m_acoes.abreMembros)
                    ui::guarded([&] { m_acoes.abreMembros(); });
            });
        grid->addWidget(grSituacao, linha, 0);

        QList<QDate> meses;
        graficos::Serie entradas{QStringLiteral("Entradas"), {}, QStringLiteral("#1565c0")};
        graficos::Serie saidas{QStringLiteral("Saídas"), {}, QStringLiteral("#ef6c00")};
        for (const painel::MovimentoMembros &m : d.movimento) {
            meses << m.mes;
            entradas.valores << m.entradas;
            saidas.valores << m.saidas;
        }
        const QStringList rotulos = graficos::rotulosDosMeses(meses);
        QChart *mov = graficos::barras(QStringLiteral("Entradas e saídas de membros"), rotulos, {entradas, saidas}, false);
        grMovimento = vista(mov, "grMovimento", QStringLiteral("Entradas e saídas de membros por mês"));
        // Any bar click opens the member list; the month clicked is not used.
        if (auto *s = qobject_cast<QBarSeries *>(mov->series().value(0)))
            connect(s, &QBarSeries::clicked, this, [this](int, QBarSet *) {
                if (m_acoes.abreMembros)
                    ui::guarded([&] { m_acoes.abreMembros(); });
            });
        grid->addWidget(grMovimento, linha, 1);
        ++linha;

        tbAniversarios = new QTableWidget(0, 3);
        tbAniversarios->setObjectName(QStringLiteral("tbAniversarios"));
        tbAniversarios->setAccessibleName(QStringLiteral("Aniversários da semana"));
        tbAniversarios->setHorizontalHeaderLabels({QStringLiteral("Dia"), QStringLiteral("Nome"), QStringLiteral("")});
        tbAniversarios->verticalHeader()->hide();
        tbAniversarios->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tbAniversarios->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        tbAniversarios->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        tbAniversarios->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        // Weekday plus day/month in Brazilian Portuguese, whatever the system locale is.
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        for (const painel::Aniversario &a : d.aniversarios) {
            const int r = tbAniversarios->rowCount();
            tbAniversarios->insertRow(r);
            tbAniversarios->setItem(r, 0, new QTableWidgetItem(br.toString(a.dia, QStringLiteral("ddd dd/MM"))));
            tbAniversarios->setItem(r, 1, new QTableWidgetItem(a.nome));
            // The third column shows years of marriage when a.casamento is set, otherwise age.
            tbAniversarios->setItem(r, 2, new QTableWidgetItem(a.casamento ? QStringLiteral("casamento, %1 anos").arg(a.anos)
                                                                            : QStringLiteral("%1 anos").arg(a.anos)));
            // Today's rows are highlighted in all three columns. The test compares with d.hoje
            // from the loaded data, not with the clock.
            if (a.dia == d.hoje)
                for (int c = 0; c < 3; ++c)
                    tbAniversarios->item(r, c)->setBackground(QColor(0xff, 0xf4, 0xc2));
        }
        // When the EBD chart shares the row, the table takes column 0 only; otherwise it spans
        // both columns.
        grid->addWidget(caixa(QStringLiteral("Aniversários da semana (nascimento e casamento)"), tbAniversarios), linha,
                        d.ebd ? 0 : 0, 1, d.ebd ? 1 : 2);
        if (d.ebd) {
            QStringList dias;
            graficos::Serie presentes{QStringLiteral("Presentes"), {}, QStringLiteral("#6a1b9a")};
            graficos::Serie visitantes{QStringLiteral("Visitantes"), {}, QStringLiteral("#00897b")};
            // A label has the month only on the first class and where the month changes: classes
            // on 25/5, 1/6 and 8/6 are labelled 25/5, 1/6 and 8.
            for (int i = 0; i < d.aulas.size(); ++i) {
                const painel::Aula &a = d.aulas[i];
                // The day, and the month where it changes: the axis has room for little.
                const bool mesNovo = i == 0 || a.dia.month() != d.aulas[i - 1].dia.month();
                dias << a.dia.toString(mesNovo ? QStringLiteral("d/M") : QStringLiteral("d"));
                presentes.valores << a.presentes;
                visitantes.valores << a.visitantes;
            }
            grEbd = vista(graficos::linha(QStringLiteral("Escola Bíblica: os últimos 12 domingos"), dias, {presentes, visitantes}),
                          "grEbd", QStringLiteral("Frequência da Escola Bíblica"));
            grid->addWidget(grEbd, linha, 1);
        }
        ++linha;
    }

    // When neither section was built, the notice takes the first cell and linha is still 0.
    if (!d.financas && !d.membros) {
        lbVazio = new QLabel(QStringLiteral("O painel mostra as finanças e os membros; o seu perfil não tem acesso a eles."));
        lbVazio->setObjectName(QStringLiteral("lbVazio"));
        grid->addWidget(lbVazio, 0, 0);
    }
    // The row after the last one used takes the spare height, so the content stays at the top.
    grid->setRowStretch(linha, 1);
}

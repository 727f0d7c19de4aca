/*
 * Prints membership cards for chosen members. The screen lists the wanted members: all active
 * ones, members picked one by one through the member search, or those matching a member-report
 * criterion. Imprimir turns the listed rows into Carteira values, adds their consented photos and
 * the church's name, and passes them to prepara. prepara sets up drawn A4 pages, each laying out
 * up to porFolha cards at posicaoMm and drawing each with desenhaCarteira, then the crop marks. In
 * one-by-one mode the picked codes live in m_escolhidos, and every change to them relists through
 * listaCodigos.
 */
#include "reports/carteiras.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "members/buscaMembros.h"
#include "app/telas.h"
#include "report/report.h"
#include "reports/relatorioMembros.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/modal.h"
#include "ui/pictures.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Tfm_carteiras *fm_carteiras = nullptr;

namespace carteiras {

namespace {

// The block of cards is centred on the sheet; the cards touch, so one cut
// along each mark separates them.
constexpr double folhaLarguraMm = 210.0;
constexpr double folhaAlturaMm = 297.0;
// Whatever the sheet does not use is split equally on both sides, so the block of cards sits in
// the middle of the page.
constexpr double margemEsquerdaMm = (folhaLarguraMm - colunas * larguraMm) / 2;
constexpr double margemTopoMm = (folhaAlturaMm - linhas * alturaMm) / 2;
constexpr double marcaAfastamentoMm = 2.0;
constexpr double marcaComprimentoMm = 5.0;

QFont fonte(double pontos, bool negrito = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

// The text cut to the width, with an ellipsis when it does not fit.
void texto(QPainter &p, const QRectF &r, const QString &t, const QFont &f, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(f);
    // The metrics are taken for the painter's device, so the cut is measured in the same units the
    // text is drawn in, whether on screen or on a printer.
    const QFontMetricsF m(f, p.device());
    p.drawText(r, int(a), m.elidedText(t, Qt::ElideRight, r.width()));
}

} // namespace

QPointF posicaoMm(int indice)
{
    // The index is taken modulo porFolha, so a running card number also works. Cards fill a row
    // from left to right before the next row starts: card i lies in column i % colunas and row i /
    // colunas.
    const int i = indice % porFolha;
    return {margemEsquerdaMm + (i % colunas) * larguraMm, margemTopoMm + (i / colunas) * alturaMm};
}

void desenhaCarteira(QPainter &p, double mm, const Carteira &c, const QString &igreja, const QDate &validade)
{
    // R turns a rectangle given in millimetres into device units, and mm is the number of device
    // units per millimetre. The whole card is therefore laid out in millimetres from its own
    // top-left corner, where prepara has translated the painter.
    auto R = [mm](double x, double y, double w, double h) { return QRectF(x * mm, y * mm, w * mm, h * mm); };
    p.save();
    // The card's edge, a faint guide for scissors (the crop marks are the cut).
    QPainterPath borda;
    // The rounded outline is drawn first and filled white, and it is then reused as the clip for
    // the coloured band.
    borda.addRoundedRect(R(0, 0, larguraMm, alturaMm), 3.18 * mm, 3.18 * mm);
    p.setPen(QPen(QColor(0xb8, 0xb8, 0xb8), 0.15 * mm));
    p.setBrush(Qt::white);
    p.drawPath(borda);
    // The church's band.
    p.setClipPath(borda);
    p.fillRect(R(0, 0, larguraMm, 12), QColor(0x1f, 0x3b, 0x73));
    p.setClipping(false);
    p.setPen(Qt::white);
    // An empty church name prints the placeholder IGREJA, so the band is never left blank.
    texto(p, R(4, 1.2, larguraMm - 8, 6.5), igreja.isEmpty() ? QStringLiteral("IGREJA") : igreja, fonte(8.5, true),
          Qt::AlignCenter);
    texto(p, R(4, 7.0, larguraMm - 8, 4.2), QStringLiteral("CARTEIRA DE MEMBRO"), fonte(5.5), Qt::AlignCenter);

    // The photo, 3 x 4, kept in proportion inside its frame.
    const QRectF quadro = R(3.5, 15, 21, 28);
    // A member without an authorized photo gets the silhouette picture. If that is also null, only
    // the empty frame is drawn.
    const QImage foto = c.foto.isNull() ? profu::silhueta() : c.foto;
    if (!foto.isNull()) {
        // The photo is scaled to fit the frame keeping its proportions and then centred, so a
        // photo that is not 3 × 4 leaves equal margins on both sides.
        QSizeF tamanho = foto.size().scaled(quadro.size().toSize(), Qt::KeepAspectRatio);
        const QRectF onde(quadro.center() - QPointF(tamanho.width() / 2, tamanho.height() / 2), tamanho);
        p.drawImage(onde, foto);
    }
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 0.2 * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(quadro);

    // The member.
    const double x = 27.5, w = larguraMm - x - 3;
    p.setPen(Qt::black);
    p.setFont(fonte(7.5, true));
    // The name may wrap onto a second line within its 8.5 mm rectangle, while the lines below it
    // are cut with an ellipsis.
    p.drawText(R(x, 14.5, w, 8.5), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), c.nome);
    double y = 24;
    auto linha = [&](const QString &rotulo, const QString &valor) {
        texto(p, R(x, y, w, 3.6), rotulo + QStringLiteral(" ") + valor, fonte(6));
        // Each line moves y down 4.2 mm, so skipping the Função line pulls Válida até up one step.
        y += 4.2;
    };
    linha(QStringLiteral("Código:"), QString::number(c.codigo));
    linha(QStringLiteral("Membro desde:"),
          c.membroDesde.isValid() ? c.membroDesde.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("—"));
    if (!c.funcao.isEmpty())
        linha(QStringLiteral("Função:"), c.funcao);
    linha(QStringLiteral("Válida até:"), validade.toString(QStringLiteral("dd/MM/yyyy")));
    // The pastor's signature at the foot.
    p.setPen(QPen(Qt::black, 0.15 * mm));
    // The signature line is at a fixed height and does not depend on how many lines were printed
    // above it.
    p.drawLine(QPointF(x * mm, 48.5 * mm), QPointF((larguraMm - 3) * mm, 48.5 * mm));
    texto(p, R(x, 48.7, w, 3), QStringLiteral("Pastor"), fonte(4.5), Qt::AlignCenter);
    p.restore();
}

void prepara(report::Report *report, const QList<Carteira> &cartoes, const QString &igreja, const QDate &validade)
{
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The division rounds up: one card more than a full sheet needs a second sheet, and an empty
    // list gives no sheets.
    const int folhas = int((cartoes.size() + porFolha - 1) / porFolha);
    // The cards, name and date are captured by value, so drawing a page does not depend on the
    // caller's lists outliving this call.
    report->setDrawnPages(a4, folhas, [cartoes, igreja, validade](QPainter &p, int folha, double mm) {
        const int primeiro = folha * porFolha;
        // Every sheet but the last holds porFolha cards, and the last holds whatever remains.
        const int n = int(std::min<qsizetype>(porFolha, cartoes.size() - primeiro));
        for (int i = 0; i < n; ++i) {
            // posicaoMm gets the index within the sheet, so each sheet starts again at the
            // top-left corner.
            const QPointF canto = posicaoMm(i);
            // Each card is drawn in its own saved state, so the translation and any pen or clip a
            // card sets do not reach the next card or the crop marks.
            p.save();
            p.translate(canto * mm);
            desenhaCarteira(p, mm, cartoes[primeiro + i], igreja, validade);
            p.restore();
        }
        // Crop marks: each cut line carried out past the block, on every sheet
        // the same (a sheet of few cards is cut as a full one).
        p.setPen(QPen(Qt::black, 0.2 * mm));
        const double x0 = margemEsquerdaMm, y0 = margemTopoMm;
        const double x1 = x0 + colunas * larguraMm, y1 = y0 + linhas * alturaMm;
        // Each mark starts a millimetres outside the block's edge and runs c millimetres further
        // out, so it stays clear of the cards' printed edges.
        const double a = marcaAfastamentoMm, c = marcaComprimentoMm;
        // There are colunas + 1 vertical cut lines, one at each card boundary including both outer
        // edges, marked above and below the block.
        for (int k = 0; k <= colunas; ++k) {
            const double x = x0 + k * larguraMm;
            p.drawLine(QPointF(x * mm, (y0 - a) * mm), QPointF(x * mm, (y0 - a - c) * mm));
            p.drawLine(QPointF(x * mm, (y1 + a) * mm), QPointF(x * mm, (y1 + a + c) * mm));
        }
        // In the same way there are linhas + 1 horizontal cut lines, marked to the left and right
        // of the block.
        for (int k = 0; k <= linhas; ++k) {
            const double y = y0 + k * alturaMm;
            p.drawLine(QPointF((x0 - a) * mm, y * mm), QPointF((x0 - a - c) * mm, y * mm));
            p.drawLine(QPointF((x1 + a) * mm, y * mm), QPointF((x1 + a + c) * mm, y * mm));
        }
    });
}

QHash<int, QImage> fotosAutorizadas(db::Connection &conn, const QList<int> &membros)
{
    QHash<int, QImage> fotos;
    // Returns at once when there are no members, so no query is sent with an empty list.
    if (membros.isEmpty())
        return fotos;
    QStringList codigos;
    // The IN list is built from integers only, so nothing quoted or typed by a person enters the
    // statement.
    for (const int m : membros)
        codigos << QString::number(m);
    // Only members who have a photo and have consented to its use come back; the others are simply
    // absent from the hash.
    for (const db::Row &r : conn.query(QStringLiteral("SELECT cod_mem, foto FROM membros WHERE foto IS NOT NULL AND consente_foto = 1 "
                                                      "AND cod_mem IN (%1)")
                                           .arg(codigos.join(u',')))
                                .rows)
        fotos.insert(r[0].toInt(), ui::decodePicture(r[1].toByteArray()));
    return fotos;
}

} // namespace carteiras

namespace {

// Shared head of every listing; each mode appends its own where clause and the order. The left
// join keeps members who are not teachers, and for them funcao is null. The foto column only tells
// whether a photo is present and consented, and the card itself takes its photo from
// fotosAutorizadas.
const QStringList colunasDaLista = {
    QStringLiteral("select membros.cod_mem, membros.nomec, membros.dt_chegada, membros.situacao,"),
    QStringLiteral(" case professores.situacao when 'EF' then 'PROFESSOR(A) DA EBD'"),
    QStringLiteral("  when 'SUB' then 'PROFESSOR(A) SUBST. DA EBD' end as funcao,"),
    QStringLiteral(" if(membros.foto is null, 'NÃO', if(membros.consente_foto, 'SIM', 'SEM AUTORIZAÇÃO')) as foto"),
    QStringLiteral("from membros left join professores on professores.cod_mem = membros.cod_mem")};

} // namespace

Tfm_carteiras::Tfm_carteiras(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_carteiras"));
    setWindowTitle(QStringLiteral("Carteiras p/ Membros"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    v->addLayout(top);

    auto *quem = new QGroupBox(QStringLiteral(" Membros "));
    auto *g = new QGridLayout(quem);
    RadioAtivos = new QRadioButton(QStringLiteral("Todos os membros ativos"));
    RadioAtivos->setObjectName(QStringLiteral("RadioAtivos"));
    RadioAtivos->setChecked(true);
    RadioUmAUm = new QRadioButton(QStringLiteral("Um a um, pela busca [F2]"));
    RadioUmAUm->setObjectName(QStringLiteral("RadioUmAUm"));
    RadioCriterio = new QRadioButton(QStringLiteral("Pelo critério dos relatórios de membros"));
    RadioCriterio->setObjectName(QStringLiteral("RadioCriterio"));
    // The group makes the three choices exclusive, and a click on any of them goes to modoMudou.
    auto *grupo = new QButtonGroup(this);
    for (QRadioButton *r : {RadioAtivos, RadioUmAUm, RadioCriterio})
        grupo->addButton(r);
    g->addWidget(RadioAtivos, 0, 0, 1, 3);
    g->addWidget(RadioUmAUm, 1, 0, 1, 3);
    g->addWidget(RadioCriterio, 2, 0, 1, 3);
    ComboCriterio = new QComboBox;
    ComboCriterio->setObjectName(QStringLiteral("ComboCriterio"));
    ComboCriterio->setAccessibleName(QStringLiteral("Critério"));
    criteriosDeMembros::preenche(ComboCriterio);
    ComboCriterio->setMaxVisibleItems(14);
    g->addWidget(ComboCriterio, 3, 0);
    EditTexto = new QLineEdit;
    EditTexto->setObjectName(QStringLiteral("EditTexto"));
    EditTexto->setMaxLength(45);
    LabelTexto = telas::captioned(g, 4, 0, QStringLiteral("Texto do critério"), EditTexto);
    auto idade = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(3);
        e->setMaximumWidth(60);
        // Ages accept at most three digits and may be left empty; whether an empty age is allowed
        // is decided by criteriosDeMembros::condicao.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), e));
        return e;
    };
    EditDe = idade("EditDe");
    EditAte = idade("EditAte");
    LabelDe = telas::captioned(g, 4, 1, QStringLiteral("Idade de"), EditDe);
    LabelAte = telas::captioned(g, 4, 2, QStringLiteral("até"), EditAte);
    top->addWidget(quem, 1);

    auto *direita = new QVBoxLayout;
    auto *dg = new QGridLayout;
    DateValidade = telas::seletorDeData("DateValidade", QStringLiteral("Válida até"));
    // By default the cards are valid to the last day of next year. The minimum date is today as it
    // was when the screen was built.
    DateValidade->setDate(QDate(QDate::currentDate().year() + 1, 12, 31));
    DateValidade->setMinimumDate(QDate::currentDate());
    telas::captioned(dg, 0, 0, QStringLiteral("Válida até"), DateValidade);
    direita->addLayout(dg);
    BitBtnListar = new QPushButton(QStringLiteral("Listar"));
    BitBtnListar->setObjectName(QStringLiteral("BitBtnListar"));
    BitBtnLimpar = new QPushButton(QStringLiteral("Limpar"));
    BitBtnLimpar->setObjectName(QStringLiteral("BitBtnLimpar"));
    BitBtnImprimir = new QPushButton(QStringLiteral("Imprimir"));
    BitBtnImprimir->setObjectName(QStringLiteral("BitBtnImprimir"));
    for (QPushButton *b : {BitBtnListar, BitBtnLimpar, BitBtnImprimir})
        direita->addWidget(b);
    direita->addStretch(1);
    top->addLayout(direita);

    m_lista = new db::Dataset(QStringLiteral("zqCarteiras"), &dmConn->zConnR, this);
    db::FieldDef desde;
    desde.name = QStringLiteral("dt_chegada");
    desde.type = db::FieldType::Date;
    // dt_chegada is declared as a date so that valueAt(...).toDate() in BitBtnImprimirClick yields
    // a QDate for the card.
    m_lista->setFieldDefs({{QStringLiteral("cod_mem")}, {QStringLiteral("nomec")}, desde, {QStringLiteral("situacao")},
                           {QStringLiteral("funcao")}, {QStringLiteral("foto")}});
    m_dsLista = new db::DataSource(QStringLiteral("dsCarteiras"), m_lista, this);
    const Qt::Alignment centro = Qt::AlignCenter;
    DBGrid1 = new ui::DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(m_dsLista);
    DBGrid1->setColumns({{QStringLiteral("nomec"), QStringLiteral("Nome"), 380},
                         {QStringLiteral("cod_mem"), QStringLiteral("Código"), 70, centro},
                         {QStringLiteral("dt_chegada"), QStringLiteral("Membro desde"), 110, centro},
                         {QStringLiteral("funcao"), QStringLiteral("Função"), 270},
                         {QStringLiteral("foto"), QStringLiteral("Foto"), 130, centro}});
    DBGrid1->setMinimumSize(930, 300);
    v->addWidget(DBGrid1, 1);
    LabelTotal = new QLabel;
    LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
    v->addWidget(LabelTotal);
    MainMenu1 = telas::menuFechar(this, v, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });

    connect(grupo, &QButtonGroup::buttonClicked, this, [this] { ui::guarded([this] { modoMudou(); }); });
    connect(ComboCriterio, &QComboBox::activated, this, [this] { ui::guarded([this] { modoMudou(); }); });
    connect(BitBtnListar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnListarClick(); }); });
    connect(BitBtnLimpar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnLimparClick(); }); });
    connect(BitBtnImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnImprimirClick(); }); });
    connect(DBGrid1, &ui::DBGrid::rowDoubleClicked, this, [this] { ui::guarded([this] { DBGrid1DblClick(); }); });
    Tfm_buscaMembros::aoEscolher(this, 10, [this] { membroEscolhido(); });
    // Run once here so the criterion widgets start hidden and disabled to match the default
    // all-active choice.
    modoMudou();
    telas::fixAndCentre(this);
}

Tfm_carteiras::~Tfm_carteiras()
{
    if (fm_carteiras == this)
        fm_carteiras = nullptr;
}

void Tfm_carteiras::formShow()
{
    // The default mode is all active members, so the list is already filled when the screen
    // appears.
    BitBtnListarClick(); // all active members, at once
}

void Tfm_carteiras::modoMudou()
{
    const bool criterio = RadioCriterio->isChecked();
    // The kind of input the chosen criterion needs decides which of the text or age edits appear,
    // and they appear only in criterion mode.
    const criteriosDeMembros::Entrada e = criteriosDeMembros::entrada(ComboCriterio->currentData().toString());
    ComboCriterio->setEnabled(criterio);
    for (QWidget *w : std::initializer_list<QWidget *>{LabelTexto, EditTexto})
        w->setVisible(criterio && e == criteriosDeMembros::Entrada::Texto);
    for (QWidget *w : std::initializer_list<QWidget *>{LabelDe, EditDe, LabelAte, EditAte})
        w->setVisible(criterio && e == criteriosDeMembros::Entrada::Idade);
    // In one-by-one mode the list follows the picks, so Listar is disabled and the picks are
    // relisted as soon as the mode is chosen.
    BitBtnListar->setEnabled(!RadioUmAUm->isChecked());
    if (RadioUmAUm->isChecked())
        listaCodigos();
}

void Tfm_carteiras::BitBtnListarClick()
{
    QStringList sql = colunasDaLista;
    QVariantMap params;
    if (RadioAtivos->isChecked()) {
        sql << QStringLiteral("where membros.situacao = 'Ativo'");
    } else if (RadioCriterio->isChecked()) {
        // condicao returns the where clause with named parameters, or in falta a message saying
        // what input is missing; in that case nothing is listed and the old list stays.
        const criteriosDeMembros::Condicao c = criteriosDeMembros::condicao(ComboCriterio->currentData().toString(), EditTexto->text(),
                                                                           EditDe->text(), EditAte->text());
        if (!c.falta.isEmpty()) {
            ui::showMessage(c.falta);
            return;
        }
        sql << QStringLiteral("where ") + c.sql;
        params = c.params;
    } else {
        // Reached when formShow lists while one-by-one mode is on.
        listaCodigos();
        return;
    }
    sql << QStringLiteral("order by membros.nomec, membros.cod_mem");
    telas::reabre(m_lista, sql, params);
    // The count is read after reopening, so it matches the listing shown in the grid.
    LabelTotal->setText(QStringLiteral("Carteiras a imprimir: %1").arg(m_lista->recordCount()));
}

// The members picked one by one, by their codes (numbers only).
void Tfm_carteiras::listaCodigos()
{
    QStringList codigos;
    for (int c : std::as_const(m_escolhidos))
        codigos << QString::number(c);
    QStringList sql = colunasDaLista;
    // With no picks, where false still opens the query with its columns, and the grid shows an
    // empty list rather than a stale one.
    sql << (codigos.isEmpty() ? QStringLiteral("where false")
                              : QStringLiteral("where membros.cod_mem in (%1)").arg(codigos.join(u',')))
        << QStringLiteral("order by membros.nomec, membros.cod_mem");
    telas::reabre(m_lista, sql);
    LabelTotal->setText(QStringLiteral("Carteiras a imprimir: %1").arg(m_lista->recordCount()));
}

void Tfm_carteiras::BitBtnLimparClick()
{
    // The picks and the listing are cleared, but the chosen mode is kept.
    m_escolhidos.clear();
    telas::esvazia(m_lista);
    LabelTotal->clear();
}

bool Tfm_carteiras::previewKey(QKeyEvent *event)
{
    // Only a plain F2 is taken. Any other key, or F2 with a modifier, returns false and is handled
    // as usual.
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier)
        return false;
    // Switching to one-by-one mode first means membroEscolhido accepts the choices made in the
    // search.
    if (!RadioUmAUm->isChecked()) {
        RadioUmAUm->setChecked(true);
        modoMudou();
    }
    // Returning true tells the caller the key was used.
    ui::openModal(fm_buscaMembros, this);
    return true;
}

void Tfm_carteiras::membroEscolhido()
{
    // A choice made while another mode is active is ignored.
    if (!RadioUmAUm->isChecked())
        return;
    // The chosen member is the current row of dmQ->zqMembros when the search reports a choice.
    const int codigo = dmQ->zqMembros->field(QStringLiteral("cod_mem")).value().toInt();
    // Codes of zero or less, and codes already picked, are not added, but the list is relisted
    // either way.
    if (codigo > 0 && !m_escolhidos.contains(codigo))
        m_escolhidos << codigo;
    listaCodigos();
    // After relisting, the grid's current row moves to the member just chosen.
    m_lista->locate(QStringLiteral("cod_mem"), codigo);
}

void Tfm_carteiras::DBGrid1DblClick()
{
    // Removing by double click works only in one-by-one mode and only on a real row.
    if (!RadioUmAUm->isChecked() || !m_lista->active() || m_lista->isEmpty())
        return;
    // removeAll removes the code wherever it appears in the picks.
    m_escolhidos.removeAll(m_lista->field(QStringLiteral("cod_mem")).value().toInt());
    listaCodigos();
}

void Tfm_carteiras::BitBtnImprimirClick()
{
    if (!m_lista->active() || m_lista->isEmpty()) {
        ui::showMessage(QStringLiteral("Não existem registros a serem impressos!"));
        return;
    }
    // This is checked again at print time because the date edit's minimum was fixed when the
    // screen was built, which may be an earlier day.
    if (DateValidade->date() < QDate::currentDate()) {
        ui::showMessage(QStringLiteral("A validade das carteiras não pode ser anterior a hoje."));
        return;
    }
    // The listed members, in the list's order; their photos in one statement.
    QList<carteiras::Carteira> cartoes;
    QList<int> membros;
    // Field positions are looked up once, outside the loop over the rows.
    const int cod = m_lista->fieldIndex(QStringLiteral("cod_mem"));
    const int nome = m_lista->fieldIndex(QStringLiteral("nomec"));
    const int desde = m_lista->fieldIndex(QStringLiteral("dt_chegada"));
    const int funcao = m_lista->fieldIndex(QStringLiteral("funcao"));
    // The cards follow the listing's order, by name then code, and that is the order they take on
    // the sheets.
    for (int r = 0; r < m_lista->recordCount(); ++r) {
        carteiras::Carteira c;
        c.codigo = m_lista->valueAt(r, cod).toInt();
        c.nome = m_lista->valueAt(r, nome).toString();
        c.membroDesde = m_lista->valueAt(r, desde).toDate();
        c.funcao = m_lista->valueAt(r, funcao).toString();
        cartoes << c;
        membros << c.codigo;
    }
    db::Connection &conn = dmConn->zConnR;
    // All photos come from one query. A member missing from the hash gets a null image, and
    // desenhaCarteira then draws the silhouette.
    const QHash<int, QImage> fotos = carteiras::fotosAutorizadas(conn, membros);
    for (carteiras::Carteira &c : cartoes)
        c.foto = fotos.value(c.codigo);
    const db::Result igreja = conn.query(QStringLiteral("SELECT nomeIgreja FROM config ORDER BY codConfig LIMIT 1"));
    // Without a config row the name stays empty, and the card then shows IGREJA.
    const QString nomeIgreja = igreja.rows.empty() ? QString() : igreja.rows[0][0].toString();

    report::Report *report = dt2->Report1;
    report->loadFromFile(QString());
    // The date printed on every card is read from the edit at this moment.
    carteiras::prepara(report, cartoes, nomeIgreja, DateValidade->date());
    // The PDF is named after today's date in year-month-day form, e.g. carteiras_2024-03-09.
    report->setPdfName(QStringLiteral("carteiras_%1").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    report->prepare();
    report->showPreview();
}

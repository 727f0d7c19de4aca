/*
 * Records the monthly transfer to headquarters ("repasse") for closed months, each with a receipt
 * file or image. The repasses namespace does the database work: closed months with their share, a
 * month's latest instalment or a year's transfers, transactional registering or updating against
 * the locked closing row, deleting unsettled transfers, and checking and printing receipts.
 * Tfm_registrarRepasse drives it: formShow fills the month list, mesEscolhido loads the chosen
 * month and decides whether the form is editable or a complement is due, and Gravar rereads the
 * server before calling registra. Money travels as integer cents. m_mostrando marks fills made by
 * code, so they do not set m_alterado.
 */
#include "finance/registrarRepasse.h"

#include "data/dmConexao.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "finance/sede.h"
#include "app/telas.h"
#include "ui/messages.h"
#include "ui/pictures.h"
#include "data/dm2.h"
#include "report/report.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <memory>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>

Tfm_registrarRepasse *fm_registrarRepasse = nullptr;

namespace repasses {

namespace {

// 4 MiB, 4,194,304 bytes; checked against the file size before reading and again against the
// bytes.
constexpr qint64 limiteDoComprovante = 4 * 1024 * 1024;

// For example, month 3 of 2024 gives the third name from sede::meses() followed by "/2024"; a
// month outside 1..12 gives an empty name, because QList::value returns a default.
QString nomeDoMes(int ano, int mes)
{
    return QStringLiteral("%1/%2").arg(sede::meses().value(mes - 1)).arg(ano);
}

// Column positions must match colunas, 0 through 10. baixa counts as settled only as the text "1"
// and enviado only as the integer 1; mes_ref is stored as a month name and turned back into a
// number.
Repasse daLinha(const db::Row &r)
{
    Repasse x;
    x.cod = r[0].toInt();
    x.data = r[1].toDate();
    x.user = r[2].toString();
    x.comprovante = r[3].toByteArray();
    x.mes = sede::numeroDoMes(r[4].toString());
    x.ano = r[5].toInt();
    x.baixado = r[6].toString() == QLatin1String("1");
    x.enviado = r[7].toInt() == 1;
    x.valorCentavos = r[8].toLongLong();
    x.parcela = r[9].toInt();
    x.totalCentavos = r[10].toLongLong();
    return x;
}

// The last column sums the sent instalments of the row's month up to and including its own
// instalment, in cents. For example, instalments of 100.00 and 25.50 give 10000 on instalment 1
// and 12550 on instalment 2. Rounding in SQL lets the client compare integers.
const char *const colunas = "cod_rep, data, user, comprovante, mes_ref, ano_ref, baixa, enviado, ROUND(valor * 100), parcela, "
                            "(SELECT ROUND(COALESCE(SUM(t.valor), 0) * 100) FROM repasse t WHERE t.ano_ref = repasse.ano_ref "
                            "AND t.mes_ref = repasse.mes_ref AND t.enviado = 1 AND t.parcela <= repasse.parcela)";

// Why a transfer settled, or gone, cannot be changed.
[[noreturn]] void recusaAlteracao(db::Connection &c, int cod, int ano, int mes, bool excluir)
{
    // Reached after a write touched no row: a row still present with baixa "1" is reported as
    // settled; any other outcome is reported as deleted at another workstation. Both paths throw.
    const db::Result r = c.query(QStringLiteral("SELECT baixa FROM repasse WHERE cod_rep = :c"), {{QStringLiteral("c"), cod}});
    if (!r.rows.empty() && r.rows[0][0].toString() == QLatin1String("1"))
        throw db::DbError(QStringLiteral("O repasse de %1 já foi baixado pela sede e não pode ser %2.")
                              .arg(nomeDoMes(ano, mes), excluir ? QStringLiteral("excluído") : QStringLiteral("alterado")));
    throw db::DbError(QStringLiteral("O repasse de %1 foi excluído em outra estação. Escolha o mês de novo.").arg(nomeDoMes(ano, mes)));
}

} // namespace

QList<MesFechado> mesesFechados(db::Connection &connection)
{
    QList<MesFechado> out;
    // Newest first, so formShow's index 0 is the latest closed month. The third column becomes the
    // share that mesEscolhido reads as parte.
    for (const db::Row &r : connection.query(QStringLiteral("SELECT ano, mes, MEAN FROM balancetesmensais ORDER BY ano DESC, mes DESC")).rows)
        out.append({r[0].toInt(), r[1].toInt(), r[2].toDouble()});
    return out;
}

std::optional<Repasse> busca(db::Connection &connection, int ano, int mes)
{
    // Only the month's highest parcela is returned, so after a complement busca gives the
    // complement row, whose running total covers every sent instalment. mes_ref is matched by the
    // month's name.
    const db::Result r = connection.query(
        QStringLiteral("SELECT %1 FROM repasse WHERE ano_ref = :a AND mes_ref = :m ORDER BY parcela DESC LIMIT 1")
            .arg(QLatin1String(colunas)),
        {{QStringLiteral("a"), ano}, {QStringLiteral("m"), sede::meses().value(mes - 1)}});
    if (r.rows.empty())
        return std::nullopt;
    return daLinha(r.rows.front());
}

QList<Repasse> doAno(db::Connection &connection, int ano)
{
    QList<Repasse> out;
    // Sorted in the client by month number and then instalment, because mes_ref holds names and
    // would sort alphabetically in SQL.
    for (const db::Row &r : connection.query(QStringLiteral("SELECT %1 FROM repasse WHERE ano_ref = :a").arg(QLatin1String(colunas)),
                                             {{QStringLiteral("a"), ano}})
                                .rows)
        out << daLinha(r);
    std::sort(out.begin(), out.end(),
              [](const Repasse &a, const Repasse &b) { return a.mes < b.mes || (a.mes == b.mes && a.parcela < b.parcela); });
    return out;
}

void registra(db::Connection &connection, const Repasse &r)
{
    // Checked before any transaction: month 1..12, positive year, a valid date no later than
    // today, positive cents and a non-empty receipt. Each failure throws a DbError whose text is
    // shown to the user.
    if (r.mes < 1 || r.mes > 12 || r.ano <= 0)
        throw db::DbError(QStringLiteral("Escolha o mês de referência do repasse."));
    if (!r.data.isValid() || r.data > QDate::currentDate())
        throw db::DbError(QStringLiteral("A data do repasse deve ser de hoje ou de antes."));
    if (r.valorCentavos <= 0)
        throw db::DbError(QStringLiteral("Informe o valor repassado."));
    if (r.comprovante.isEmpty())
        throw db::DbError(QStringLiteral("Anexe o comprovante do repasse (arquivo ou área de transferência)."));
    const QString mes = sede::meses().value(r.mes - 1);
    // Every throw below skips t.commit(); the commit is reached only when every step succeeded.
    db::Transaction t(connection);
    // A month reopened meanwhile waits for this transaction, or is seen open.
    const db::Result fechado = connection.query(
        QStringLiteral("SELECT COUNT(*) FROM balancetesmensais WHERE ano = :a AND mes = :m LOCK IN SHARE MODE"),
        {{QStringLiteral("a"), r.ano}, {QStringLiteral("m"), r.mes}});
    // No closing row for that year and month: refused, because only closed months take transfers.
    if (fechado.rows[0][0].toInt() == 0)
        throw db::DbError(QStringLiteral("O mês %1 não está fechado: só se registra o repasse de um mês fechado.")
                              .arg(nomeDoMes(r.ano, r.mes)));
    // INSERT IGNORE creates the year row if it is missing and leaves an existing one alone, so the
    // SELECT that follows finds it.
    connection.execute(QStringLiteral("INSERT IGNORE INTO anoref (ano) VALUES (:a)"), {{QStringLiteral("a"), r.ano}});
    const int anoRef = connection.query(QStringLiteral("SELECT cod_anoRef FROM anoref WHERE ano = :a"), {{QStringLiteral("a"), r.ano}})
                           .rows[0][0]
                           .toInt();
    // Shared by the insert, the update and the duplicate lookup. valor is passed in cents and
    // divided by 100 in SQL, so 12550 is stored as 125.50.
    const db::Params p = {{QStringLiteral("data"), r.data},
                          {QStringLiteral("comprovante"), r.comprovante},
                          {QStringLiteral("mes"), mes},
                          {QStringLiteral("ano"), r.ano},
                          {QStringLiteral("anoRef"), anoRef},
                          {QStringLiteral("valor"), r.valorCentavos},
                          {QStringLiteral("cod"), r.cod},
                          {QStringLiteral("parcela"), r.parcela}};
    // SQL text for the writer's name: the session login when login_da_sessao() gives one, else the
    // server user's name before '@', cut to 15 characters.
    const QString quem = QStringLiteral("LEFT(COALESCE(login_da_sessao(), SUBSTRING_INDEX(USER(), '@', 1)), 15)");
    // cod 0 means a new row, either the month's first transfer or a complement; any other cod
    // updates that row.
    if (r.cod == 0) {
        // A complement only for what the month's share still lacks, after
        // every earlier instalment was settled.
        if (r.parcela > 1) {
            // One row: the closing row's MEAN in cents minus every sent instalment, how many of
            // the month's rows are not settled (<=> also counts a NULL baixa), and the highest
            // instalment. The closing row is share-locked for the rest of the transaction.
            const db::Row falta = connection
                                      .query(QStringLiteral("SELECT ROUND(b.MEAN * 100) - COALESCE((SELECT ROUND(SUM(valor) * 100) "
                                                            "FROM repasse WHERE ano_ref = :ano AND mes_ref = :mes AND enviado = 1), 0), "
                                                            "(SELECT COUNT(*) FROM repasse WHERE ano_ref = :ano AND mes_ref = :mes "
                                                            "AND NOT baixa <=> '1'), (SELECT MAX(parcela) FROM repasse WHERE "
                                                            "ano_ref = :ano AND mes_ref = :mes) FROM balancetesmensais b "
                                                            "WHERE b.ano = :ano AND b.mes = :m LOCK IN SHARE MODE"),
                                             {{QStringLiteral("ano"), r.ano}, {QStringLiteral("mes"), mes}, {QStringLiteral("m"), r.mes}})
                                      .rows.at(0);
            // A complement needs every earlier row settled and the highest instalment to be the
            // one just before it; for example, instalment 3 needs highest 2, with 1 and 2 both
            // settled.
            if (falta[1].toInt() > 0 || falta[2].toInt() != r.parcela - 1)
                throw db::DbError(QStringLiteral("Outra estação registrou o repasse de %1 enquanto este era preenchido. "
                                                 "Escolha o mês de novo para vê-lo.")
                                      .arg(nomeDoMes(r.ano, r.mes)));
            // For example, MEAN 1000.00 with 1000.00 already sent leaves 0, so nothing is left to
            // complement.
            if (falta[0].toLongLong() <= 0)
                throw db::DbError(QStringLiteral("O repasse de %1 já cobre a parte do mês: não há complemento a registrar.")
                                      .arg(nomeDoMes(r.ano, r.mes)));
        }
        try {
            // Not settled (the mark is headquarters' alone to write).
            connection.execute(QStringLiteral("INSERT INTO repasse (data, user, comprovante, mes_ref, ano_ref, enviado, "
                                              "cod_anoRef, valor, parcela) VALUES (:data, %1, :comprovante, :mes, :ano, 1, "
                                              ":anoRef, :valor / 100, :parcela)")
                                   .arg(quem),
                               p);
        } catch (const db::DbError &e) {
            // Any other error code goes up unchanged; only this one leads to the lookup of who
            // wrote the month's existing instalment.
            if (e.code() != 1062)
                throw;
            // The month's transfer is there already: another workstation's, or
            // this person's own earlier save (whose answer may have been lost).
            const db::Result quem = connection.query(
                QStringLiteral("SELECT login_da_sessao() IS NOT NULL AND BINARY user = BINARY login_da_sessao() FROM repasse "
                               "WHERE ano_ref = :ano AND mes_ref = :mes AND parcela = :parcela"),
                p);
            // The result is 1 only when a session login exists and matches the stored user byte
            // for byte; a NULL login or another user's row gives the other-workstation message.
            if (!quem.rows.empty() && quem.rows[0][0].toInt() == 1)
                throw db::DbError(QStringLiteral("O repasse de %1 já está registrado por você (uma gravação anterior chegou ao "
                                                 "servidor). Escolha o mês de novo para vê-lo.")
                                      .arg(nomeDoMes(r.ano, r.mes)));
            throw db::DbError(QStringLiteral("Outra estação registrou o repasse de %1 enquanto este era preenchido. "
                                             "Escolha o mês de novo para vê-lo.")
                                  .arg(nomeDoMes(r.ano, r.mes)));
        }
    } else if (connection.execute(QStringLiteral("UPDATE repasse SET data = :data, user = %1, comprovante = :comprovante, "
                                                 "enviado = 1, cod_anoRef = :anoRef, valor = :valor / 100 "
                                                 "WHERE cod_rep = :cod AND ano_ref = :ano AND mes_ref = :mes "
                                                 "AND NOT baixa <=> '1'")
                                      .arg(quem),
                                  p)
               != 1) {
        // The update matches only an unsettled row with the same cod, year and month. Any count
        // other than 1 goes to recusaAlteracao, which throws, so the commit is skipped.
        recusaAlteracao(connection, r.cod, r.ano, r.mes, false);
    }
    t.commit();
}

void exclui(db::Connection &connection, int cod)
{
    // Year and month are read only to word a refusal; a missing row returns quietly. No
    // transaction wraps the two statements.
    const db::Result r = connection.query(QStringLiteral("SELECT ano_ref, mes_ref FROM repasse WHERE cod_rep = :c"),
                                          {{QStringLiteral("c"), cod}});
    if (r.rows.empty())
        return; // gone already
    const int ano = r.rows[0][0].toInt();
    const int mes = sede::numeroDoMes(r.rows[0][1].toString());
    // Guarded by the same not-settled condition as the update; a settled row, or one deleted
    // between the two statements, reaches recusaAlteracao.
    if (connection.execute(QStringLiteral("DELETE FROM repasse WHERE cod_rep = :c AND NOT baixa <=> '1'"),
                           {{QStringLiteral("c"), cod}})
        != 1)
        recusaAlteracao(connection, cod, ano, mes, true);
}

QString comprovanteRecusado(const QByteArray &bytes)
{
    // Order: size first; a PDF must then give at least one page; anything else must pass
    // pictureTooBig against documentPixels and then decode. An empty string means accepted.
    if (bytes.size() > limiteDoComprovante)
        return QStringLiteral("O comprovante não pode ter mais de 4 MB.");
    if (ui::isPdf(bytes))
        return ui::Document(bytes).pages() > 0 ? QString()
                                            : QStringLiteral("O arquivo escolhido não pôde ser lido como PDF (danificado ou "
                                                             "protegido por senha).");
    const QString grande = ui::pictureTooBig(bytes, ui::documentPixels);
    if (!grande.isEmpty())
        return grande;
    if (ui::decodePicture(bytes, 64).isNull())
        return QStringLiteral("O arquivo escolhido não é uma imagem nem um PDF!");
    return {};
}

void preparaImpressao(report::Report *report, const QByteArray &comprovante, const QString &nomePdf)
{
    report->loadFromFile(QString());
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Opened once for every page and every painting (preview, printer, PDF).
    const auto documento = std::make_shared<const ui::Document>(comprovante);
    // At least one page is printed even when the document reports none; the lambda holds its own
    // copy of the shared pointer, so the document outlives this call.
    report->setDrawnPages(a4, std::max(1, documento->pages()), [documento](QPainter &p, int pagina, double mm) {
        // Inside 10 mm margins, rendered at no more than 200 dpi whatever the
        // device's resolution (a PDF writer's would take hundreds of megabytes).
        const QRectF area(10 * mm, 10 * mm, 190 * mm, 277 * mm);
        // mm is device units per millimetre, so mm * 25.4 is the device's dpi, capped at 200. On a
        // 600 dpi printer the box is 1496 by 2181 pixels.
        const double dpi = std::min(200.0, mm * 25.4);
        const QSize caixa(int(190 / 25.4 * dpi), int(277 / 25.4 * dpi));
        const QImage imagem = documento->page(pagina, caixa);
        if (imagem.isNull())
            return;
        // Back to device units: for example, 1496 pixels at 200 dpi on a 600 dpi device become
        // 4488 units, which is 190 mm.
        QSizeF tamanho = QSizeF(imagem.size()) * (mm * 25.4 / dpi);
        // A PDF page is always scaled to fill the area, keeping its aspect; a picture is only
        // shrunk when larger, so a small screenshot keeps its size.
        if (documento->isPdf() || tamanho.width() > area.width() || tamanho.height() > area.height())
            tamanho = tamanho.scaled(area.size(), Qt::KeepAspectRatio); // a page fills the sheet; a picture at most
        p.drawImage(QRectF(area.topLeft(), tamanho), imagem);
    });
    report->setPdfName(nomePdf);
    report->prepare();
}

} // namespace repasses

Tfm_registrarRepasse::Tfm_registrarRepasse(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_registrarRepasse"));
    setWindowTitle(QStringLiteral("Registrar Repasse"));
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    v->addLayout(h);
    auto *dados = new QGroupBox(QStringLiteral(" Repasse à sede "));
    auto *g = new QGridLayout(dados);
    ComboMes = new QComboBox;
    ComboMes->setObjectName(QStringLiteral("ComboMes"));
    ComboMes->setMinimumWidth(140);
    telas::captioned(g, 0, 0, QStringLiteral("Mês de referência (fechado)"), ComboMes);
    LabelParte = new QLabel;
    LabelParte->setObjectName(QStringLiteral("LabelParte"));
    telas::captioned(g, 0, 1, QStringLiteral("Parte da sede (5%)"), LabelParte);
    DateRepasse = telas::seletorDeData("DateRepasse", QStringLiteral("Data do repasse"));
    // The picker stops at today, matching the date check in registra.
    DateRepasse->setMaximumDate(QDate::currentDate());
    DateRepasse->setDate(QDate::currentDate());
    telas::captioned(g, 2, 0, QStringLiteral("Data do repasse"), DateRepasse);
    SpinValor = new QDoubleSpinBox;
    SpinValor->setObjectName(QStringLiteral("SpinValor"));
    SpinValor->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    SpinValor->setDecimals(2);
    // The value is turned into cents by qRound64 in BitBtnGravarClick.
    SpinValor->setRange(0, 9999999999.99);
    SpinValor->setPrefix(QStringLiteral("R$ "));
    SpinValor->setMinimumWidth(150);
    telas::captioned(g, 2, 1, QStringLiteral("Valor repassado"), SpinValor);
    LabelSituacao = new QLabel;
    LabelSituacao->setObjectName(QStringLiteral("LabelSituacao"));
    LabelSituacao->setWordWrap(true);
    LabelSituacao->setMinimumWidth(330);
    g->addWidget(LabelSituacao, 4, 0, 1, 2);
    g->setRowStretch(5, 1);
    h->addWidget(dados, 1);

    auto *recibo = new QGroupBox(QStringLiteral(" Comprovante "));
    auto *r = new QVBoxLayout(recibo);
    ImageComprovante = new QLabel(QStringLiteral("(sem comprovante)"));
    ImageComprovante->setObjectName(QStringLiteral("ImageComprovante"));
    ImageComprovante->setAlignment(Qt::AlignCenter);
    ImageComprovante->setFixedSize(240, 260);
    ImageComprovante->setStyleSheet(QStringLiteral("background: white; border: 1px solid #888;"));
    r->addWidget(ImageComprovante);
    auto *rb = new QHBoxLayout;
    BitBtnArquivo = new QPushButton(QStringLiteral("Arquivo..."));
    BitBtnArquivo->setObjectName(QStringLiteral("BitBtnArquivo"));
    BitBtnColar = new QPushButton(QStringLiteral("Colar"));
    BitBtnColar->setObjectName(QStringLiteral("BitBtnColar"));
    BitBtnImprimir = new QPushButton(QStringLiteral("Imprimir"));
    BitBtnImprimir->setObjectName(QStringLiteral("BitBtnImprimir"));
    BitBtnImprimir->setToolTip(QStringLiteral("Imprime o comprovante (todas as páginas de um PDF)"));
    rb->addWidget(BitBtnArquivo);
    rb->addWidget(BitBtnColar);
    rb->addWidget(BitBtnImprimir);
    r->addLayout(rb);
    h->addWidget(recibo);

    GradeAno = new QTableWidget(0, 5);
    GradeAno->setObjectName(QStringLiteral("GradeAno"));
    GradeAno->setHorizontalHeaderLabels({QStringLiteral("Mês"), QStringLiteral("Data"), QStringLiteral("Valor"),
                                         QStringLiteral("Enviado"), QStringLiteral("Baixado pela sede")});
    GradeAno->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GradeAno->setSelectionBehavior(QAbstractItemView::SelectRows);
    GradeAno->verticalHeader()->hide();
    GradeAno->horizontalHeader()->setStretchLastSection(true);
    for (int c : {0, 1, 2, 3})
        GradeAno->setColumnWidth(c, c == 2 ? 130 : 100);
    GradeAno->setMinimumHeight(200);
    v->addWidget(GradeAno, 1);

    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    BitBtnExcluir = new QPushButton(QStringLiteral("Excluir"));
    BitBtnExcluir->setObjectName(QStringLiteral("BitBtnExcluir"));
    BitBtnGravar = new QPushButton(QStringLiteral("Gravar"));
    BitBtnGravar->setObjectName(QStringLiteral("BitBtnGravar"));
    botoes->addWidget(BitBtnExcluir);
    botoes->addWidget(BitBtnGravar);
    v->addLayout(botoes);
    MainMenu1 = telas::menuFechar(this, v, Fechar1);
    telas::onClick(Fechar1, [this] { close(); });

    // activated fires only on the user's choice, so the programmatic fill in formShow does not
    // trigger it; formShow calls mesEscolhido itself.
    connect(ComboMes, &QComboBox::activated, this, [this] { ui::guarded([this] { mesEscolhido(); }); });
    // Only user edits count, not fills made while m_mostrando is true; once set, m_alterado stays
    // true until mesEscolhido clears it.
    connect(DateRepasse, &QDateEdit::dateChanged, this, [this] { m_alterado = m_alterado || !m_mostrando; });
    connect(SpinValor, &QDoubleSpinBox::valueChanged, this, [this] { m_alterado = m_alterado || !m_mostrando; });
    connect(BitBtnArquivo, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnArquivoClick(); }); });
    connect(BitBtnColar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnColarClick(); }); });
    connect(BitBtnImprimir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnImprimirClick(); }); });
    connect(BitBtnGravar, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnGravarClick(); }); });
    connect(BitBtnExcluir, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtnExcluirClick(); }); });
    telas::fixAndCentre(this);
}

Tfm_registrarRepasse::~Tfm_registrarRepasse()
{
    // Compared first, so destroying an older screen never clears a newer one.
    if (fm_registrarRepasse == this)
        fm_registrarRepasse = nullptr;
}

void Tfm_registrarRepasse::formShow()
{
    // Refilled from the server on every show. With no closed month, every action button is
    // disabled and no month is loaded.
    ComboMes->clear();
    for (const repasses::MesFechado &m : repasses::mesesFechados(dmConn->zConnR))
        ComboMes->addItem(QStringLiteral("%1/%2").arg(sede::meses().value(m.mes - 1)).arg(m.ano), m.ano * 100 + m.mes);
    if (ComboMes->count() == 0) {
        LabelSituacao->setText(QStringLiteral("Nenhum mês fechado: feche um mês em \"Lançamentos por Mês\" antes."));
        for (QWidget *w : std::initializer_list<QWidget *>{BitBtnGravar, BitBtnExcluir, BitBtnArquivo, BitBtnColar, BitBtnImprimir})
            w->setEnabled(false);
        return;
    }
    ComboMes->setCurrentIndex(0);
    mesEscolhido();
}

void Tfm_registrarRepasse::setComprovante(const QByteArray &bytes)
{
    // Stores the bytes and, unless the form is being filled by code, marks the form changed.
    m_comprovante = bytes;
    if (!m_mostrando)
        m_alterado = true;
    // A PDF is shown by its first page; printing gives every page.
    const ui::Document documento(bytes);
    const QImage image = documento.page(0, ImageComprovante->size() - QSize(4, 4));
    // Printing is enabled only when the first page renders; empty bytes show "(sem comprovante)"
    // and bytes that do not render show "(comprovante ilegível)".
    BitBtnImprimir->setEnabled(!image.isNull());
    if (image.isNull()) {
        ImageComprovante->setPixmap({});
        ImageComprovante->setText(bytes.isEmpty() ? QStringLiteral("(sem comprovante)")
                                                  : QStringLiteral("(comprovante ilegível)"));
    } else {
        ImageComprovante->setPixmap(QPixmap::fromImage(image));
    }
    ImageComprovante->setToolTip(documento.pages() > 1
                                     ? QStringLiteral("PDF de %1 páginas: a primeira é mostrada").arg(documento.pages())
                                     : QString());
}

void Tfm_registrarRepasse::mesEscolhido()
{
    // For example, 202403 gives ano 2024 and mes 3; an empty combo yields invalid data, so both
    // are 0.
    const int chave = ComboMes->currentData().toInt();
    const int ano = chave / 100, mes = chave % 100;
    double parte = 0;
    // The share is reread from the server; it stays 0 if the month is no longer among the closed
    // ones.
    for (const repasses::MesFechado &m : repasses::mesesFechados(dmConn->zConnR))
        if (m.ano == ano && m.mes == mes)
            parte = m.parte;
    LabelParte->setText(db::formatMoney(parte));
    m_atual = repasses::busca(dmConn->zConnR, ano, mes);
    // Until the method returns, widget changes are fills: m_mostrando is true and goes back to its
    // old value on exit, and m_alterado is cleared at the end.
    const QScopedValueRollback<bool> mostrando(m_mostrando, true);
    // Share in cents minus the running total of the latest instalment; for example, a share of
    // 1250.00 with 1000.00 sent gives 25000. A complement is due only when that instalment is
    // settled and the remainder is positive.
    const qint64 falta = qRound64(parte * 100.0) - (m_atual ? m_atual->totalCentavos : 0);
    m_complemento = m_atual && m_atual->baixado && falta > 0;
    if (m_complemento) {
        // The month was closed again with a larger share after headquarters settled its transfer.
        DateRepasse->setDate(QDate::currentDate());
        SpinValor->setValue(double(falta) / 100.0);
        setComprovante(QByteArray());
        LabelSituacao->setText(QStringLiteral("Repasse de %1 baixado pela sede, mas o mês foi fechado de novo e a parte é "
                                              "maior: registre o complemento de %2.")
                                   .arg(db::formatMoney(double(m_atual->totalCentavos) / 100.0),
                                        db::formatMoney(double(falta) / 100.0)));
    } else if (m_atual && m_atual->enviado) {
        // A sent transfer is shown as stored, with today's date standing in when the stored date
        // is invalid.
        DateRepasse->setDate(m_atual->data.isValid() ? m_atual->data : QDate::currentDate());
        SpinValor->setValue(double(m_atual->valorCentavos) / 100.0);
        setComprovante(m_atual->comprovante);
        LabelSituacao->setText(m_atual->baixado
                                   ? QStringLiteral("Repasse registrado por %1 e baixado pela sede: não pode mais ser "
                                                    "alterado nem excluído.")
                                         .arg(m_atual->user)
                                   : QStringLiteral("Repasse registrado por %1, ainda não baixado pela sede.").arg(m_atual->user));
    } else {
        // Nothing sent yet: the share, rounded to cents, is proposed, and a receipt held by an
        // unsent row is kept.
        DateRepasse->setDate(QDate::currentDate());
        SpinValor->setValue(std::round(parte * 100.0) / 100.0);
        setComprovante(m_atual ? m_atual->comprovante : QByteArray());
        LabelSituacao->setText(QStringLiteral("Nenhum repasse enviado para este mês."));
    }
    // Editable unless settled, except when a complement is due. Delete also needs an existing row
    // and no pending complement, since the settled row cannot be deleted.
    const bool livre = !(m_atual && m_atual->baixado) || m_complemento;
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtnGravar, BitBtnArquivo, BitBtnColar, DateRepasse, SpinValor})
        w->setEnabled(livre);
    BitBtnExcluir->setEnabled(livre && !m_complemento && m_atual.has_value());
    mostraAno(ano);
    m_alterado = false;
}

void Tfm_registrarRepasse::mostraAno(int ano)
{
    // Rows come from doAno in month and instalment order; instalments above 1 are marked "
    // (complemento)", and values appear only for sent rows.
    const QList<repasses::Repasse> lista = repasses::doAno(dmConn->zConnR, ano);
    GradeAno->setRowCount(int(lista.size()));
    for (int i = 0; i < lista.size(); ++i) {
        const repasses::Repasse &x = lista[i];
        const QString parcela = x.parcela > 1 ? QStringLiteral(" (complemento)") : QString();
        const QStringList textos = {QStringLiteral("%1/%2%3").arg(sede::meses().value(x.mes - 1)).arg(x.ano).arg(parcela),
                                    x.data.isValid() ? x.data.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                                    x.enviado ? db::formatMoney(double(x.valorCentavos) / 100.0) : QString(),
                                    x.enviado ? QStringLiteral("sim") : QStringLiteral("não"),
                                    x.baixado ? QStringLiteral("sim") : QStringLiteral("não")};
        for (int c = 0; c < textos.size(); ++c) {
            auto *item = new QTableWidgetItem(textos[c]);
            item->setTextAlignment(c == 2 ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignCenter));
            GradeAno->setItem(i, c, item);
        }
    }
}

void Tfm_registrarRepasse::BitBtnArquivoClick()
{
    const QString file = ui::chooseFile(this, QStringLiteral("Comprovante do repasse"),
                                        QStringLiteral("Imagens ou PDF (*.png *.jpg *.jpeg *.pdf)"));
    // An empty name leaves the current receipt as it is.
    if (!file.isEmpty())
        leComprovante(file);
}

void Tfm_registrarRepasse::leComprovante(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showMessage(QStringLiteral("Não foi possível ler o arquivo: ") + f.errorString());
        return;
    }
    // Checked against the file's size before readAll, so an oversized file is never loaded;
    // comprovanteRecusado checks the bytes again.
    if (f.size() > repasses::limiteDoComprovante) { // refused before it is read
        ui::showMessage(QStringLiteral("O comprovante não pode ter mais de 4 MB."));
        return;
    }
    const QByteArray bytes = f.readAll();
    const QString recusa = repasses::comprovanteRecusado(bytes);
    if (!recusa.isEmpty()) {
        ui::showMessage(recusa);
        return;
    }
    setComprovante(bytes);
}

void Tfm_registrarRepasse::BitBtnColarClick()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) {
        ui::showMessage(QStringLiteral("A área de transferência não tem uma imagem."));
        return;
    }
    // The clipboard image is reduced to documentPixels and stored as PNG bytes, so a pasted
    // receipt is kept in the same byte form as a chosen file.
    const QImage image = ui::withinPixels(qvariant_cast<QImage>(data->imageData()), ui::documentPixels);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    setComprovante(png);
}

void Tfm_registrarRepasse::BitBtnImprimirClick()
{
    // The PDF name comes from the month key, so 202403 gives "comprovante_repasse_2024-03".
    if (m_comprovante.isEmpty())
        return;
    const int chave = ComboMes->currentData().toInt();
    report::Report *report = dt2->Report1;
    repasses::preparaImpressao(report, m_comprovante,
                               QStringLiteral("comprovante_repasse_%1-%2").arg(chave / 100).arg(chave % 100, 2, 10, QLatin1Char('0')));
    report->showPreview();
}

void Tfm_registrarRepasse::BitBtnGravarClick()
{
    const int chave = ComboMes->currentData().toInt();
    repasses::Repasse r;
    r.ano = chave / 100;
    r.mes = chave % 100;
    r.data = DateRepasse->date();
    // Rounded to whole cents, so 125.5 becomes 12550 even if the product of the doubles is
    // slightly off.
    r.valorCentavos = qRound64(SpinValor->value() * 100.0);
    r.comprovante = m_comprovante;
    const QString nome = ComboMes->currentText();
    // What is on the server now decides: a transfer registered elsewhere since is asked about too.
    const std::optional<repasses::Repasse> agora = repasses::busca(dmConn->zConnR, r.ano, r.mes);
    if (agora && agora->baixado && m_complemento) {
        r.parcela = agora->parcela + 1; // a new instalment; the settled ones stay as they are
    } else if (agora) {
        if (agora->baixado) {
            ui::showMessage(QStringLiteral("O repasse de %1 já foi baixado pela sede e não pode ser alterado.").arg(nome));
            return;
        }
        if (agora->enviado
            && !ui::confirm(QStringLiteral("Já existe um repasse registrado para %1 (%2, em %3). Substituir pelos dados e o "
                                           "comprovante desta tela?")
                                .arg(nome, db::formatMoney(double(agora->valorCentavos) / 100.0),
                                     agora->data.toString(QStringLiteral("dd/MM/yyyy"))),
                            true))
            return;
        r.cod = agora->cod;
        r.parcela = agora->parcela;
    }
    try {
        // Every refusal in registra arrives as a DbError; its message is shown and the form is not
        // reloaded, so the user's input stays.
        repasses::registra(dmConn->zConnR, r);
    } catch (const db::DbError &e) {
        ui::showMessage(e.message());
        return;
    }
    // The complement message is used only for a new row above instalment 1; then the month is
    // reloaded from the server, which also clears m_alterado.
    ui::showMessage(r.parcela > 1 && r.cod == 0 ? QStringLiteral("Complemento do repasse de %1 registrado.").arg(nome)
                                                : QStringLiteral("Repasse de %1 registrado.").arg(nome));
    mesEscolhido();
}

void Tfm_registrarRepasse::BitBtnExcluirClick()
{
    // No row is loaded, so there is nothing to delete.
    if (!m_atual)
        return;
    const QString nome = ComboMes->currentText();
    if (!ui::confirm(QStringLiteral("Excluir o repasse de %1?").arg(nome), true))
        return;
    try {
        // exclui returns quietly when the row is already gone; an error is shown, and either way
        // the month is reloaded so the form shows the server's state.
        repasses::exclui(dmConn->zConnR, m_atual->cod);
    } catch (const db::DbError &e) {
        ui::showMessage(e.message());
    }
    mesEscolhido();
}

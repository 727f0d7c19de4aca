/*
 * Drives the statement-import screen. The constructor builds the account, file, CSV-layout, table
 * and per-line editor widgets and wires their slots through ui::guarded. lerArquivo reads the file
 * into m_dados, picks a CSV column map and hands both to extrato::prepara, whose Importacao
 * replaces m_imp. LinhasDoExtrato keeps a const reference to m_imp, so preenche only resets the
 * model and refreshes the summary and buttons. Edits to a line change m_imp.propostas in place and
 * repaint that row, and btConfirmarClick checks, writes through extrato::confirma, saves the CSV
 * map and re-prepares from m_dados.
 */
#include "bank/importarExtrato.h"

#include "app/telas.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "members/buscaMembros.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Global pointer to the open screen; the destructor resets it to null only while it still points
// at the instance being destroyed.
Tfm_importarExtrato *fm_importarExtrato = nullptr;

namespace {

using extrato::Estado;
using extrato::Tipo;

// Column order of the table. nColunas sizes both the width array in the constructor and the header
// titles, so a new column needs an entry in each.
enum Coluna { cData, cDescricao, cValor, cSituacao, cLancar, cQuem, cMotivo, nColunas };

// Label for the Situação column; the empty string after the switch is reached only by a value
// outside the enum.
QString situacao(Estado e)
{
    switch (e) {
    case Estado::Nova: return QStringLiteral("nova");
    case Estado::JaImportada: return QStringLiteral("já importada");
    case Estado::NosLivros: return QStringLiteral("já nos livros");
    case Estado::MesFechado: return QStringLiteral("mês fechado");
    case Estado::Invalida: return QStringLiteral("com erro");
    }
    return {};
}

// Text for the Lançar como column. A line already in the books shows "ligar", because confirming
// counts it among the lines linked to entries already made. Any other state that is not new shows
// a dash, and only new lines show their kind.
QString tipoTexto(const extrato::Proposta &p)
{
    if (p.estado == Estado::NosLivros)
        return QStringLiteral("ligar");
    if (p.estado != Estado::Nova)
        return QStringLiteral("—");
    switch (p.tipo) {
    case Tipo::Dizimo: return QStringLiteral("Dízimo");
    case Tipo::Oferta: return QStringLiteral("Oferta");
    case Tipo::Despesa: return QStringLiteral("Despesa");
    case Tipo::Ignorar: return QStringLiteral("Não lançar");
    }
    return {};
}

// Each field's column as the combos offer them: "(nenhuma)" first.
QComboBox *comboDeColuna(const char *nome, const QString &acessivel)
{
    // Created empty: mostraMapa fills the items each time a CSV header is read.
    auto *c = new QComboBox;
    c->setObjectName(QString::fromLatin1(nome));
    c->setAccessibleName(acessivel);
    // A fixed minimum of 14 characters keeps the grid from reflowing when header names of
    // different lengths are loaded.
    c->setMinimumContentsLength(14);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

} // namespace

// Builds the whole screen once. The account and category lists are read here from the read
// connection, so accounts or categories added later show only in a new instance of the screen.
Tfm_importarExtrato::Tfm_importarExtrato(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_importarExtrato"));
    setWindowTitle(QStringLiteral("Importar Extrato"));
    auto *outer = new QVBoxLayout(this);

    auto *topo = new QGridLayout;
    outer->addLayout(topo);
    cbConta = new QComboBox;
    cbConta->setObjectName(QStringLiteral("cbConta"));
    // Only active accounts are offered. Each carries its code as item data, which lerArquivo
    // passes to prepara.
    for (const tesouraria::Item &c : tesouraria::contas(dmConn->zConnR))
        if (c.ativo)
            cbConta->addItem(c.nome, c.cod);
    // A bank's statement is seldom the cash box's: the first bank account first.
    if (cbConta->count() > 1 && cbConta->itemData(0).toInt() == 1)
        cbConta->setCurrentIndex(1);
    telas::captioned(topo, 0, 0, QStringLiteral("Conta"), cbConta);
    edArquivo = new QLineEdit;
    edArquivo->setObjectName(QStringLiteral("edArquivo"));
    edArquivo->setMinimumWidth(300);
    telas::captioned(topo, 0, 1, QStringLiteral("Arquivo do extrato (OFX ou CSV)"), edArquivo, 2);
    btEscolher = new QPushButton(QStringLiteral("Escolher..."));
    btEscolher->setObjectName(QStringLiteral("btEscolher"));
    topo->addWidget(btEscolher, 1, 3);
    btLer = new QPushButton(QStringLiteral("Ler o Arquivo"));
    btLer->setObjectName(QStringLiteral("btLer"));
    topo->addWidget(btLer, 1, 4);

    // Hidden until a file is read: lerArquivo shows it for a CSV and hides it for an OFX.
    gbColunas = new QGroupBox(QStringLiteral("Colunas do CSV (guardadas para a próxima importação desta conta)"));
    gbColunas->setObjectName(QStringLiteral("gbColunas"));
    auto *g = new QGridLayout(gbColunas);
    cbSeparador = new QComboBox;
    cbSeparador->setObjectName(QStringLiteral("cbSeparador"));
    cbSeparador->addItem(QStringLiteral("; (ponto e vírgula)"), QStringLiteral(";"));
    cbSeparador->addItem(QStringLiteral(", (vírgula)"), QStringLiteral(","));
    cbSeparador->addItem(QStringLiteral("Tabulação"), QStringLiteral("\t"));
    telas::captioned(g, 0, 0, QStringLiteral("Separador"), cbSeparador);
    cbCodificacao = new QComboBox;
    cbCodificacao->setObjectName(QStringLiteral("cbCodificacao"));
    cbCodificacao->addItems({QStringLiteral("UTF-8"), QStringLiteral("Windows-1252"), QStringLiteral("ISO-8859-1")});
    telas::captioned(g, 0, 1, QStringLiteral("Codificação"), cbCodificacao);
    spCabecalho = new QSpinBox;
    spCabecalho->setObjectName(QStringLiteral("spCabecalho"));
    // One-based on screen. mostraMapa adds one to Mapa::cabecalho and mapaDaTela subtracts it, so
    // row 1 on screen is cabecalho 0.
    spCabecalho->setRange(1, 100);
    telas::captioned(g, 0, 2, QStringLiteral("Linha do cabeçalho"), spCabecalho);
    cbData = comboDeColuna("cbData", QStringLiteral("Coluna da data"));
    telas::captioned(g, 0, 3, QStringLiteral("Data"), cbData);
    cbDescricao = comboDeColuna("cbDescricao", QStringLiteral("Coluna da descrição"));
    telas::captioned(g, 2, 0, QStringLiteral("Descrição"), cbDescricao);
    cbValor = comboDeColuna("cbValor", QStringLiteral("Coluna do valor"));
    telas::captioned(g, 2, 1, QStringLiteral("Valor"), cbValor);
    cbCredito = comboDeColuna("cbCredito", QStringLiteral("Coluna dos créditos"));
    telas::captioned(g, 2, 2, QStringLiteral("Crédito"), cbCredito);
    cbDebito = comboDeColuna("cbDebito", QStringLiteral("Coluna dos débitos"));
    telas::captioned(g, 2, 3, QStringLiteral("Débito"), cbDebito);
    cbSaldo = comboDeColuna("cbSaldo", QStringLiteral("Coluna do saldo"));
    telas::captioned(g, 2, 4, QStringLiteral("Saldo"), cbSaldo);
    cbDocumento = comboDeColuna("cbDocumento", QStringLiteral("Coluna do documento"));
    telas::captioned(g, 2, 5, QStringLiteral("Documento"), cbDocumento);
    gbColunas->setVisible(false);
    outer->addWidget(gbColunas);

    lbResumo = new QLabel(QStringLiteral("Escolha a conta e o arquivo do extrato que o banco forneceu."));
    lbResumo->setObjectName(QStringLiteral("lbResumo"));
    lbResumo->setWordWrap(true);
    outer->addWidget(lbResumo);

    tbLinhas = new TabelaDoExtrato;
    tbLinhas->setObjectName(QStringLiteral("tbLinhas"));
    tbLinhas->setAccessibleName(QStringLiteral("Linhas do extrato"));
    // The model reads m_imp through a reference to this screen's member. Whenever m_imp is
    // assigned anew, recarrega must run before the view reads it again.
    m_linhas = new LinhasDoExtrato(m_imp, this);
    tbLinhas->setModel(m_linhas);
    // No in-cell editing: a line is changed only through cbTipo, btMembro and cbCategoria below
    // the table.
    tbLinhas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbLinhas->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbLinhas->setSelectionMode(QAbstractItemView::SingleSelection);
    tbLinhas->verticalHeader()->setVisible(false);
    tbLinhas->verticalHeader()->setDefaultSectionSize(22);
    // One width per Coluna value, in enum order; the last column stretches anyway.
    const int larguras[] = {84, 236, 92, 90, 94, 140, 170};
    for (int c = 0; c < nColunas; ++c)
        tbLinhas->setColumnWidth(c, larguras[c]);
    tbLinhas->horizontalHeader()->setStretchLastSection(true);
    tbLinhas->setMinimumSize(880, 300);
    outer->addWidget(tbLinhas, 1);

    lbMotivo = new QLabel;
    lbMotivo->setObjectName(QStringLiteral("lbMotivo"));
    lbMotivo->setWordWrap(true);
    outer->addWidget(lbMotivo);

    auto *linha = new QGridLayout;
    outer->addLayout(linha);
    cbTipo = new QComboBox;
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    telas::captioned(linha, 0, 0, QStringLiteral("Lançar a linha como"), cbTipo);
    btMembro = new QPushButton(QStringLiteral("Membro (F2)"));
    btMembro->setObjectName(QStringLiteral("btMembro"));
    lbMembro = new QLabel;
    lbMembro->setObjectName(QStringLiteral("lbMembro"));
    lbMembro->setMinimumWidth(220);
    linha->addWidget(btMembro, 1, 1);
    linha->addWidget(lbMembro, 1, 2);
    cbCategoria = new QComboBox;
    cbCategoria->setObjectName(QStringLiteral("cbCategoria"));
    // Item data 0 marks no category; categoriaMudou and btConfirmarClick treat categoria <= 0 as
    // missing.
    cbCategoria->addItem(QStringLiteral("(escolha a categoria)"), 0);
    for (const db::Row &r : dmConn->zConnR.query(QStringLiteral("SELECT cod_categoria, nome FROM categoria WHERE ativa = 1 "
                                                                "ORDER BY nome")).rows)
        cbCategoria->addItem(r[1].toString(), r[0].toInt());
    telas::captioned(linha, 0, 3, QStringLiteral("Categoria da despesa"), cbCategoria);
    btConfirmar = new QPushButton(QStringLiteral("Confirmar Importação (Ctrl+S)"));
    btConfirmar->setObjectName(QStringLiteral("btConfirmar"));
    // Stays disabled until preenche finds lines to write or link.
    btConfirmar->setEnabled(false);
    linha->addWidget(btConfirmar, 1, 4);
    btFechar = new QPushButton(QStringLiteral("Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    linha->addWidget(btFechar, 1, 5);
    // The per-line editors start disabled; linhaAtual enables them only while the current line is
    // in state Nova.
    for (QWidget *w : {static_cast<QWidget *>(cbTipo), static_cast<QWidget *>(btMembro), static_cast<QWidget *>(cbCategoria)})
        w->setEnabled(false);

    // Choosing a file reads it at once with the stored or proposed layout, never with the one on
    // screen.
    connect(btEscolher, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            const QString f = ui::chooseFile(this, QStringLiteral("Extrato do banco"),
                                             QStringLiteral("Extratos (*.ofx *.OFX *.csv *.CSV *.txt);;Todos (*)"));
            if (!f.isEmpty()) {
                edArquivo->setText(f);
                lerArquivo(f);
            }
        });
    });
    connect(btLer, &QPushButton::clicked, this, [this] { ui::guarded([this] { btLerClick(); }); });
    connect(btConfirmar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btConfirmarClick(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::close);
    connect(btMembro, &QPushButton::clicked, this, [this] { ui::guarded([this] { escolheMembro(); }); });
    // Moving the current row reloads the per-line editors from that row's proposal.
    connect(tbLinhas->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { linhaAtual(); });
    // activated fires only on a user's choice, not when linhaAtual refills the combo in code;
    // m_mostrando guards that refill as well.
    connect(cbTipo, &QComboBox::activated, this, [this] { tipoMudou(); });
    connect(cbCategoria, &QComboBox::activated, this, [this] { categoriaMudou(); });
    telas::fixAndCentre(this);
}

Tfm_importarExtrato::~Tfm_importarExtrato()
{
    if (fm_importarExtrato == this)
        fm_importarExtrato = nullptr;
}

bool Tfm_importarExtrato::unsavedWork() const
{
    // Work is pending while any line would be written (Nova) or linked (NosLivros). Lines already
    // imported, in a closed month or with an error do not count. The same test enables btConfirmar
    // in preenche.
    return m_imp.contagem(Estado::Nova) + m_imp.contagem(Estado::NosLivros) > 0;
}

void Tfm_importarExtrato::cancelEdits()
{
    // Drops the proposals and the file bytes; preenche then resets the model, so the view never
    // reads the old proposals through its reference.
    m_imp = {};
    m_dados.clear();
    preenche();
}

bool Tfm_importarExtrato::previewKey(QKeyEvent *event)
{
    // Ctrl+S and F2 are consumed even while their button is disabled, so neither key reaches any
    // other handler.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        if (btConfirmar->isEnabled())
            ui::guarded([this] { btConfirmarClick(); });
        return true;
    }
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        if (btMembro->isEnabled())
            ui::guarded([this] { escolheMembro(); });
        return true;
    }
    return false;
}

void Tfm_importarExtrato::btLerClick()
{
    // The layout on screen is reused only when the layout box is visible, meaning the last file
    // read was a CSV, and the path refers to the same file as m_imp.arquivo. Otherwise the layout
    // is stored or proposed again.
    const QString arquivo = edArquivo->text().trimmed();
    // An empty path only warns; the statement read before stays on screen.
    if (arquivo.isEmpty()) {
        ui::showMessage(QStringLiteral("Escolha o arquivo do extrato."));
        edArquivo->setFocus();
        return;
    }
    // The same CSV read again: with the columns as they are on screen (the treasurer changed them).
    lerArquivo(arquivo, gbColunas->isVisible() && QFileInfo(arquivo) == QFileInfo(m_imp.arquivo));
}

void Tfm_importarExtrato::lerArquivo(const QString &arquivo, bool colunasDaTela)
{
    QFile f(arquivo);
    // Ceiling of 32 MiB. A larger file is refused before anything is read, and the previous
    // statement stays on screen.
    constexpr qint64 maximo = 32 * 1024 * 1024;
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showMessage(QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(arquivo, f.errorString()));
        return;
    }
    // The size is reported in whole megabytes by integer division: a file of 33,554,433 bytes
    // shows as 32 MB.
    if (f.size() > maximo) {
        ui::showMessage(QStringLiteral("O arquivo %1 tem %2 MB: um extrato tem bem menos. Escolha o extrato do banco.")
                            .arg(arquivo)
                            .arg(f.size() / (1024 * 1024)));
        return;
    }
    // The bytes are kept because confirming re-prepares from them after writing, without reading
    // the file again.
    m_dados = f.readAll();
    const int conta = cbConta->currentData().toInt();
    extrato::Mapa mapa;
    // For an OFX the default Mapa goes to prepara, and the layout box stays hidden.
    const bool ofx = extrato::pareceOfx(m_dados);
    if (!ofx && colunasDaTela) {
        // The screen's layout is used as it stands, and the combos are left untouched, so the
        // treasurer's choices survive the re-read.
        mapa = mapaDaTela();
    } else if (!ofx) {
        // The layout this account's bank was read with last time, when this file's header still fits it.
        const std::optional<extrato::Mapa> guardado = extrato::mapaDaConta(dmConn->zConnR, conta);
        // The stored map fits only if lerCsv parses the whole file with it and returns an empty
        // erro. Otherwise a map is proposed from this file's data.
        mapa = guardado && extrato::lerCsv(m_dados, *guardado).erro.isEmpty() ? *guardado : extrato::proporMapa(m_dados);
        // The combos are refilled from this file's header under the chosen map, so their labels
        // show the file's own column names.
        mostraMapa(mapa, extrato::colunasDoCabecalho(m_dados, mapa));
    }
    gbColunas->setVisible(!ofx);
    // The account comes from the combo and may differ from the previous read. m_imp is replaced
    // whole, and preenche then resets the model before the view reads it.
    m_imp = extrato::prepara(dmConn->zConnR, conta, arquivo, m_dados, mapa);
    preenche();
}

void Tfm_importarExtrato::mostraMapa(const extrato::Mapa &mapa, const QStringList &colunas)
{
    // Held while the combos are refilled in code, the flag the line editors' slots check.
    m_mostrando = true;
    // findData and findText return -1 for an unknown separator or encoding; std::max falls back to
    // the first item, ';' or UTF-8.
    cbSeparador->setCurrentIndex(std::max(0, cbSeparador->findData(QString(mapa.separador))));
    cbCodificacao->setCurrentIndex(std::max(0, cbCodificacao->findText(mapa.codificacao)));
    spCabecalho->setValue(mapa.cabecalho + 1);
    const std::pair<QComboBox *, int> campos[] = {{cbData, mapa.data},       {cbDescricao, mapa.descricao},
                                                  {cbValor, mapa.valor},     {cbCredito, mapa.credito},
                                                  {cbDebito, mapa.debito},   {cbSaldo, mapa.saldo},
                                                  {cbDocumento, mapa.documento}};
    for (const auto &[combo, coluna] : campos) {
        combo->clear();
        // -1 is the data for no column. Header columns get their zero-based index as data and a
        // one-based label: a header "Data;Valor" gives "1: Data" with data 0 and "2: Valor" with
        // data 1.
        combo->addItem(QStringLiteral("(nenhuma)"), -1);
        for (int k = 0; k < colunas.size(); ++k)
            combo->addItem(QStringLiteral("%1: %2").arg(k + 1).arg(colunas[k]), k);
        // An index not found, such as one beyond the header, selects "(nenhuma)".
        combo->setCurrentIndex(std::max(0, combo->findData(coluna)));
    }
    m_mostrando = false;
}

extrato::Mapa Tfm_importarExtrato::mapaDaTela() const
{
    // Reverse of mostraMapa: each field is read from its combo's item data, so "(nenhuma)" gives
    // -1. A combo with no items has invalid data, which converts to 0.
    extrato::Mapa m;
    const QString sep = cbSeparador->currentData().toString();
    // Separator data that is empty falls back to ';'.
    m.separador = sep.isEmpty() ? QChar(u';') : sep.at(0);
    m.codificacao = cbCodificacao->currentText();
    m.cabecalho = spCabecalho->value() - 1;
    m.data = cbData->currentData().toInt();
    m.descricao = cbDescricao->currentData().toInt();
    m.valor = cbValor->currentData().toInt();
    m.credito = cbCredito->currentData().toInt();
    m.debito = cbDebito->currentData().toInt();
    m.saldo = cbSaldo->currentData().toInt();
    m.documento = cbDocumento->currentData().toInt();
    return m;
}

void Tfm_importarExtrato::preenche()
{
    // The model is reset first, so the view and linhaAtual below already see the new proposals.
    m_linhas->recarrega();
    // An error from prepara goes both to the summary and to a message box, and confirming is
    // disabled.
    if (!m_imp.erro.isEmpty()) {
        lbResumo->setText(m_imp.erro);
        btConfirmar->setEnabled(false);
        ui::showMessage(m_imp.erro);
        linhaAtual();
        return;
    }
    // No proposals and no error, as after cancelEdits: back to the opening prompt.
    if (m_imp.propostas.isEmpty()) {
        lbResumo->setText(QStringLiteral("Escolha a conta e o arquivo do extrato que o banco forneceu."));
        btConfirmar->setEnabled(false);
        linhaAtual();
        return;
    }
    const extrato::Lido &l = m_imp.lido;
    QString saldos;
    // The opening and closing balances appear only when the statement gave them.
    if (l.saldoInicial)
        saldos += QStringLiteral("; saldo inicial %1").arg(tesouraria::dinheiro(*l.saldoInicial));
    if (l.saldoFinal)
        saldos += QStringLiteral(", final %1").arg(tesouraria::dinheiro(*l.saldoFinal));
    // Eleven placeholders. The first arg call fills %1 to %5, and each later single arg replaces
    // the lowest placeholder left, %6 through %11 in turn.
    lbResumo->setText(QStringLiteral("Extrato %1 da conta %2, de %3 a %4%5. %6 linhas: %7 novas, %8 já importadas, "
                                     "%9 já nos livros, %10 em mês fechado, %11 com erro.")
                          .arg(l.formato, m_imp.nomeConta, l.inicio.toString(QStringLiteral("dd/MM/yyyy")),
                               l.fim.toString(QStringLiteral("dd/MM/yyyy")), saldos)
                          .arg(m_imp.propostas.size())
                          .arg(m_imp.contagem(Estado::Nova))
                          .arg(m_imp.contagem(Estado::JaImportada))
                          .arg(m_imp.contagem(Estado::NosLivros))
                          .arg(m_imp.contagem(Estado::MesFechado))
                          .arg(m_imp.contagem(Estado::Invalida)));
    btConfirmar->setEnabled(unsavedWork());
    // After the model reset no cell is current, so this selects the first row; linhaAtual is also
    // called directly below.
    tbLinhas->setCurrentCell(0, 0);
    tbLinhas->setFocus();
    linhaAtual();
}

int LinhasDoExtrato::rowCount(const QModelIndex &parent) const
{
    // Rows come straight from m_imp.propostas; a valid parent gets 0, as a flat table requires.
    return parent.isValid() ? 0 : int(m_imp.propostas.size());
}

int LinhasDoExtrato::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : nColunas;
}

QVariant LinhasDoExtrato::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Titles in Coluna order, one per column.
    static const char *const titulos[] = {"Data", "Descrição", "Valor", "Situação", "Lançar como", "Membro / Categoria", "Motivo"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < nColunas)
        return QString::fromUtf8(titulos[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant LinhasDoExtrato::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and rows past the proposals return no data.
    if (!index.isValid() || index.row() >= m_imp.propostas.size())
        return {};
    const extrato::Proposta &p = m_imp.propostas[index.row()];
    const auto texto = [&]() -> QString {
        switch (index.column()) {
        // An invalid date and a line with a parse error show blank cells rather than a default
        // date or amount.
        case cData: return p.linha.data.isValid() ? p.linha.data.toString(QStringLiteral("dd/MM/yyyy")) : QString();
        case cDescricao: return p.linha.descricao;
        case cValor: return p.linha.erro.isEmpty() ? tesouraria::dinheiro(p.linha.valor) : QString();
        case cSituacao: return situacao(p.estado);
        case cLancar: return tipoTexto(p);
        // Member for a new tithe, category for a new expense, and blank for anything else.
        case cQuem:
            return p.estado != Estado::Nova ? QString()
                   : p.tipo == Tipo::Dizimo  ? p.nomeMembro
                   : p.tipo == Tipo::Despesa ? p.nomeCategoria
                                             : QString();
        case cMotivo: return p.motivo;
        }
        return {};
    };
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell text, so long descriptions and reasons can be read in full.
    case Qt::ToolTipRole:
        return texto();
    case Qt::TextAlignmentRole:
        return index.column() == cValor  ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
               : index.column() == cData ? QVariant(Qt::AlignCenter)
                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // Background by state, checked in order: error, then already imported or closed month, then
    // already in the books. A still-new tithe without a member, or expense without a category,
    // gets the waiting colour.
    case Qt::BackgroundRole:
        if (p.estado == Estado::Invalida)
            return QColor(0xf8, 0xd7, 0xd7);
        if (p.estado == Estado::JaImportada || p.estado == Estado::MesFechado)
            return QColor(0xe6, 0xe6, 0xe6);
        if (p.estado == Estado::NosLivros)
            return QColor(0xdd, 0xea, 0xf7);
        if ((p.tipo == Tipo::Dizimo && p.membro <= 0) || (p.tipo == Tipo::Despesa && p.categoria <= 0))
            return QColor(0xff, 0xf1, 0xc4); // waits for the treasurer
        return {};
    default:
        return {};
    }
}

void LinhasDoExtrato::recarrega()
{
    // An empty reset pair: the model holds no copy, so signalling a reset is enough for views to
    // re-read m_imp after it was replaced.
    beginResetModel();
    endResetModel();
}

void LinhasDoExtrato::mudou(int linha)
{
    // Repaints one row across all columns after its proposal was edited in place.
    Q_EMIT dataChanged(index(linha, 0), index(linha, nColunas - 1));
}

void TabelaDoExtrato::setCurrentCell(int linha, int coluna)
{
    // Without a model nothing happens; an out-of-range row gives an invalid index, which leaves no
    // cell current.
    if (model())
        setCurrentIndex(model()->index(linha, coluna));
}

QString TabelaDoExtrato::texto(int linha, int coluna) const
{
    // Reads the model's display text, the same as the cell shows; with no model the result is an
    // empty string.
    return model() ? model()->index(linha, coluna).data().toString() : QString();
}

// Loads the editors below the table from the current proposal, with m_mostrando set so the refills
// are not taken as edits.
void Tfm_importarExtrato::linhaAtual()
{
    const int i = tbLinhas->currentRow();
    // Only a current row within the proposals and in state Nova can be edited.
    const bool nova = i >= 0 && i < m_imp.propostas.size() && m_imp.propostas[i].estado == Estado::Nova;
    lbMotivo->setText(i >= 0 && i < m_imp.propostas.size()
                          ? QStringLiteral("%1  %2  %3: %4")
                                .arg(m_imp.propostas[i].linha.data.toString(QStringLiteral("dd/MM/yyyy")),
                                     m_imp.propostas[i].linha.descricao, tesouraria::dinheiro(m_imp.propostas[i].linha.valor),
                                     m_imp.propostas[i].motivo)
                          : QString());
    m_mostrando = true;
    cbTipo->clear();
    if (nova) {
        const extrato::Proposta &p = m_imp.propostas[i];
        // A positive amount offers Dízimo and Oferta, and zero or a debit offers Despesa; "Não
        // lançar" is offered for every new line.
        if (p.linha.valor > 0) {
            cbTipo->addItem(QStringLiteral("Dízimo"), int(Tipo::Dizimo));
            cbTipo->addItem(QStringLiteral("Oferta"), int(Tipo::Oferta));
        } else {
            cbTipo->addItem(QStringLiteral("Despesa"), int(Tipo::Despesa));
        }
        cbTipo->addItem(QStringLiteral("Não lançar"), int(Tipo::Ignorar));
        // If the proposal's kind is not among the items offered, the first item is shown and the
        // proposal is left as it is.
        cbTipo->setCurrentIndex(std::max(0, cbTipo->findData(int(p.tipo))));
        lbMembro->setText(p.tipo == Tipo::Dizimo ? (p.nomeMembro.isEmpty() ? QStringLiteral("(escolha o membro)") : p.nomeMembro)
                                                 : QString());
        // A category missing from the active list shows the "(escolha a categoria)" item.
        cbCategoria->setCurrentIndex(std::max(0, cbCategoria->findData(p.categoria)));
    } else {
        lbMembro->clear();
        cbCategoria->setCurrentIndex(0);
    }
    cbTipo->setEnabled(nova);
    // i is read only when nova holds, and nova already checked its range. Picking a member is for
    // credits only, and a category only for a line that is currently an expense.
    btMembro->setEnabled(nova && m_imp.propostas[i].linha.valor > 0);
    cbCategoria->setEnabled(nova && m_imp.propostas[i].tipo == Tipo::Despesa);
    m_mostrando = false;
}

void Tfm_importarExtrato::tipoMudou()
{
    const int i = tbLinhas->currentRow();
    // Ignored while linhaAtual refills the combo, or with no valid current row.
    if (m_mostrando || i < 0 || i >= m_imp.propostas.size())
        return;
    extrato::Proposta &p = m_imp.propostas[i];
    p.tipo = Tipo(cbTipo->currentData().toInt());
    // Choosing Dízimo with no member opens the member search at once; escolheMembro then repaints
    // the row and reloads the editors.
    if (p.tipo == Tipo::Dizimo && p.membro <= 0) {
        escolheMembro();
        return;
    }
    m_linhas->mudou(i);
    linhaAtual();
}

void Tfm_importarExtrato::categoriaMudou()
{
    const int i = tbLinhas->currentRow();
    if (m_mostrando || i < 0 || i >= m_imp.propostas.size())
        return;
    extrato::Proposta &p = m_imp.propostas[i];
    // Item data 0, the prompt item, clears the category name and sets a reason asking for one.
    p.categoria = cbCategoria->currentData().toInt();
    p.nomeCategoria = p.categoria ? cbCategoria->currentText() : QString();
    p.motivo = p.categoria ? QStringLiteral("categoria escolhida: %1").arg(p.nomeCategoria)
                           : QStringLiteral("sem categoria: escolha uma");
    m_linhas->mudou(i);
}

void Tfm_importarExtrato::escolheMembro()
{
    const int i = tbLinhas->currentRow();
    // Only a new credit line takes a member; F2 anywhere else does nothing.
    if (i < 0 || i >= m_imp.propostas.size() || m_imp.propostas[i].estado != Estado::Nova
        || m_imp.propostas[i].linha.valor <= 0)
        return;
    extrato::Proposta &p = m_imp.propostas[i];
    if (Tfm_buscaMembros::procura(this)) {
        // After a search that returns true, the member's code is read from the cod_mem field of
        // dmQ->zqMembros. An invalid or null field leaves the proposal unchanged.
        const db::Field cod = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
        if (cod.isValid() && !cod.isNull())
            extrato::escolheMembro(dmConn->zConnR, p, cod.asInteger());
    } else if (p.tipo == Tipo::Dizimo && p.membro <= 0) {
        p.tipo = Tipo::Oferta; // no member picked: not a tithe of no one
    }
    m_linhas->mudou(i);
    linhaAtual();
    // Focus goes back to the table, so work can go on from the keyboard.
    tbLinhas->setFocus();
}

void Tfm_importarExtrato::btConfirmarClick()
{
    // Every new line is checked before anything is written. The first tithe without a member, or
    // expense without a category, becomes the current cell, a message names it, and nothing is
    // written.
    if (!unsavedWork())
        return;
    for (int i = 0; i < m_imp.propostas.size(); ++i) {
        const extrato::Proposta &p = m_imp.propostas[i];
        if (p.estado != Estado::Nova)
            continue;
        QString falta;
        if (p.tipo == Tipo::Dizimo && p.membro <= 0)
            falta = QStringLiteral("Escolha o membro do dízimo (F2)");
        else if (p.tipo == Tipo::Despesa && p.categoria <= 0)
            falta = QStringLiteral("Escolha a categoria da despesa");
        if (!falta.isEmpty()) {
            tbLinhas->setCurrentCell(i, cDescricao);
            ui::showMessage(QStringLiteral("%1 da linha de %2 (%3, %4).")
                                .arg(falta, p.linha.data.toString(QStringLiteral("dd/MM/yyyy")), p.linha.descricao,
                                     tesouraria::dinheiro(p.linha.valor)));
            return;
        }
    }
    // Counts for the question: lines to write and lines to link.
    const int novas = m_imp.contagem(Estado::Nova), ligadas = m_imp.contagem(Estado::NosLivros);
    if (!ui::confirm(QStringLiteral("Gravar o extrato da conta %1: %2 linhas novas e %3 ligadas a lançamentos já feitos?")
                         .arg(m_imp.nomeConta)
                         .arg(novas)
                         .arg(ligadas)))
        return;
    // The callback gets the proposal and the amount of the tithe already on record for that member
    // and date, and returns whether to write another one.
    const extrato::Resultado r = extrato::confirma(dmConn->zConnR, m_imp, [this](const extrato::Proposta &p, tesouraria::Centavos outro) {
        return ui::confirm(QStringLiteral("Já existe um dízimo de %1 em %2 (%3). Gravar outro?")
                               .arg(p.nomeMembro, p.linha.data.toString(QStringLiteral("dd/MM/yyyy")), tesouraria::dinheiro(outro)),
                           true);
    });
    // The column map is saved per account only for a CSV, taken from the combos, so this account's
    // next import starts from this layout.
    if (m_imp.lido.formato == QLatin1String("CSV"))
        extrato::guardaMapa(dmConn->zConnR, m_imp.conta, mapaDaTela());
    // The count of lines left for later appears only when it is not zero.
    ui::showMessage(QStringLiteral("Extrato gravado: %1 dízimos, %2 ofertas, %3 despesas lançados; %4 linhas ligadas a "
                                   "lançamentos já feitos%5.")
                        .arg(r.dizimos)
                        .arg(r.ofertas)
                        .arg(r.despesas)
                        .arg(r.vinculadas)
                        .arg(r.puladas ? QStringLiteral("; %1 deixadas para depois").arg(r.puladas) : QString()));
    // Read again: what was written now shows as imported.
    m_imp = extrato::prepara(dmConn->zConnR, m_imp.conta, m_imp.arquivo, m_dados, mapaDaTela());
    preenche();
}

/*
 * Screen that imports members from a spreadsheet, a CSV or the earlier system's records: the user
 * picks the source, adjusts which file column fills which field in tbMapa, reviews every checked
 * row in tbPrevia and decides per row before anything is written. lerArquivo, lerPessoa and
 * releArquivo fill m_tabela and propose m_mapa from the church's saved mapping; mostraMapa
 * rebuilds the mapping table and refazPrevia re-checks all rows into m_previa. LinhasDaImportacao
 * shows m_previa, and after each change to m_previa the screen resets it with recarrega or
 * refreshes one row with mudou. btImportarClick hands the decided rows to importacao::importa in
 * one call, then clears the preview and prints a summary report.
 */
#include "members/import/importarMembros.h"

#include "app/profu/profu.h"
#include "app/telas.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "ui/messages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The open screen, if any; the destructor clears it only while it still points to that instance.
Tfm_importarMembros *fm_importarMembros = nullptr;

namespace {

using importacao::Decisao;

// Columns of the preview table; nColunas sizes the title array in headerData and the width array
// in the constructor, so all three must keep the same order.
enum Coluna { cLinha, cSituacao, cNome, cNascimento, cCpf, cDecisao, cObservacao, nColunas };

// An error outranks a repetition: a row with both errors and a repeat shows "com erro".
QString situacao(const importacao::Linha &l)
{
    if (!l.importavel())
        return QStringLiteral("com erro");
    if (l.repeteLinha > 0 || l.repeteMembro > 0)
        return QStringLiteral("repetido");
    return QStringLiteral("nova");
}

// A row with errors shows "não entra" whatever its decisao holds, since it cannot be written; the
// empty return covers a value outside the three cases.
QString decisao(const importacao::Linha &l)
{
    if (!l.importavel())
        return QStringLiteral("não entra");
    switch (l.decisao) {
    case Decisao::Importar: return QStringLiteral("importar");
    case Decisao::Pular: return QStringLiteral("pular");
    case Decisao::AtualizarVazios: return QStringLiteral("completar o membro");
    }
    return {};
}

// Anything that does not convert to a valid date gives an empty text rather than an invalid date's
// text.
QString data(const QVariant &v)
{
    return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A row as the person reads it beside the register's member.
QString resumoDaLinha(const importacao::Linha &l)
{
    // Parts follow the order of campos(), each as "rotulo: value", joined by a middle dot, so the
    // summary reads in the register's field order.
    QStringList partes;
    for (const importacao::Campo &c : importacao::campos()) {
        const QVariant v = l.valor.value(c.coluna);
        // Fields the row has no value for are left out, and so is the file's key, which is never
        // stored.
        if (!v.isValid() || c.tipo == importacao::Tipo::Chave)
            continue;
        // Dates are picked by their stored type and shown as dd/MM/yyyy; every other value goes
        // through toString.
        partes << QStringLiteral("%1: %2").arg(c.rotulo, v.metaType().id() == QMetaType::QDate ? data(v) : v.toString());
    }
    return partes.join(QStringLiteral(" · "));
}

} // namespace

int LinhasDaImportacao::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent is a cell, which has no children.
    return parent.isValid() ? 0 : int(m_previa.linhas.size());
}

int LinhasDaImportacao::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : nColunas;
}

QVariant LinhasDaImportacao::data(const QModelIndex &index, int role) const
{
    // Guards a row past the end, as a view may still ask for one while the preview shrinks.
    if (!index.isValid() || index.row() >= m_previa.linhas.size())
        return {};
    const importacao::Linha &l = m_previa.linhas[index.row()];
    // Same precedence as situacao: red for a row with errors, yellow for a repeat, the view's
    // default for a new member.
    if (role == Qt::BackgroundRole) {
        if (!l.importavel())
            return QColor(0xf8, 0xd7, 0xd7);
        if (l.repeteLinha > 0 || l.repeteMembro > 0)
            return QColor(0xff, 0xf4, 0xc2);
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == cLinha)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Display and tooltip share the same text, so a long observation can be read in full on hover.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case cLinha: return l.numero;
    case cSituacao: return situacao(l);
    case cNome: return l.valor.value(QStringLiteral("nomec")).toString();
    // Qualified so the file's date helper is called, not this member data().
    case cNascimento: return ::data(l.valor.value(QStringLiteral("dt_nasc")));
    case cCpf: return l.valor.value(QStringLiteral("cpf")).toString();
    // Errors first, then why the row counts as repeated, then the warnings, all joined by "; ".
    case cObservacao: {
        QStringList o = l.erros;
        if (!l.motivoRepeticao.isEmpty())
            o << QStringLiteral("repetido: %1").arg(l.motivoRepeticao);
        o << l.avisos;
        return o.join(QStringLiteral("; "));
    }
    case cDecisao: return decisao(l);
    }
    return {};
}

QVariant LinhasDaImportacao::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Same order as the Coluna enum; a section outside it gets no title.
    static const char *const titulos[] = {"Linha", "Situação", "Nome", "Nascimento", "CPF", "Decisão", "Problemas e repetições"};
    return section >= 0 && section < nColunas ? QString::fromUtf8(titulos[section]) : QVariant();
}

void LinhasDaImportacao::recarrega()
{
    // An empty reset makes the view forget every row and ask again, after m_previa has been
    // replaced.
    beginResetModel();
    endResetModel();
}

void LinhasDaImportacao::mudou(int linha)
{
    // Repaints all columns of one row, after its decision changed.
    Q_EMIT dataChanged(index(linha, 0), index(linha, nColunas - 1));
}

Tfm_importarMembros::Tfm_importarMembros(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_importarMembros"));
    setWindowTitle(QStringLiteral("Importar Membros"));
    auto *outer = new QVBoxLayout(this);

    // Top grid: source radios across the first row, then the file, its tab, encoding and
    // separator, then the photo folder.
    auto *topo = new QGridLayout;
    outer->addLayout(topo);
    rbArquivo = new QRadioButton(QStringLiteral("Planilha ou CSV"));
    rbArquivo->setObjectName(QStringLiteral("rbArquivo"));
    rbArquivo->setChecked(true);
    rbPessoa = new QRadioButton(QStringLiteral("Registros do sistema anterior"));
    rbPessoa->setObjectName(QStringLiteral("rbPessoa"));
    auto *origem = new QButtonGroup(this);
    origem->addButton(rbArquivo);
    origem->addButton(rbPessoa);
    auto *radios = new QHBoxLayout;
    radios->addWidget(rbArquivo);
    radios->addWidget(rbPessoa);
    radios->addStretch();
    topo->addLayout(radios, 0, 0, 1, 5);
    edArquivo = new QLineEdit;
    edArquivo->setObjectName(QStringLiteral("edArquivo"));
    edArquivo->setReadOnly(true);
    edArquivo->setMinimumWidth(320);
    telas::captioned(topo, 1, 0, QStringLiteral("Arquivo (.csv, .ods, .xlsx)"), edArquivo, 2);
    btEscolher = new QPushButton(QStringLiteral("Escolher..."));
    btEscolher->setObjectName(QStringLiteral("btEscolher"));
    topo->addWidget(btEscolher, 2, 2);
    cbAba = new QComboBox;
    cbAba->setObjectName(QStringLiteral("cbAba"));
    cbAba->setMinimumContentsLength(12);
    telas::captioned(topo, 1, 3, QStringLiteral("Planilha"), cbAba);
    cbCodificacao = new QComboBox;
    cbCodificacao->setObjectName(QStringLiteral("cbCodificacao"));
    cbCodificacao->addItems({QStringLiteral("UTF-8"), QStringLiteral("Windows-1252"), QStringLiteral("ISO-8859-1")});
    telas::captioned(topo, 1, 4, QStringLiteral("Codificação"), cbCodificacao);
    cbSeparador = new QComboBox;
    cbSeparador->setObjectName(QStringLiteral("cbSeparador"));
    cbSeparador->addItem(QStringLiteral("; (ponto e vírgula)"), QStringLiteral(";"));
    cbSeparador->addItem(QStringLiteral(", (vírgula)"), QStringLiteral(","));
    cbSeparador->addItem(QStringLiteral("Tabulação"), QStringLiteral("\t"));
    telas::captioned(topo, 1, 5, QStringLiteral("Separador"), cbSeparador);
    edFotos = new QLineEdit;
    edFotos->setObjectName(QStringLiteral("edFotos"));
    edFotos->setPlaceholderText(QStringLiteral("opcional: fotos com o CPF ou o código do arquivo como nome"));
    telas::captioned(topo, 3, 0, QStringLiteral("Pasta das fotos"), edFotos, 2);
    btFotos = new QPushButton(QStringLiteral("Pasta..."));
    btFotos->setObjectName(QStringLiteral("btFotos"));
    topo->addWidget(btFotos, 4, 2);

    // One row per column of the file, with a field combo in the third cell; mostraMapa fills it.
    tbMapa = new QTableWidget(0, 3);
    tbMapa->setObjectName(QStringLiteral("tbMapa"));
    tbMapa->setAccessibleName(QStringLiteral("Colunas do arquivo e campos do cadastro"));
    tbMapa->setHorizontalHeaderLabels({QStringLiteral("Coluna do arquivo"), QStringLiteral("Exemplo"), QStringLiteral("Campo do cadastro")});
    tbMapa->verticalHeader()->setVisible(false);
    tbMapa->verticalHeader()->setDefaultSectionSize(24);
    tbMapa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbMapa->setColumnWidth(0, 190);
    tbMapa->setColumnWidth(1, 190);
    tbMapa->horizontalHeader()->setStretchLastSection(true);
    tbMapa->setMinimumWidth(600);
    tbMapa->setMaximumHeight(190);
    outer->addWidget(tbMapa);

    lbResumo = new QLabel(QStringLiteral("Escolha a planilha dos membros, ou os registros do sistema anterior."));
    lbResumo->setObjectName(QStringLiteral("lbResumo"));
    lbResumo->setWordWrap(true);
    outer->addWidget(lbResumo);

    tbPrevia = new QTableView;
    tbPrevia->setObjectName(QStringLiteral("tbPrevia"));
    tbPrevia->setAccessibleName(QStringLiteral("Linhas do arquivo"));
    // The preview model shows the screen's m_previa.
    m_linhas = new LinhasDaImportacao(m_previa, this);
    tbPrevia->setModel(m_linhas);
    tbPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbPrevia->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbPrevia->setSelectionMode(QAbstractItemView::SingleSelection);
    tbPrevia->verticalHeader()->setVisible(false);
    tbPrevia->verticalHeader()->setDefaultSectionSize(22);
    // One width per Coluna, in enum order.
    const int larguras[] = {50, 76, 240, 88, 108, 140, 300};
    for (int c = 0; c < nColunas; ++c)
        tbPrevia->setColumnWidth(c, larguras[c]);
    tbPrevia->horizontalHeader()->setStretchLastSection(true);
    tbPrevia->setMinimumSize(980, 220);
    outer->addWidget(tbPrevia, 1);

    // The current row beside what it repeats, then what to do with it.
    auto *lado = new QGridLayout;
    outer->addLayout(lado);
    lbPlanilha = new QLabel;
    lbPlanilha->setObjectName(QStringLiteral("lbPlanilha"));
    lbPlanilha->setWordWrap(true);
    lbPlanilha->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    lbPlanilha->setMinimumHeight(64);
    lbCadastro = new QLabel;
    lbCadastro->setObjectName(QStringLiteral("lbCadastro"));
    lbCadastro->setWordWrap(true);
    lbCadastro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    telas::captioned(lado, 0, 0, QStringLiteral("Na planilha"), lbPlanilha);
    telas::captioned(lado, 0, 1, QStringLiteral("Repete"), lbCadastro);
    lado->setColumnStretch(0, 3);
    lado->setColumnStretch(1, 2);
    auto *acoes = new QGridLayout;
    outer->addLayout(acoes);
    cbDecisao = new QComboBox;
    cbDecisao->setObjectName(QStringLiteral("cbDecisao"));
    cbDecisao->addItem(QStringLiteral("Importar como novo membro"), int(Decisao::Importar));
    cbDecisao->addItem(QStringLiteral("Pular"), int(Decisao::Pular));
    cbDecisao->addItem(QStringLiteral("Completar os campos vazios do membro"), int(Decisao::AtualizarVazios));
    cbDecisao->setEnabled(false);
    telas::captioned(acoes, 0, 0, QStringLiteral("Decisão para a linha"), cbDecisao);
    acoes->setColumnStretch(1, 1);
    btImportar = new QPushButton(QStringLiteral("Importar (Ctrl+S)"));
    btImportar->setObjectName(QStringLiteral("btImportar"));
    btImportar->setEnabled(false);
    acoes->addWidget(btImportar, 1, 2);
    btFechar = new QPushButton(QStringLiteral("Fechar"));
    btFechar->setObjectName(QStringLiteral("btFechar"));
    acoes->addWidget(btFechar, 1, 3);

    connect(btEscolher, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            const QString f = ui::chooseFile(this, QStringLiteral("Planilha dos membros"),
                                             QStringLiteral("Planilhas (*.xlsx *.ods *.csv *.txt *.XLSX *.ODS *.CSV);;Todos (*)"));
            if (!f.isEmpty())
                lerArquivo(f);
        });
    });
    connect(btFotos, &QPushButton::clicked, this, [this] {
        ui::guarded([this] {
            const QString d = ui::chooseFolder(this, QStringLiteral("Pasta das fotos"), edFotos->text());
            if (!d.isEmpty())
                edFotos->setText(d);
        });
    });
    // toggled fires on both check and uncheck: turning to the earlier system's records reads them
    // at once, turning back clears everything, so a file must be chosen again.
    connect(rbPessoa, &QRadioButton::toggled, this, [this](bool on) {
        ui::guarded([this, on] {
            edArquivo->setEnabled(!on);
            btEscolher->setEnabled(!on);
            if (on)
                lerPessoa();
            else
                cancelEdits();
        });
    });
    // Rereads the loaded bytes with the tab, encoding and separator now chosen; does nothing while
    // mostraMapa is filling the combos.
    const auto releitura = [this] {
        if (!m_mostrando)
            ui::guarded([this] { releArquivo(); });
    };
    connect(cbAba, &QComboBox::activated, this, releitura);
    connect(cbCodificacao, &QComboBox::activated, this, releitura);
    connect(cbSeparador, &QComboBox::activated, this, releitura);
    connect(btImportar, &QPushButton::clicked, this, [this] { ui::guarded([this] { btImportarClick(); }); });
    connect(btFechar, &QPushButton::clicked, this, &QDialog::close);
    // Each change of the current row refreshes the side-by-side panels and the decision combo.
    connect(tbPrevia->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { linhaAtual(); });
    // The decision applies to the current row; decide refuses what a row cannot take.
    connect(cbDecisao, &QComboBox::activated, this, [this] {
        const int l = tbPrevia->currentIndex().row();
        if (l >= 0)
            decide(l, Decisao(cbDecisao->currentData().toInt()));
    });
    telas::fixAndCentre(this);
}

Tfm_importarMembros::~Tfm_importarMembros()
{
    if (fm_importarMembros == this)
        fm_importarMembros = nullptr;
}

bool Tfm_importarMembros::unsavedWork() const
{
    // True when any row is decided Importar or AtualizarVazios as Previa::contagem counts them;
    // this also enables the Importar button.
    return m_previa.contagem(Decisao::Importar) + m_previa.contagem(Decisao::AtualizarVazios) > 0;
}

void Tfm_importarMembros::cancelEdits()
{
    // Drops the bytes, table, mapping and preview; with no table, mostraMapa empties tbMapa, and
    // with no rows linhaAtual clears the side panels and disables the decision combo.
    m_previa = {};
    m_tabela = {};
    m_mapa = {};
    m_dados.clear();
    m_arquivo.clear();
    // With the earlier system's records chosen the file box is disabled and left as it is.
    if (!rbPessoa->isChecked())
        edArquivo->clear();
    mostraMapa();
    m_linhas->recarrega();
    lbResumo->setText(QStringLiteral("Escolha a planilha dos membros, ou os registros do sistema anterior."));
    btImportar->setEnabled(false);
    linhaAtual();
}

bool Tfm_importarMembros::previewKey(QKeyEvent *event)
{
    // Only Ctrl with no other modifier; the key is taken even when there is nothing to import, so
    // it goes no further.
    if (event->key() == Qt::Key_S && event->modifiers() == Qt::ControlModifier) {
        if (btImportar->isEnabled())
            ui::guarded([this] { btImportarClick(); });
        return true;
    }
    return false;
}

void Tfm_importarMembros::lerArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showMessage(QStringLiteral("O arquivo %1 não pôde ser aberto: %2").arg(arquivo, f.errorString()));
        return;
    }
    // Files above planilha::tamanhoMaximo are refused before reading; the MB count is integer
    // division, e.g. 25165824 bytes shows as 24.
    if (f.size() > planilha::tamanhoMaximo) {
        ui::showMessage(QStringLiteral("O arquivo %1 tem %2 MB: uma lista de membros tem bem menos.")
                            .arg(arquivo)
                            .arg(f.size() / (1024 * 1024)));
        return;
    }
    // The bytes are kept so a change of tab, encoding or separator reparses them without reading
    // the file again.
    m_dados = f.readAll();
    m_arquivo = arquivo;
    edArquivo->setText(arquivo);
    // The first read uses ler's default options; mostraMapa then shows what it chose.
    m_tabela = planilha::ler(arquivo, m_dados);
    if (!m_tabela.erro.isEmpty()) {
        // Copied first, because cancelEdits clears m_tabela.
        const QString erro = m_tabela.erro;
        cancelEdits();
        ui::showMessage(erro);
        return;
    }
    // A mapping the church kept for files wins where its titles are in this file; the rest comes
    // from the titles' words.
    m_mapa = importacao::propor(m_tabela, importacao::mapaGuardado(dmConn->zConnR, QStringLiteral("arquivo")));
    mostraMapa();
    refazPrevia();
}

void Tfm_importarMembros::lerPessoa()
{
    // With no bytes kept, releArquivo returns at once for this source.
    m_dados.clear();
    m_arquivo.clear();
    m_tabela = importacao::tabelaPessoa(dmConn->zConnR);
    if (!m_tabela.erro.isEmpty()) {
        const QString erro = m_tabela.erro;
        cancelEdits();
        // Written after cancelEdits, which would otherwise put back the default prompt.
        lbResumo->setText(erro);
        ui::showMessage(erro);
        return;
    }
    m_mapa = importacao::propor(m_tabela, importacao::mapaGuardado(dmConn->zConnR, QStringLiteral("pessoa")));
    mostraMapa();
    refazPrevia();
}

void Tfm_importarMembros::releArquivo()
{
    // Nothing loaded from a file, or the earlier system's records: nothing to reparse.
    if (m_dados.isEmpty())
        return;
    planilha::Opcoes op;
    // An empty combo has index -1; the clamp asks for the first tab.
    op.aba = std::max(0, cbAba->currentIndex());
    op.codificacao = cbCodificacao->currentText();
    const QString sep = cbSeparador->currentData().toString();
    // Takes the first character of the chosen separator; an empty choice becomes a null QChar.
    op.separador = sep.isEmpty() ? QChar() : sep.at(0);
    m_tabela = planilha::ler(m_arquivo, m_dados, op);
    if (!m_tabela.erro.isEmpty()) {
        ui::showMessage(m_tabela.erro);
        return;
    }
    // The mapping is proposed anew from the saved one, so changes made by hand in tbMapa are not
    // carried over to the reparsed table.
    m_mapa = importacao::propor(m_tabela, importacao::mapaGuardado(dmConn->zConnR, QStringLiteral("arquivo")));
    mostraMapa();
    refazPrevia();
}

void Tfm_importarMembros::mostraMapa()
{
    // Held for the whole rebuild, so the combos' handlers ignore anything they receive meanwhile.
    m_mostrando = true;
    // Encoding and separator are offered only for CSV; spreadsheets carry their own.
    const bool csv = m_tabela.formato == QLatin1String("CSV");
    cbAba->clear();
    for (const QString &a : m_tabela.abas)
        cbAba->addItem(a.isEmpty() ? QStringLiteral("(única)") : a);
    cbAba->setCurrentIndex(m_tabela.aba);
    // The tab combo is enabled only when the file has more than one tab.
    cbAba->setEnabled(m_tabela.abas.size() > 1);
    cbCodificacao->setEnabled(csv);
    cbSeparador->setEnabled(csv);
    if (csv) {
        // A value not in the list clamps to the first entry instead of leaving the combo blank.
        cbCodificacao->setCurrentIndex(std::max(0, cbCodificacao->findText(m_tabela.codificacao)));
        cbSeparador->setCurrentIndex(std::max(0, cbSeparador->findData(QString(m_tabela.separador))));
    }
    const QStringList titulos = importacao::titulos(m_tabela, m_mapa);
    // The example cell is the first row after the header row; a row or cell that is missing gives
    // an empty text.
    const QStringList exemplo = m_tabela.linhas.value(m_mapa.cabecalho + 1);
    tbMapa->setRowCount(int(titulos.size()));
    for (int k = 0; k < titulos.size(); ++k) {
        // An untitled column is named by its position, counted from 1.
        tbMapa->setItem(k, 0, new QTableWidgetItem(titulos[k].isEmpty() ? QStringLiteral("(coluna %1)").arg(k + 1) : titulos[k]));
        tbMapa->setItem(k, 1, new QTableWidgetItem(exemplo.value(k)));
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("cbCampo%1").arg(k));
        combo->setAccessibleName(QStringLiteral("Campo da coluna %1").arg(titulos[k]));
        // Empty data marks a column that fills no field.
        combo->addItem(QStringLiteral("(não importar)"), QString());
        for (const importacao::Campo &c : importacao::campos())
            combo->addItem(c.rotulo, c.coluna);
        // QHash::key gives an empty text when no field uses column k, which finds the "(não
        // importar)" entry.
        combo->setCurrentIndex(std::max(0, combo->findData(m_mapa.coluna.key(k))));
        connect(combo, &QComboBox::activated, this, [this, k, combo] {
            if (!m_mostrando)
                ui::guarded([this, k, combo] { mapeia(k, combo->currentData().toString()); });
        });
        tbMapa->setCellWidget(k, 2, combo);
    }
    m_mostrando = false;
}

void Tfm_importarMembros::mapeia(int coluna, const QString &campo)
{
    // A field has one column: the column that had it before gives it up.
    for (auto it = m_mapa.coluna.begin(); it != m_mapa.coluna.end();)
        it = it.value() == coluna || it.key() == campo ? m_mapa.coluna.erase(it) : std::next(it);
    if (!campo.isEmpty())
        m_mapa.coluna.insert(campo, coluna);
    // Rebuilt so the column that lost its field shows "(não importar)", then every row is checked
    // again.
    mostraMapa();
    refazPrevia();
}

void Tfm_importarMembros::refazPrevia()
{
    // An empty table gives an empty preview without querying the register.
    m_previa = m_tabela.linhas.isEmpty() ? importacao::Previa{} : importacao::previa(dmConn->zConnR, m_tabela, m_mapa);
    m_linhas->recarrega();
    const int novos = m_previa.contagem(Decisao::Importar);
    // Without a name column no row can pass, so the summary asks for it instead of counting.
    lbResumo->setText(
        m_mapa.de(QStringLiteral("nomec")) < 0
            ? QStringLiteral("Diga qual coluna tem o nome do membro.")
            : QStringLiteral("%1 linhas: %2 a importar, %3 repetidas (puladas a menos que decida outra coisa), %4 com erro. "
                             "Nada é gravado antes de \"Importar\".")
                  .arg(m_previa.linhas.size())
                  .arg(novos)
                  .arg(m_previa.repetidas())
                  .arg(m_previa.comErros()));
    btImportar->setEnabled(unsavedWork());
    // After a reset nothing is current; selecting the first row fills the side panels, and the
    // explicit linhaAtual covers an empty preview.
    if (m_linhas->rowCount() > 0)
        tbPrevia->setCurrentIndex(m_linhas->index(0, 0));
    linhaAtual();
}

void Tfm_importarMembros::decide(int linha, Decisao d)
{
    // Rows with errors keep their decision; out-of-range rows are ignored.
    if (linha < 0 || linha >= m_previa.linhas.size() || !m_previa.linhas[linha].importavel())
        return;
    importacao::Linha &l = m_previa.linhas[linha];
    // Completing needs a member of the register; a row that only repeats an earlier file row
    // cannot take it.
    if (d == Decisao::AtualizarVazios && l.repeteMembro == 0)
        return;
    l.decisao = d;
    m_linhas->mudou(linha);
    btImportar->setEnabled(unsavedWork());
}

void Tfm_importarMembros::linhaAtual()
{
    // -1 when nothing is current.
    const int r = tbPrevia->currentIndex().row();
    if (r < 0 || r >= m_previa.linhas.size()) {
        lbPlanilha->clear();
        lbCadastro->clear();
        cbDecisao->setEnabled(false);
        return;
    }
    const importacao::Linha &l = m_previa.linhas[r];
    QString planilha = resumoDaLinha(l);
    if (!l.erros.isEmpty())
        planilha += QStringLiteral("\nNão entra: %1").arg(l.erros.join(QStringLiteral("; ")));
    lbPlanilha->setText(planilha);
    QString repete;
    // A row can repeat both a member and an earlier row; the two lines are joined by a newline.
    if (l.repeteMembro > 0)
        repete = QStringLiteral("No cadastro: %1").arg(l.membroExistente);
    if (l.repeteLinha > 0) {
        // Found by the spreadsheet row number, not by list index, since repeteLinha holds a row
        // number.
        const auto it = std::find_if(m_previa.linhas.cbegin(), m_previa.linhas.cend(),
                                     [&](const importacao::Linha &x) { return x.numero == l.repeteLinha; });
        if (it != m_previa.linhas.cend())
            repete += QStringLiteral("%1Na linha %2: %3")
                          .arg(repete.isEmpty() ? QString() : QStringLiteral("\n"))
                          .arg(l.repeteLinha)
                          .arg(it->valor.value(QStringLiteral("nomec")).toString());
    }
    // E.g. "Na linha 7: JOSE SILVA (mesmo nome e nascimento)"; with no repeat the row is a new
    // member.
    lbCadastro->setText(repete.isEmpty() ? QStringLiteral("Ninguém: um membro novo.") : repete + QStringLiteral(" (") + l.motivoRepeticao + u')');
    cbDecisao->setEnabled(l.importavel());
    // Role Qt::UserRole - 1 holds the item flags of the combo's standard model: 0 disables
    // "completar", an invalid value restores the default flags.
    cbDecisao->setItemData(2, l.repeteMembro > 0 ? QVariant() : QVariant(0), Qt::UserRole - 1); // "completar" only for a member
    // Shows the row's own decision; a value not found falls back to the first entry.
    cbDecisao->setCurrentIndex(std::max(0, cbDecisao->findData(int(l.decisao))));
}

void Tfm_importarMembros::btImportarClick()
{
    // Checked again because Ctrl+S and the button both reach here.
    if (!unsavedWork()) {
        ui::showMessage(QStringLiteral("Nenhuma linha a importar."));
        return;
    }
    const int novos = m_previa.contagem(Decisao::Importar);
    const int completar = m_previa.contagem(Decisao::AtualizarVazios);
    // E.g. 12 new and 3 to complete ask "Importar 12 membros novos e completar 3 do cadastro?";
    // the second part is omitted when there is nothing to complete.
    if (!ui::confirm(QStringLiteral("Importar %1 membros novos%2?")
                         .arg(novos)
                         .arg(completar ? QStringLiteral(" e completar %1 do cadastro").arg(completar) : QString())))
        return;
    const QString fotos = edFotos->text().trimmed();
    // A missing photo folder stops the import before anything is written.
    if (!fotos.isEmpty() && !QFileInfo(fotos).isDir()) {
        ui::showMessage(QStringLiteral("A pasta das fotos %1 não existe.").arg(fotos));
        return;
    }
    importacao::Origem origem;
    origem.origem = rbPessoa->isChecked() ? QStringLiteral("pessoa") : QStringLiteral("arquivo");
    // Only the file's name is kept, without its folder.
    origem.arquivo = rbPessoa->isChecked() ? QStringLiteral("pessoa") : QFileInfo(m_arquivo).fileName();
    // The mapping goes out as text with the titles, so the next file with the same titles can
    // reuse it.
    origem.mapa = m_mapa.texto(importacao::titulos(m_tabela, m_mapa));
    importacao::Resultado r;
    try {
        r = importacao::importa(dmConn->zConnR, m_previa, origem, fotos);
    } catch (const db::DbError &e) {
        ui::errorBox(QStringLiteral("Nenhum membro foi importado.\r%1").arg(e.message()));
        return;
    }
    // The preview is emptied so the same rows cannot be written twice; the file stays loaded, and
    // rereading it compares its rows with the register again.
    m_previa = {};
    m_linhas->recarrega();
    btImportar->setEnabled(false);
    linhaAtual();
    lbResumo->setText(QStringLiteral("Importados %1, completados %2, pulados %3.").arg(r.importados).arg(r.atualizados).arg(r.puladas.size()));
    ui::showMessage(QStringLiteral("%1 membros importados, %2 completados e %3 linhas puladas.%4")
                        .arg(r.importados)
                        .arg(r.atualizados)
                        .arg(r.puladas.size())
                        .arg(r.fotos ? QStringLiteral("\r%1 fotos carregadas.").arg(r.fotos) : QString()));
    imprimeResumo(r, origem.arquivo);
}

void Tfm_importarMembros::imprimeResumo(const importacao::Resultado &r, const QString &arquivo)
{
    // The shared report object is reloaded from its template on every print.
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\Report\\importacaoMembros.fr3")));
    // The PDF is named with today's date in year-month-day order.
    report->setPdfName(QStringLiteral("importacao_membros_%1").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    report->setVariable(QStringLiteral("arquivo"), arquivo);
    report->setVariable(QStringLiteral("data"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    report->setVariable(QStringLiteral("importados"), QString::number(r.importados));
    report->setVariable(QStringLiteral("atualizados"), QString::number(r.atualizados));
    report->setVariable(QStringLiteral("pulados"), QString::number(r.puladas.size()));
    report->setVariable(QStringLiteral("fotos"), QString::number(r.fotos));
    QString h;
    // One HTML table row per skipped row; names and reasons come from the file, so they are
    // escaped.
    for (const importacao::Pulada &p : r.puladas)
        h += QStringLiteral("<tr><td class=\"num\">%1</td><td>%2</td><td>%3</td></tr>")
                 .arg(p.linha)
                 .arg(p.nome.toHtmlEscaped(), p.motivo.toHtmlEscaped());
    // A single row spanning the three columns when nothing was skipped.
    if (h.isEmpty())
        h = QStringLiteral("<tr><td colspan=\"3\">Nenhuma.</td></tr>");
    report->setVariable(QStringLiteral("puladas"), h);
    QString f;
    for (const QString &x : r.fotosRecusadas)
        f += QStringLiteral("<li>%1</li>").arg(x.toHtmlEscaped());
    // The refused-photos section appears only when some photo was refused; otherwise the variable
    // is empty.
    report->setVariable(QStringLiteral("fotosRecusadas"), f.isEmpty() ? QString() : QStringLiteral("<p><b>Fotos recusadas</b></p><ul>%1</ul>").arg(f));
    report->prepare();
    report->showPreview();
}

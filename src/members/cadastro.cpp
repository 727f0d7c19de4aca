/*
 * Runs the member register screen, which shows and edits one row at a time of the shared
 * dmQ->zqMembros. The constructor builds the bound fields, a photo panel, the record menu and a
 * functions menu. It hides the blood-type field from profiles that may not see it, and it moves
 * the screen off member 1. Insert, edit, save and cancel go through the profu helpers, which also
 * lock or unlock the fields, and membroInicial refuses editing, deleting or a new photo for member
 * 1. F2 opens the member search and F5 or a click loads a photo, which is stored at once. The
 * functions menu prints the member's sheet, exports the member's data as a printout or a JSON file
 * with the access recorded, and anonymises a member after two confirmations.
 */
#include "members/cadastro.h"

#include "app/profu/profu.h"
#include "data/dm2.h"
#include "data/dmQry.h"
#include "members/buscaMembros.h"
#include "members/dependente.h"
#include "members/filiacao.h"
#include "members/historico.h"
#include "members/import/protecao.h"
#include "data/dmConexao.h"
#include "report/report.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QAction>
#include <QDir>
#include <QSaveFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <optional>

Tfm_cad *fm_cad = nullptr;

namespace {

// Every field built here is bound to dsZqMembros and forces upper case unless told otherwise;
// e-mail uses Lower and the arrival date uses Normal.
ui::DBEdit *dbEdit(const char *name, const char *field, ui::CharCase charCase = ui::CharCase::Upper)
{
    ui::DBEdit *e = telas::dbEdit(dmQ->dsZqMembros, name, field, false);
    e->setCharCase(charCase);
    return e;
}

// The list items are sorted before they are set, so the list shows them in alphabetical order
// whatever order the caller wrote. The combo starts disabled.
ui::DBComboBox *dbList(const char *name, const char *field, QStringList items)
{
    auto *c = new ui::DBComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setStyle(ui::DBComboBox::Style::DropDownList);
    items.sort();
    c->setItems(items);
    c->setDataSource(dmQ->dsZqMembros);
    c->setDataField(QString::fromLatin1(field));
    c->setEnabled(false);
    return c;
}

} // namespace

Tfm_cad::Tfm_cad(QWidget *parent)
    : ui::DataScreen(parent)
{
    setObjectName(QStringLiteral("fm_cad"));
    setEditedDataset(dmQ->zqMembros);
    setWindowTitle(QStringLiteral("Cadastro de Membros"));
    auto *outer = new QHBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid, 1);

    DBText1 = new ui::DBText;
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setDataSource(dmQ->dsZqMembros);
    DBText1->setDataField(QStringLiteral("cod_mem"));
    DBText1->setMinimumWidth(60);
    DBText1->setStyleSheet(QStringLiteral("font-weight: bold;"));
    telas::captioned(grid, 0, 0, QStringLiteral("Cod."), DBText1);
    auto *hint = new QLabel(QStringLiteral("[F2]:  Busca Membros"));
    hint->setStyleSheet(QStringLiteral("color: navy;"));
    grid->addWidget(hint, 1, 1, 1, 2);

    DBEdit2 = dbEdit("DBEdit2", "nomec");
    telas::captioned(grid, 2, 0, QStringLiteral("Nome Completo"), DBEdit2, 4);
    DBEdit3 = dbEdit("DBEdit3", "end");
    telas::captioned(grid, 4, 0, QStringLiteral("Endereço"), DBEdit3, 4);
    DBEdit4 = dbEdit("DBEdit4", "bairro");
    telas::captioned(grid, 6, 0, QStringLiteral("Bairro"), DBEdit4, 2);
    DBEdit5 = dbEdit("DBEdit5", "cidade");
    telas::captioned(grid, 6, 2, QStringLiteral("Cidade"), DBEdit5);
    DBEdit29 = dbEdit("DBEdit29", "uf_end");
    telas::captioned(grid, 6, 3, QStringLiteral("UF"), DBEdit29);
    DBEdit6 = dbEdit("DBEdit6", "cep");
    telas::captioned(grid, 8, 0, QStringLiteral("CEP"), DBEdit6);
    DBEdit8 = dbEdit("DBEdit8", "cpf");
    telas::captioned(grid, 8, 1, QStringLiteral("CPF"), DBEdit8);
    DBEdit12 = dbEdit("DBEdit12", "tel_cel");
    telas::captioned(grid, 8, 2, QStringLiteral("Tel. Cel."), DBEdit12);
    DBEdit14 = dbEdit("DBEdit14", "sexo");
    // One character is allowed; Dependente1Click compares this text with "M".
    DBEdit14->setMaxLength(1);
    telas::captioned(grid, 8, 3, QStringLiteral("Sexo"), DBEdit14);
    DBEdit17 = dbEdit("DBEdit17", "dt_nasc");
    telas::captioned(grid, 10, 0, QStringLiteral("Data Nasc."), DBEdit17);
    DBEdit30 = dbEdit("DBEdit30", "dt_chegada", ui::CharCase::Normal);
    telas::captioned(grid, 10, 1, QStringLiteral("Dt. Chegada"), DBEdit30);
    DBEdit20 = dbEdit("DBEdit20", "sague");
    telas::captioned(grid, 10, 2, QStringLiteral("T. Sangue"), DBEdit20);
    DBComboBox1 = dbList("DBComboBox1", "est_civil",
                         {"AMIGADO(A)", "CASADO(A)", "DIVORCIADO(A)", "SEPARADO(A)", "SOLTEIRO(A)", "VIÚVO(A)"});
    telas::captioned(grid, 12, 0, QStringLiteral("Estado Civil"), DBComboBox1);
    DBComboBox2 = dbList("DBComboBox2", "grau_escolar",
                         {"ALFABETIZADO(A)", "ENSINO FUNDAMENTAL", "ENSINO MÉDIO", "PÓS-GRAD. LATU SENSU",
                          "PÓS-GRAD. STRICTU SENSU", "SUPERIOR COMPLETO"});
    telas::captioned(grid, 12, 1, QStringLiteral("Grau Escolar"), DBComboBox2);
    DBComboBox3 = dbList("DBComboBox3", "situacao", {"Ativo", "Inativo", "Transferido", "Visitante"});
    telas::captioned(grid, 12, 2, QStringLiteral("Situação"), DBComboBox3);
    DBEdit19 = dbEdit("DBEdit19", "profissao");
    telas::captioned(grid, 14, 0, QStringLiteral("Profissão"), DBEdit19, 2);
    DBEdit18 = dbEdit("DBEdit18", "email", ui::CharCase::Lower);
    telas::captioned(grid, 14, 2, QStringLiteral("e-mail"), DBEdit18, 2);
    DBCheckFoto = new ui::DBCheckBox(QStringLiteral("Autoriza o uso da foto (carteira e listas impressas)"));
    DBCheckFoto->setObjectName(QStringLiteral("DBCheckFoto"));
    DBCheckFoto->setDataSource(dmQ->dsZqMembros);
    DBCheckFoto->setDataField(QStringLiteral("consente_foto"));
    // Both consent boxes only show the stored value; this screen never changes them.
    DBCheckFoto->setReadOnly(true);
    grid->addWidget(DBCheckFoto, 16, 0, 1, 2);
    DBCheckContato = new ui::DBCheckBox(QStringLiteral("Aceita contato por mensagem"));
    DBCheckContato->setObjectName(QStringLiteral("DBCheckContato"));
    DBCheckContato->setDataSource(dmQ->dsZqMembros);
    DBCheckContato->setDataField(QStringLiteral("consente_contato"));
    DBCheckContato->setReadOnly(true);
    grid->addWidget(DBCheckContato, 16, 2, 1, 2);
    // Health data only for the profiles that need it.
    if (const QString perfil = profu::perfilAtual();
        !perfil.isEmpty() && !protecao::podeVer(perfil, protecao::Sensivel::TipoSanguineo)) {
        // This runs only when the profile is known and lacks permission; an empty profile leaves
        // the field visible. Any label whose buddy is DBEdit20 is hidden with it, so no caption
        // stays without its field.
        DBEdit20->hide();
        for (QLabel *rotulo : findChildren<QLabel *>())
            if (rotulo->buddy() == DBEdit20)
                rotulo->hide();
    }

    // The photo panel: a click (or F5) loads a photo.
    auto *side = new QVBoxLayout;
    auto *frame = new QFrame;
    frame->setStyleSheet(QStringLiteral("QFrame { background: black; }"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(4, 4, 4, 4);
    DBImage1 = new ui::DBImage;
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setAccessibleName(QStringLiteral("Foto do membro"));
    DBImage1->setToolTip(QStringLiteral("Clique (ou F5) para carregar a foto"));
    DBImage1->setStyleSheet(QStringLiteral("background: white;"));
    DBImage1->setFixedSize(180, 220);
    DBImage1->setDataSource(dmQ->dsZqMembros);
    DBImage1->setDataField(QStringLiteral("foto"));
    DBImage1->setPlaceholder(profu::silhueta());
    frameLayout->addWidget(DBImage1);
    side->addWidget(frame);
    DBNavigator1 = new ui::DBNavigator;
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(dmQ->dsZqMembros);
    DBNavigator1->setVisibleButtons(
        {ui::DBNavigator::First, ui::DBNavigator::Prior, ui::DBNavigator::Next, ui::DBNavigator::Last});
    side->addWidget(DBNavigator1, 0, Qt::AlignHCenter);
    side->addStretch();
    // The picture stays hidden; DBImage1Click uses it only to load a chosen file and supply its
    // bytes.
    imgFoto = new profu::Picture(this);
    imgFoto->setObjectName(QStringLiteral("imgFoto"));
    imgFoto->hide();
    outer->addLayout(side);

    const telas::RecordMenu m = telas::recordMenu(this, QStringLiteral("Excluir2"));
    MainMenu1 = m.bar;
    Inserir1 = m.inserir;
    Editar1 = m.editar;
    Salvar1 = m.salvar;
    Excluir2 = m.excluir;
    Cancelar1 = m.cancelar;
    Fechar1 = m.fechar;
    // These menu-bar entries ("||", "-") are disabled and act only as visual separators between
    // the menus.
    auto disabled = [this](const char *name, const QString &caption) {
        QAction *a = MainMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(false);
        return a;
    };
    disabled("N1", QStringLiteral("||"));
    Funes1 = MainMenu1->addMenu(QStringLiteral("Funções"));
    Funes1->setObjectName(QStringLiteral("Funes1"));
    Dependente1 = Funes1->addAction(QStringLiteral("Filhos(as)"));
    Dependente1->setObjectName(QStringLiteral("Dependente1"));
    Funes1->addSeparator();
    Filiao1 = Funes1->addAction(QStringLiteral("Filiação"));
    Filiao1->setObjectName(QStringLiteral("Filiao1"));
    Funes1->addSeparator();
    Histrico1 = Funes1->addAction(QStringLiteral("Histórico"));
    Histrico1->setObjectName(QStringLiteral("Histrico1"));
    Funes1->addSeparator();
    DadosTitular1 = Funes1->addAction(QStringLiteral("Dados do Titular"));
    DadosTitular1->setObjectName(QStringLiteral("DadosTitular1"));
    DadosTitularArquivo1 = Funes1->addAction(QStringLiteral("Dados do Titular (arquivo)"));
    DadosTitularArquivo1->setObjectName(QStringLiteral("DadosTitularArquivo1"));
    Funes1->addSeparator();
    Anonimizar1 = Funes1->addAction(QStringLiteral("Anonimizar"));
    Anonimizar1->setObjectName(QStringLiteral("Anonimizar1"));
    disabled("N2", QStringLiteral("-"));
    Imprimir1 = MainMenu1->addAction(QStringLiteral("Imprimir"));
    Imprimir1->setObjectName(QStringLiteral("Imprimir1"));
    disabled("N3", QStringLiteral("||"));

    telas::onClick(Inserir1, [this] { Inserir1Click(); });
    telas::onClick(Editar1, [this] { Editar1Click(); });
    telas::onClick(Salvar1, [this] { Salvar1Click(); });
    telas::onClick(Excluir2, [this] { Excluir2Click(); });
    telas::onClick(Cancelar1, [this] { Cancelar1Click(); });
    telas::onClick(Fechar1, [this] { Fechar1Click(); });
    telas::onClick(Dependente1, [this] { Dependente1Click(); });
    telas::onClick(Filiao1, [this] { Filiao1Click(); });
    telas::onClick(Histrico1, [this] { Histrico1Click(); });
    telas::onClick(Imprimir1, [this] { Imprimir1Click(); });
    telas::onClick(DadosTitular1, [this] { DadosTitular1Click(); });
    telas::onClick(DadosTitularArquivo1, [this] { DadosTitularArquivo1Click(); });
    telas::onClick(Anonimizar1, [this] { Anonimizar1Click(); });
    // A pick in the member search needs nothing more here: this screen shows the member.
    Tfm_buscaMembros::aoEscolher(this, 3, [] {});
    telas::fixAndCentre(this);
    // Member 1 is the program's own, kept for its records: the screen opens
    // on the first real member.
    db::Dataset *membros = dmQ->zqMembros;
    // This runs only on an open, browsing, non-empty dataset standing on member 1 with other rows
    // present. For example, with rows 1, 5 and 7, first() lands on 1 again, so next() moves to 5.
    // With only member 1 in the dataset, the screen stays on it.
    if (membros->active() && membros->state() == db::Dataset::State::Browse && !membros->isEmpty()) {
        const db::Field code = membros->findField(QStringLiteral("cod_mem"));
        if (code.isValid() && code.asInteger() == 1 && membros->recordCount() > 1) {
            membros->first();
            if (code.asInteger() == 1)
                membros->next();
        }
    }
}

// The global is cleared only when it still points to this screen, so destroying another instance
// leaves it alone.
Tfm_cad::~Tfm_cad()
{
    if (fm_cad == this)
        fm_cad = nullptr;
}

// The screen sees F2 and F5 before its controls.
bool Tfm_cad::previewKey(QKeyEvent *event)
{
    // Only an unmodified F2 or F5 is consumed here; Shift+F2 and every other key go on to the
    // focused control.
    if ((event->key() == Qt::Key_F2 || event->key() == Qt::Key_F5) && event->modifiers() == Qt::NoModifier) {
        FormKeyDown(event->key());
        return true;
    }
    return false;
}

bool Tfm_cad::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on the photo loads a new one; every other event goes to the base
    // filter.
    if (watched == DBImage1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ui::guarded([this] { DBImage1Click(); });
        return true;
    }
    return ui::DataScreen::eventFilter(watched, event);
}

namespace {

// Member 1 is neither edited nor deleted here; the person is told which
// of the two was refused.
bool membroInicial(const QString &recusa)
{
    // A missing or null code does not count as member 1, so the action goes ahead.
    const db::Field code = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    if (code.isValid() && !code.isNull() && code.asInteger() == 1) {
        ui::showMessage(recusa);
        return true;
    }
    return false;
}

} // namespace

void Tfm_cad::Inserir1Click()
{
    // The fields are unlocked before the insert starts, and the cursor is put on the name.
    profu::campos(this, false);
    DBEdit2->setFocus();
    profu::insQRY(MainMenu1, dmQ->zqMembros);
}

void Tfm_cad::Editar1Click()
{
    if (membroInicial(QStringLiteral("Não é possível editar esse membro!")))
        return;
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, dmQ->zqMembros);
}

void Tfm_cad::Salvar1Click()
{
    profu::salvaQRY(MainMenu1, dmQ->zqMembros, this);
    // The fields are locked again only when the post brought the dataset back to browsing. A
    // refused save leaves the row in edit with the fields open.
    if (dmQ->zqMembros->state() == db::Dataset::State::Browse)
        profu::campos(this, true);
}

void Tfm_cad::Excluir2Click()
{
    if (membroInicial(QStringLiteral("Não é possível apagar esse membro!")))
        return;
    // Only database errors become the message about linked records; any other exception
    // propagates.
    try {
        profu::delQRY(dmQ->zqMembros);
    } catch (const db::DbError &) {
        ui::showMessage(QStringLiteral("Não foi possível deletar o Membro!\rCausa provável: Já possui vínculo com "
                                       "informações inseriras!\rEntre em contato com o Administrador!"));
    }
}

void Tfm_cad::Cancelar1Click()
{
    profu::cancelQRY(MainMenu1, dmQ->zqMembros);
    profu::campos(this, true);
}

void Tfm_cad::Fechar1Click()
{
    close();
}

void Tfm_cad::Dependente1Click()
{
    // The warning does not stop anything: the children's screen opens for either sex.
    if (DBEdit14->text() == QLatin1String("M"))
        ui::showMessage(QStringLiteral("É aconselhável colocar o cadastro dos Filhos junto com o cadastro da mãe!"));
    ui::openModal(fm_dep, this);
}

void Tfm_cad::Filiao1Click()
{
    ui::openModal(fm_fili, this);
}

void Tfm_cad::Histrico1Click()
{
    ui::openModal(fm_hist, this);
}

void Tfm_cad::Imprimir1Click()
{
    const db::Field code = dmQ->zqMembros->findField(QStringLiteral("cod_mem"));
    // With no code field the member is 0, so the detail queries select no rows.
    const qlonglong member = code.isValid() ? code.asInteger() : 0;
    const std::pair<db::Dataset *, const char *> details[] = {
        {dmQ->zqDependentes, "dependentes"}, {dmQ->zqFiliacao, "filiacao"}, {dmQ->zqHistorico, "historico"}};
    // For example, member 42 gives "select * from dependentes where cod_mem = 42", and the same
    // filter for filiacao and historico. The queries are closed and left closed here.
    for (const auto &[query, table] : details) {
        // The report opens them with this SQL while it prints.
        query->close();
        query->sql().clear();
        query->sql() << QStringLiteral("select * from %1").arg(QLatin1String(table))
                     << QStringLiteral("where cod_mem = %1").arg(member);
    }
    dt2->Report1->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\relMembrosCompleta.fr3")));
    // The PDF name joins the member's name and today's date as yyyy-MM-dd.
    dt2->Report1->setPdfName(QStringLiteral("ficha_%1_%2")
                                 .arg(dmQ->zqMembros->findField(QStringLiteral("nomec")).asString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // The photo only with the member's consent: the silhouette otherwise.
    const db::Field consente = dmQ->zqMembros->findField(QStringLiteral("consente_foto"));
    // The silhouette replaces the photo only when the consent field exists and reads 0.
    if (consente.isValid() && consente.asInteger() == 0)
        dt2->fr_membros->setImageOverride(QStringLiteral("foto"), profu::silhueta());
    // The overrides are cleared whether prepare succeeds or throws, so a later report does not
    // inherit the silhouette; the exception is then rethrown.
    try {
        dt2->Report1->prepare();
    } catch (...) {
        dt2->fr_membros->clearImageOverrides();
        throw;
    }
    dt2->fr_membros->clearImageOverrides();
    dt2->Report1->showPreview();
}

namespace {

// The member the screen stands on (0: none), with their name.
int membroAtual(QString *nome = nullptr)
{
    // An inactive dataset gives an invalid field, so the result is 0.
    const db::Field code = dmQ->zqMembros->active() ? dmQ->zqMembros->findField(QStringLiteral("cod_mem")) : db::Field();
    if (!code.isValid() || code.isNull())
        return 0;
    if (nome)
        *nome = dmQ->zqMembros->findField(QStringLiteral("nomec")).asString();
    return int(code.asInteger());
}

// Asked before each copy: the person's own copy carries what the pastoral
// notes say; the church's shows only their dates. Cancel: no copy.
std::optional<bool> paraOTitular()
{
    // Yes maps to true, No to false, and Cancel to no value, which callers treat as no copy.
    switch (ui::askYesNoCancel(QStringLiteral("Esta via é para o próprio titular?\r"
                                              "Sim: com o conteúdo das anotações pastorais que o seu perfil pode ler.\r"
                                              "Não: só as datas delas."))) {
    case ui::Answer::Yes: return true;
    case ui::Answer::No: return false;
    case ui::Answer::Cancel: break;
    }
    return std::nullopt;
}

} // namespace

void Tfm_cad::DadosTitular1Click()
{
    // While the row has unsaved edits, nothing is produced and no message is shown.
    if (editing())
        return;
    QString nome;
    const int membro = membroAtual(&nome);
    if (membro == 0) {
        ui::showMessage(QStringLiteral("Escolha o membro (F2)."));
        return;
    }
    const std::optional<bool> titular = paraOTitular();
    if (!titular)
        return;
    // The data is gathered for the current profile and the chosen copy. The access is recorded
    // before the report is prepared.
    const protecao::Titular t = protecao::dadosDoTitular(dmConn->zConnR, membro, profu::perfilAtual(), *titular);
    protecao::registraAcesso(dmConn->zConnR, membro, QStringLiteral("titular"),
                             *titular ? QStringLiteral("impresso: via do titular") : QStringLiteral("impresso: via da igreja"));
    report::Report *report = dt2->Report1;
    report->loadFromFile(profu::caminhoRelatorio(QStringLiteral("C:\\Ovelio\\report\\dadosTitular.fr3")));
    report->setPdfName(QStringLiteral("dados_do_titular_%1_%2").arg(membro).arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    report->setVariable(QStringLiteral("membro"), QString::number(membro));
    report->setVariable(QStringLiteral("nome"), t.nome);
    report->setVariable(QStringLiteral("data"), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    report->setVariable(QStringLiteral("via"), *titular ? QStringLiteral("Via do titular") : QStringLiteral("Via da igreja"));
    report->setVariable(QStringLiteral("secoes"), t.html());
    report->prepare();
    report->showPreview();
}

void Tfm_cad::DadosTitularArquivo1Click(const QString &destino)
{
    if (editing())
        return;
    const int membro = membroAtual();
    if (membro == 0) {
        ui::showMessage(QStringLiteral("Escolha o membro (F2)."));
        return;
    }
    const std::optional<bool> titular = paraOTitular();
    if (!titular)
        return;
    // A path passed in skips the dialog. An empty choice from the dialog ends the export without a
    // file or an audit entry.
    QString arquivo = destino;
    if (arquivo.isEmpty())
        arquivo = ui::chooseSaveFile(this, QStringLiteral("Dados do Titular"),
                                     QDir::home().filePath(QStringLiteral("dados_do_titular_%1.json").arg(membro)),
                                     QStringLiteral("JSON (*.json)"), true);
    if (arquivo.isEmpty())
        return;
    const protecao::Titular t = protecao::dadosDoTitular(dmConn->zConnR, membro, profu::perfilAtual(), *titular);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(t.json()) < 0 || !f.commit()) {
        ui::showMessage(QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
        return;
    }
    // The access is recorded only after the file has been committed.
    protecao::registraAcesso(dmConn->zConnR, membro, QStringLiteral("titular"),
                             *titular ? QStringLiteral("arquivo: via do titular") : QStringLiteral("arquivo: via da igreja"));
    ui::showMessage(QStringLiteral("Dados do titular gravados em %1.").arg(arquivo));
}

void Tfm_cad::Anonimizar1Click()
{
    if (editing())
        return;
    const QString perfil = profu::perfilAtual();
    // Only the ADMINISTRADOR and PLENO profiles may anonymise.
    if (perfil != QLatin1String("ADMINISTRADOR") && perfil != QLatin1String("PLENO")) {
        ui::showMessage(QStringLiteral("Só os perfis ADMINISTRADOR e PLENO podem anonimizar um membro."));
        return;
    }
    QString nome;
    const int membro = membroAtual(&nome);
    if (membro == 0) {
        ui::showMessage(QStringLiteral("Escolha o membro (F2)."));
        return;
    }
    // Member 1 is refused with the same message as a deletion.
    if (membro == 1) {
        ui::showMessage(QStringLiteral("Não é possível apagar esse membro!"));
        return;
    }
    const db::Field feito = dmQ->zqMembros->findField(QStringLiteral("anonimizado"));
    // A non-null anonimizado field means the erasure already happened, so it is not repeated.
    if (feito.isValid() && !feito.isNull()) {
        ui::showMessage(QStringLiteral("O membro nº %1 já foi anonimizado.").arg(membro));
        return;
    }
    // Whoever erases must keep their own account.
    if (const profu::TelaPrincipal *tela = profu::telaPrincipal(); tela && tela->Edit1) {
        const db::Result conta = dmConn->zConnR.query(QStringLiteral("SELECT login FROM users WHERE cod_mem = :m"),
                                                      {{QStringLiteral("m"), membro}});
        if (!conta.rows.empty() && conta.rows[0][0].toString().compare(tela->Edit1->text().trimmed(), Qt::CaseInsensitive) == 0) {
            ui::showMessage(QStringLiteral("Não é possível anonimizar o membro da conta em uso."));
            return;
        }
    }
    // Both confirmations must be accepted; declining either one leaves the member untouched.
    if (!ui::confirm(QStringLiteral("Anonimizar o membro nº %1, %2?\r\r"
                                    "Nome, documentos, contatos, endereço, foto, família, anotações pastorais e a conta de "
                                    "acesso dele serão apagados. Os dízimos ficam nos livros, com o número do membro.\r"
                                    "Isto não pode ser desfeito.")
                         .arg(membro)
                         .arg(nome),
                     true))
        return;
    if (!ui::confirm(QStringLiteral("Confirma: apagar para sempre os dados pessoais de %1 (nº %2)?").arg(nome).arg(membro), true))
        return;
    protecao::anonimiza(dmConn->zConnR, membro);
    // The register shows the member as they are now.
    dmQ->zqMembros->refresh();
    dmQ->zqMembros->locate(QStringLiteral("cod_mem"), membro);
    ui::showMessage(QStringLiteral("Membro nº %1 anonimizado.").arg(membro));
}

void Tfm_cad::FormKeyDown(int key)
{
    if (key == Qt::Key_F2) {
        if (editing())
            return; // the search would drop the member being typed
        // The search opens modally over this screen.
        ui::openModal(fm_buscaMembros, this);
    }
    else if (key == Qt::Key_F5)
        DBImage1Click();
}

void Tfm_cad::DBImage1Click()
{
    db::Dataset *members = dmQ->zqMembros;
    // Member 1 is refused before any file is chosen.
    if (membroInicial(QStringLiteral("Não é possível mudar a foto desse membro!")))
        return;
    // An inactive dataset, or browsing with no current key, is refused; while inserting or editing
    // the photo may be loaded.
    if (!members->active() || (members->state() == db::Dataset::State::Browse && members->currentKeyEmpty())) {
        ui::showMessage(QStringLiteral("Operação Não Efetuada! Verifique sua Operação!"));
        return;
    }
    const QString file = ui::chooseFile(this, QStringLiteral("Foto do Membro"),
                                        QStringLiteral("Imagens (*.jpg *.jpeg *.png *.bmp *.gif)"));
    if (file.isEmpty())
        return;
    // A file that does not load as an image is rejected. A false result from loadImagem stops
    // without any message.
    if (!imgFoto->loadFile(file)) {
        ui::showMessage(QStringLiteral("O arquivo escolhido não é uma imagem."));
        return;
    }
    if (!profu::loadImagem(imgFoto))
        return;
    // The state is remembered because post() also saves anything typed before the click, and a
    // failure must undo only what this method did.
    const bool wasEditing = editing();
    db::Field foto = members->field(QStringLiteral("foto"));
    const QVariant before = foto.value();
    try {
        members->edit();
        foto.setValue(imgFoto->bytes());
        members->post(); // stored at once, with whatever else was being typed
    } catch (const db::DbError &e) {
        // Refused: the member stays as it was (and what was being typed stays typed).
        if (wasEditing)
            foto.setValue(before);
        else
            members->cancel();
        ui::errorBox(e.message());
        return;
    }
    // After a successful post the row is browsing again, so the menu and the locked fields are
    // brought in line.
    if (wasEditing) {
        // The row is saved: the screen goes back to browsing.
        profu::menuNavegacao(MainMenu1);
        profu::campos(this, true);
    }
}

/*
 * Opens the program's main window, which serves as both the sign-in form and the menu for every
 * other screen. The constructor draws a fixed-size form with user, password and flag fields and
 * two overlapping enter and leave buttons, builds the menu bar from a table, and registers those
 * widgets with profu as the main screen. Signing in runs TCon in a thread while a wait window is
 * shown, and a non-empty profile afterwards may open the dashboard. Menu handlers open screens
 * through ui::openModal, some after loading a dataset in a TQuery thread. encerraSessao undoes a
 * sign-in, and backup and restore run with a progress window, followed after a restore by a schema
 * check.
 */
#include "shell/login.h"

#include "app/aguarde.h"
#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "app/thrConSGBD.h"
#include "app/threadQuery.h"
#include "app/wait.h"
#include "data/dmConexao.h"
#include "admin/ajuda.h"
#include "admin/auditoria.h"
#include "ui/waitdialog.h"
#include "backup/backup.h"
#include "admin/configGeral.h"
#include "admin/usuarios.h"
#include "assets/patrimonio.h"
#include "pastoral/aconselhamento.h"
#include "school/ebd.h"
#include "school/presencas.h"
#include "finance/registrarRepasse.h"
#include "finance/resumoFinanceiro.h"
#include "finance/telaExtratos.h"
#include "panel/painel.h"
#include "panel/telaPainel.h"
#include "panel/telaPrestacao.h"
#include "treasury/folhaContagem.h"
#include "treasury/telaOrcamento.h"
#include "treasury/cadastros.h"
#include "treasury/estornos.h"
#include "bank/importarExtrato.h"
#include "members/import/exportarMembros.h"
#include "members/import/importarMembros.h"
#include "bank/conciliacao.h"
#include "treasury/transferencias.h"
#include "reports/carteiras.h"
#include "finance/balancete.h"
#include "members/conjuges.h"
#include "finance/corrigirLancamentos.h"
#include "finance/despesa.h"
#include "finance/dizimo.h"
#include "finance/ofertas.h"
#include "finance/relDOD.h"
#include "finance/relatorio_repasse.h"
#include "reports/aniversariantes.h"
#include "reports/relatorioMembros.h"
#include "reports/relatorios_casados.h"
#include "members/empresas.h"
#include "members/cadastro.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "ui/dbcontrols.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>

// Single instance pointer, reset by the destructor only when it still points at that instance.
Tfm_login *fm_login = nullptr;

namespace {

// Our own pictures: the background and the two sign-in buttons.
QPixmap background(QSize size)
{
    // Painted at run time: a diagonal gradient, two translucent strokes crossing near the top
    // left, and two centred lines of text; nothing is loaded from files.
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(22, 38, 74));
    g.setColorAt(1, QColor(70, 96, 140));
    p.fillRect(pixmap.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 40), 18));
    p.drawLine(QPointF(120, 60), QPointF(120, 200));
    p.drawLine(QPointF(75, 105), QPointF(165, 105));
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRect(0, 70, size.width(), 90), Qt::AlignHCenter, QStringLiteral("OVELIO"));
    f.setPixelSize(20);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 150, size.width(), 30), Qt::AlignHCenter, QStringLiteral("Aplicativo Gerencial para Igrejas"));
    return pixmap;
}

// With in set it draws a green disc with a right-pointing arrow, otherwise a red disc with a
// left-pointing one; the transparent fill keeps the corners see-through.
QIcon doorIcon(bool in)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(in ? QColor(40, 160, 70) : QColor(190, 50, 40));
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(4, 4, 56, 56);
    QPainterPath arrow;
    if (in) {
        arrow.moveTo(18, 26); arrow.lineTo(34, 26); arrow.lineTo(34, 16); arrow.lineTo(50, 32);
        arrow.lineTo(34, 48); arrow.lineTo(34, 38); arrow.lineTo(18, 38);
    } else {
        arrow.moveTo(46, 26); arrow.lineTo(30, 26); arrow.lineTo(30, 16); arrow.lineTo(14, 32);
        arrow.lineTo(30, 48); arrow.lineTo(30, 38); arrow.lineTo(46, 38);
    }
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
    return QIcon(pixmap);
}

// Places a label at an absolute position and sizes it to its text at creation time. A label whose
// text changes later needs adjustSize again, as FormCreate does for Label9.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y, const QString &style)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(style);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Every field is 220 by 30 pixels, and maxLength caps what can be typed: 15 for the user, 12 for
// the password, 8 for the flag.
QLineEdit *edit(QWidget *parent, const char *name, int x, int y, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, 220, 30);
    e->setMaxLength(maxLength);
    QFont f = e->font();
    f.setPixelSize(16);
    e->setFont(f);
    return e;
}

} // namespace

// buildControls and buildMenu run first because m_tela is filled with the pointers they create
// before it is registered. The window height is the client's 491 plus the menu bar, so the fixed
// size fits both.
Tfm_login::Tfm_login(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fm_login"));
    setWindowTitle(QStringLiteral(".:. OVELIO .:. Aplicativo Gerencial para Igrejas.:"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
    buildMenu();
    m_tela = {Edit1, Edit2, Edit3, Label7, sbtnLogon, sbtnLogoff, menu};
    profu::registraTelaPrincipal(&m_tela);
    setFixedSize(936, 491 + menu->sizeHint().height());
    // Centred on the primary screen when there is one; otherwise the default position is kept.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormCreate();
}

// Unregisters m_tela only when it is still the registered main screen, so a window registered
// later is left alone.
Tfm_login::~Tfm_login()
{
    if (fm_login == this)
        fm_login = nullptr;
    if (profu::telaPrincipal() == &m_tela)
        profu::registraTelaPrincipal(nullptr);
}

// Every widget sits at a fixed position over Image1, which covers the client area; layouts are
// used only inside Panel2.
void Tfm_login::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(936, 491);
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, Qt::gray);
    client->setPalette(pal);
    setCentralWidget(client);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 1, 936, 488);
    Image1->setPixmap(background(QSize(936, 488)));

    const QString white = QStringLiteral("color: white; font-family: Arial, 'DejaVu Sans'; font-size: 19px;");
    Label10 = label(client, "Label10", QStringLiteral("Versão: "), 1, 1,
                    QStringLiteral("color: red; font-weight: bold; font-family: Tahoma, 'DejaVu Sans'; font-size: 8pt;"));
    Label9 = label(client, "Label9", QString(), 52, 1, QStringLiteral("color: white; font-weight: bold; font-size: 8pt;"));
    Label2 = label(client, "Label2", QStringLiteral("Usuário"), 281, 218, white);
    Edit1 = edit(client, "Edit1", 281, 246, 15);
    ui::forceCase(Edit1, ui::CharCase::Upper); // the user name is always upper case
    Label3 = label(client, "Label3", QStringLiteral("Senha"), 517, 218, white);
    Edit2 = edit(client, "Edit2", 517, 246, 12);
    Edit2->setEchoMode(QLineEdit::Password);
    Label4 = label(client, "Label4", QStringLiteral("Flag"), 281, 288, white);
    Edit3 = edit(client, "Edit3", 281, 316, 8);
    Edit3->setStyleSheet(QStringLiteral("background: palette(button);"));
    // Buddies tie each caption to its field, so tools that read the form can name each field by
    // its caption.
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    // Tab moves through user, password and flag in that order.
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);

    Label6 = label(client, "Label6", QStringLiteral("Status"), 517, 287,
                   QStringLiteral("color: white; font-weight: bold; font-family: Georgia, 'DejaVu Serif'; font-size: 19px;"));
    Panel2 = new QFrame(client);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(517, 316, 220, 33);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    Panel2->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 200);"));
    // This placeholder text is the same one encerraSessao puts back on logoff, so the two must be
    // kept equal.
    Label7 = new QLabel(QStringLiteral("Previlégio"), Panel2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setAlignment(Qt::AlignCenter);
    Label7->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; background: transparent;"));
    Label7->setAccessibleDescription(QStringLiteral("Privilégio")); // its name is the profile it shows
    auto *panelLayout = new QHBoxLayout(Panel2);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(Label7);
    Label6->setBuddy(Panel2);

    // A link to the server that anyone on the way can read: said where people sign in.
    LabelTls = new QLabel(appSettings().semTls, client);
    LabelTls->setObjectName(QStringLiteral("LabelTls"));
    LabelTls->setGeometry(281, 360, 556, 40);
    LabelTls->setWordWrap(true);
    LabelTls->setStyleSheet(QStringLiteral("color: #ffd0d0; font-weight: bold; font-size: 8pt; background: rgba(120, 0, 0, 160);"));
    // Shown only when the setting has text; that text is also what the label displays.
    LabelTls->setVisible(!appSettings().semTls.isEmpty());

    // The two buttons sit almost on the same spot. Logon is shown and logoff hidden at start, and
    // encerraSessao swaps them back. Both handlers run inside ui::guarded.
    sbtnLogon = new QToolButton(client);
    sbtnLogon->setObjectName(QStringLiteral("sbtnLogon"));
    sbtnLogon->setGeometry(754, 259, 76, 79);
    sbtnLogon->setAutoRaise(true);
    sbtnLogon->setIcon(doorIcon(true));
    sbtnLogon->setIconSize(QSize(64, 64));
    sbtnLogon->setCursor(Qt::PointingHandCursor);
    sbtnLogon->setToolTip(QStringLiteral("Entrar"));
    sbtnLogon->setAccessibleName(QStringLiteral("Entrar"));
    connect(sbtnLogon, &QToolButton::clicked, this, [this] { ui::guarded([this] { sbtnLogonClick(); }); });
    sbtnLogoff = new QToolButton(client);
    sbtnLogoff->setObjectName(QStringLiteral("sbtnLogoff"));
    sbtnLogoff->setGeometry(751, 259, 81, 75);
    sbtnLogoff->setAutoRaise(true);
    sbtnLogoff->setIcon(doorIcon(false));
    sbtnLogoff->setIconSize(QSize(64, 64));
    sbtnLogoff->setCursor(Qt::PointingHandCursor);
    sbtnLogoff->setToolTip(QStringLiteral("Sair"));
    sbtnLogoff->setAccessibleName(QStringLiteral("Sair"));
    sbtnLogoff->hide();
    connect(sbtnLogoff, &QToolButton::clicked, this, [this] { ui::guarded([this] { sbtnLogoffClick(); }); });
    // Enter in the sign-in fields signs in.
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            // Enter does nothing while the logon button is hidden, i.e. during a sign-in or while
            // signed in; click() goes through the same guarded handler as the mouse.
            if (sbtnLogon->isVisible())
                sbtnLogon->click();
        });

    const QString decoration = QStringLiteral("color: white; font-weight: bold; font-family: Calibri, 'DejaVu Sans';");
    Label11 = label(client, "Label11", QStringLiteral("Contato"), 73, 437, decoration);
    Label1 = label(client, "Label1", QStringLiteral("www.ovelio.com.br"), 434, 393, decoration);
    Label8 = label(client, "Label8", QStringLiteral("@ovelio.igrejas"), 807, 437, decoration);
}

// Builds the whole menu from the items table in order, then applies module hiding and records the
// result.
void Tfm_login::buildMenu()
{
    menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("menu"));
    setMenuBar(menu);

    using Handler = void (Tfm_login::*)();
    // depth is 0 for the menu bar and 1 or 2 for nested menus, and member is the QAction pointer
    // to fill. A submenu item opens a menu instead of running a handler, and a caption of "-"
    // makes a separator.
    struct Item
    {
        int depth;
        QAction *Tfm_login::*member;
        const char *name;
        const char *caption;
        bool enabled;
        bool visible;
        bool submenu;
        Handler handler;
    };
    // Positions matter: the profile rules address items by their place among
    // their siblings, separators included.
    const Item items[] = {
        {0, &Tfm_login::Cadastrar1, "Cadastrar1", "Cadastrar", false, true, true, nullptr},
        {1, &Tfm_login::Membros1, "Membros1", "Membros", true, true, false, &Tfm_login::Membros1Click},
        {1, &Tfm_login::N1, "N1", "-", false, true, false, nullptr},
        {1, &Tfm_login::Conjugues1, "Conjugues1", "Casais", true, false, false, &Tfm_login::Conjugues1Click},
        {1, &Tfm_login::N8, "N8", "-", false, true, false, nullptr},
        {0, &Tfm_login::Financeiro1, "Financeiro1", "Financeiro", false, true, true, nullptr},
        {1, &Tfm_login::Entradas1, "Entradas1", "Ofertas", true, true, false, &Tfm_login::Entradas1Click},
        {1, &Tfm_login::N7, "N7", "-", false, true, false, nullptr},
        {1, &Tfm_login::Dzimos1, "Dzimos1", "Dízimos", true, true, false, &Tfm_login::Dzimos1Click},
        {1, &Tfm_login::N6, "N6", "-", false, true, false, nullptr},
        {1, &Tfm_login::Despesas1, "Despesas1", "Despesas", true, true, false, &Tfm_login::Despesas1Click},
        {1, &Tfm_login::N14, "N14", "-", false, true, false, nullptr},
        {1, &Tfm_login::Empresas1, "Empresas1", "Incluir Empresas", true, true, false, &Tfm_login::Empresas1Click},
        {1, &Tfm_login::N12, "N12", "-", false, true, false, nullptr},
        {1, &Tfm_login::AbrirMs1, "AbrirMs1", "Reabrir Mês", true, true, false, &Tfm_login::AbrirMs1Click},
        {1, &Tfm_login::N15, "N15", "-", false, true, false, nullptr},
        {1, &Tfm_login::RegistrarRepasse1, "RegistrarRepasse1", "Registrar Repasse", false, false, false,
         &Tfm_login::RegistrarRepasse1Click},
        {1, &Tfm_login::N36, "N36", "-", false, true, false, nullptr},
        {1, &Tfm_login::Transferencias1, "Transferencias1", "Transferências entre Contas", true, true, false,
         &Tfm_login::Transferencias1Click},
        {1, &Tfm_login::N37, "N37", "-", false, true, false, nullptr},
        {1, &Tfm_login::Estornos1, "Estornos1", "Estornos", true, true, false, &Tfm_login::Estornos1Click},
        {1, &Tfm_login::N41, "N41", "-", false, true, false, nullptr},
        {1, &Tfm_login::ImportarExtrato1, "ImportarExtrato1", "Importar Extrato", true, true, false,
         &Tfm_login::ImportarExtrato1Click},
        {1, &Tfm_login::N42, "N42", "-", false, true, false, nullptr},
        {1, &Tfm_login::Conciliacao1, "Conciliacao1", "Conciliação Bancária", true, true, false,
         &Tfm_login::Conciliacao1Click},
        {1, &Tfm_login::N45, "N45", "-", false, true, false, nullptr},
        {1, &Tfm_login::FolhaContagem1, "FolhaContagem1", "Folha de Contagem", true, true, false,
         &Tfm_login::FolhaContagem1Click},
        {1, &Tfm_login::N46, "N46", "-", false, true, false, nullptr},
        {1, &Tfm_login::Orcamento1, "Orcamento1", "Orçamento", true, true, false, &Tfm_login::Orcamento1Click},
        {0, &Tfm_login::Relatrios1, "Relatrios1", "Relatórios", false, true, true, nullptr},
        {1, &Tfm_login::Administrativo1, "Administrativo1", "Administrativo", false, true, true, nullptr},
        {2, &Tfm_login::Membros2, "Membros2", "Membros", true, true, false, &Tfm_login::Membros2Click},
        {2, &Tfm_login::N16, "N16", "-", true, true, false, nullptr},
        {2, &Tfm_login::Casais1, "Casais1", "Casais", true, true, false, &Tfm_login::Casais1Click},
        {2, &Tfm_login::N18, "N18", "-", true, true, false, nullptr},
        {2, &Tfm_login::ImpressodeCarteiras1, "ImpressodeCarteiras1", "Carteiras p/ Membros", true, true, false,
         &Tfm_login::ImpressodeCarteiras1Click},
        {1, &Tfm_login::N2, "N2", "-", false, true, false, nullptr},
        {1, &Tfm_login::Financeiro2, "Financeiro2", "Financeiro", false, true, true, nullptr},
        {2, &Tfm_login::DOD1, "DOD1", "DOD", true, true, false, &Tfm_login::DOD1Click},
        {2, &Tfm_login::N9, "N9", "-", false, true, false, nullptr},
        {2, &Tfm_login::Balancete1, "Balancete1", "Lançamentos por Mês", true, true, false, &Tfm_login::Balancete1Click},
        {2, &Tfm_login::N17, "N17", "-", true, true, false, nullptr},
        {2, &Tfm_login::PrestacaoContas1, "PrestacaoContas1", "Prestação de Contas Anual", true, true, false,
         &Tfm_login::PrestacaoContas1Click},
        {2, &Tfm_login::N47, "N47", "-", true, true, false, nullptr},
        {2, &Tfm_login::ExtratosDizimos1, "ExtratosDizimos1", "Extratos de Dízimos do Ano", true, true, false,
         &Tfm_login::ExtratosDizimos1Click},
        {1, &Tfm_login::N13, "N13", "-", false, true, false, nullptr},
        {1, &Tfm_login::SEDE1, "SEDE1", "SEDE", false, false, true, nullptr},
        {2, &Tfm_login::Repasse1, "Repasse1", "Repasse", true, true, false, &Tfm_login::Repasse1Click},
        {2, &Tfm_login::N21, "N21", "-", true, true, false, nullptr},
        {2, &Tfm_login::ResumoFinanceiro1, "ResumoFinanceiro1", "Resumo Financeiro", true, true, false,
         &Tfm_login::ResumoFinanceiro1Click},
        {1, &Tfm_login::N23, "N23", "-", false, true, false, nullptr},
        {0, &Tfm_login::EBD1, "EBD1", "Departamentos", false, true, true, nullptr},
        {1, &Tfm_login::Salas1, "Salas1", "EBD", false, false, true, nullptr},
        {2, &Tfm_login::Matrculas2, "Matrculas2", "Salas", true, true, false, &Tfm_login::Matrculas2Click},
        {2, &Tfm_login::N29, "N29", "-", true, true, false, nullptr},
        {2, &Tfm_login::Professores2, "Professores2", "Professores", true, true, false, &Tfm_login::Professores2Click},
        {2, &Tfm_login::N27, "N27", "-", true, true, false, nullptr},
        {2, &Tfm_login::Coordenao2, "Coordenao2", "Coordenação", false, true, false, nullptr},
        {2, &Tfm_login::N28, "N28", "-", true, true, false, nullptr},
        {2, &Tfm_login::Matrcular1, "Matrcular1", "Matricular", true, true, false, &Tfm_login::Matrcular1Click},
        {2, &Tfm_login::N26, "N26", "-", true, true, false, nullptr},
        {2, &Tfm_login::LanarPresenas1, "LanarPresenas1", "Lançar Presenças", true, true, false, &Tfm_login::LanarPresenas1Click},
        {1, &Tfm_login::N22, "N22", "-", false, true, false, nullptr},
        {1, &Tfm_login::Pastoral1, "Pastoral1", "Pastoral", false, false, false, nullptr},
        {1, &Tfm_login::N19, "N19", "-", false, true, false, nullptr},
        {1, &Tfm_login::Patrimonial1, "Patrimonial1", "Patrimonial", true, true, false, &Tfm_login::Patrimonial1Click},
        {0, &Tfm_login::GabinetePastora1, "GabinetePastora1", "Gabinete Pastoral", false, false, true, nullptr},
        {1, &Tfm_login::Aconselhamento1, "Aconselhamento1", "Aconselhamento", true, true, false, &Tfm_login::Aconselhamento1Click},
        {1, &Tfm_login::N34, "N34", "-", false, true, false, nullptr},
        {1, &Tfm_login::ControledeVisitas1, "ControledeVisitas1", "Controle de Visitas", true, true, false, &Tfm_login::ControledeVisitas1Click},
        {0, &Tfm_login::Manuteno1, "Manuteno1", "Manutenção", false, true, true, nullptr},
        {1, &Tfm_login::CadastrarUsurios1, "CadastrarUsurios1", "Gerenciar Usuários", false, true, true, nullptr},
        {2, &Tfm_login::Usu1, "Usu1", "Cadastrar/Excluir", true, true, false, &Tfm_login::Usu1Click},
        {2, &Tfm_login::N24, "N24", "-", true, true, false, nullptr},
        {2, &Tfm_login::AlterarPrivilgio1, "AlterarPrivilgio1", "Alterar Privilégio", true, true, false, &Tfm_login::AlterarPrivilgio1Click},
        {2, &Tfm_login::N31, "N31", "-", true, true, false, nullptr},
        {2, &Tfm_login::ResetarSenha1, "ResetarSenha1", "Resetar Senha", true, true, false, &Tfm_login::ResetarSenha1Click},
        {1, &Tfm_login::N4, "N4", "-", false, true, false, nullptr},
        {1, &Tfm_login::rocarSenha1, "rocarSenha1", "Trocar Sua Senha", true, true, false, &Tfm_login::rocarSenha1Click},
        {1, &Tfm_login::N25, "N25", "-", false, true, false, nullptr},
        {1, &Tfm_login::ConfiguraesGerais1, "ConfiguraesGerais1", "Configurações Gerais", true, true, false,
         &Tfm_login::ConfiguraesGerais1Click},
        {1, &Tfm_login::N20, "N20", "-", false, true, false, nullptr},
        {1, &Tfm_login::Backup1, "Backup1", "Backup", true, false, false, &Tfm_login::Backup1Click},
        {1, &Tfm_login::N30, "N30", "-", false, true, false, nullptr},
        {1, &Tfm_login::ImportarBD1, "ImportarBD1", "Importar BD", true, false, false, &Tfm_login::ImportarBD1Click},
        {1, &Tfm_login::N35, "N35", "-", false, true, false, nullptr},
        {1, &Tfm_login::Auditoria1, "Auditoria1", "Auditoria", false, true, false, &Tfm_login::Auditoria1Click},
        {1, &Tfm_login::N38, "N38", "-", false, true, false, nullptr},
        {1, &Tfm_login::Contas1, "Contas1", "Contas", false, true, false, &Tfm_login::Contas1Click},
        {1, &Tfm_login::N39, "N39", "-", false, true, false, nullptr},
        {1, &Tfm_login::Fundos1, "Fundos1", "Fundos", false, true, false, &Tfm_login::Fundos1Click},
        {1, &Tfm_login::N40, "N40", "-", false, true, false, nullptr},
        {1, &Tfm_login::Categorias1, "Categorias1", "Categorias", false, true, false, &Tfm_login::Categorias1Click},
        {1, &Tfm_login::N43, "N43", "-", false, true, false, nullptr},
        {1, &Tfm_login::ImportarMembros1, "ImportarMembros1", "Importar Membros", false, true, false,
         &Tfm_login::ImportarMembros1Click},
        {1, &Tfm_login::N44, "N44", "-", false, true, false, nullptr},
        {1, &Tfm_login::ExportarMembros1, "ExportarMembros1", "Exportar Membros", false, true, false,
         &Tfm_login::ExportarMembros1Click},
        {0, &Tfm_login::Facilidades1, "Facilidades1", "Facilidades", true, true, true, nullptr},
        {1, &Tfm_login::Aniversriantes1, "Aniversriantes1", "Aniversariantes", false, true, false, &Tfm_login::Aniversriantes1Click},
        {1, &Tfm_login::N10, "N10", "-", false, true, false, nullptr},
        {1, &Tfm_login::Contato1, "Contato1", "Contato", true, true, false, &Tfm_login::Contato1Click},
        {1, &Tfm_login::N11, "N11", "-", true, true, false, nullptr},
        {1, &Tfm_login::Painel1, "Painel1", "Painel", false, true, false, &Tfm_login::Painel1Click},
        {0, &Tfm_login::Fechar1, "Fechar1", "Fechar", true, true, false, &Tfm_login::Fechar1Click},
    };
    // parents[d] holds the latest submenu opened at depth d, so each item is added to the nearest
    // submenu above it in the table. A child must come after its parent, and a separator needs
    // depth 1 or more because it uses parents[depth - 1].
    QMenu *parents[3] = {nullptr, nullptr, nullptr};
    for (const Item &item : items) {
        QAction *action = nullptr;
        const QString caption = QString::fromUtf8(item.caption);
        if (item.submenu) {
            QMenu *sub = item.depth == 0 ? menu->addMenu(caption) : parents[item.depth - 1]->addMenu(caption);
            sub->setObjectName(QString::fromLatin1(item.name) + QStringLiteral("Menu"));
            parents[item.depth] = sub;
            // For a submenu the stored action is the one that opens it, so hiding or disabling
            // that member hides or disables the whole branch.
            action = sub->menuAction();
        } else if (caption == QLatin1String("-")) {
            action = parents[item.depth - 1]->addSeparator();
        } else {
            action = item.depth == 0 ? menu->addAction(caption) : parents[item.depth - 1]->addAction(caption);
        }
        action->setObjectName(QString::fromLatin1(item.name));
        action->setVisible(item.visible);
        // The enabled flag is applied through profu::habilita rather than setEnabled.
        profu::habilita(action, item.enabled);
        // Writes the action into the named Tfm_login member, so later code reaches every item by
        // field.
        this->*item.member = action;
        if (item.handler) {
            // The member-function pointer is copied into the lambda, which calls it on this inside
            // ui::guarded.
            const Handler handler = item.handler;
            connect(action, &QAction::triggered, this, [this, handler] { ui::guarded([this, handler] { (this->*handler)(); }); });
        }
    }
    // Runs after every item's visibility and enabled state are set, so what guardaEstadoInicial
    // receives already includes the hidden modules.
    profu::mostraModulos(menu, appSettings().modulosOcultos);
    profu::guardaEstadoInicial(menu);
}

// The version text is set after construction; adjustSize is needed because label() sized Label9
// for empty text.
void Tfm_login::FormCreate()
{
    Label9->setText(profu::VersaoExe());
    Label9->adjustSize();
}

// Closing this window ends the program: the connection is dropped if open, then the application
// quits.
void Tfm_login::closeEvent(QCloseEvent *event)
{
    if (dmConn && dmConn->zConnR.connected())
        dmConn->zConnR.disconnect();
    event->accept();
    QApplication::quit();
}

// All three fields are required; when one is missing, the user and password are cleared and the
// flag is kept. The logon button is hidden so it cannot start a second sign-in, the thread
// receives the three texts, and the wait window is shown modally. After it closes, a non-empty
// current profile is taken as a successful sign-in.
void Tfm_login::sbtnLogonClick()
{
    if (Edit1->text().isEmpty() || Edit2->text().isEmpty() || Edit3->text().isEmpty()) {
        ui::showMessage(QStringLiteral("Preenchimento dos 3 campos é Obrigatório!"));
        Edit1->clear();
        Edit2->clear();
        Edit1->setFocus();
        return;
    }
    sbtnLogon->hide();
    fm_wating = new Tfm_wating(this);
    auto *thread = new TCon(Edit1->text(), Edit2->text(), Edit3->text());
    thread->resume();
    ui::showModal(fm_wating);
    // The global is cleared right after the delete so it never points at a deleted window.
    delete fm_wating;
    fm_wating = nullptr;
    if (!profu::perfilAtual().isEmpty())
        abrePainelAoEntrar();
}

// Opens the dashboard after sign-in only for a profile that sees finances or members, and only
// when painel::abreAoEntrar returns true.
void Tfm_login::abrePainelAoEntrar()
{
    const QString perfil = profu::perfilAtual();
    if (!painel::veFinancas(perfil) && !painel::veMembros(perfil))
        return;
    try {
        if (!painel::abreAoEntrar(dmConn->zConnR))
            return;
    } catch (const db::DbError &) {
        return; // no dashboard is no reason to keep anyone from working
    }
    // The same handler as the Painel menu item.
    Painel1Click();
}

// The dashboard gets two callbacks, both parented to this window: one opens fm_bal on a given
// month, the other the members report.
void Tfm_login::Painel1Click()
{
    Tfm_painel::Acoes acoes;
    acoes.abreMes = [this](const QDate &mes) { ui::openModal(fm_bal, this, mes); };
    acoes.abreMembros = [this] { Membros2Click(); };
    ui::openModal(fm_painel, this, acoes);
}

void Tfm_login::FolhaContagem1Click()
{
    ui::openModal(fm_contagem, this);
}

void Tfm_login::Orcamento1Click()
{
    ui::openModal(fm_orcamento, this);
}

void Tfm_login::PrestacaoContas1Click()
{
    ui::openModal(fm_prestacao, this);
}

void Tfm_login::ExtratosDizimos1Click()
{
    ui::openModal(fm_extratosAnuais, this);
}

// Asks first; only a Yes ends the session.
void Tfm_login::sbtnLogoffClick()
{
    if (!ui::confirm(QStringLiteral("Você tem certeza que deseja fazer LOGOFF?")))
        return;
    encerraSessao();
}

// Used by logoff and by a restore that leaves an older or unreadable schema. The steps run in this
// order: the modeless screen and the church's datasets close, profu::logoff runs, the server
// session is told, then the fields and buttons are reset.
void Tfm_login::encerraSessao()
{
    // What is open without blocking this window goes with the user.
    if (fm_listaRepasse)
        fm_listaRepasse->close();
    // The church's accounts, funds and methods go too: the next sign-in may be another church's.
    for (db::Dataset *ds : {dmQ->zqContas, dmQ->zqFundos, dmQ->zqFormas})
        ds->close();
    // profu::logoff receives the same menu whose initial state buildMenu recorded.
    profu::logoff(menu);
    // Nobody is signed in on this session any more: no change is theirs.
    if (dmConn->zConnR.connected()) {
        try {
            // The call is made only while connected, and a DbError here does not stop the rest of
            // the logoff.
            dmConn->zConnR.setSessionStatement(QStringLiteral("login"), QStringLiteral("CALL sessao_sair()"));
        } catch (const db::DbError &) {
            // A lost session starts again without it.
        }
    }
    // The flag field keeps its text, so only the user and password need retyping.
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
    // The enter and leave buttons swap back, and Label7 returns to its placeholder.
    sbtnLogon->show();
    sbtnLogoff->hide();
    Label7->setText(QStringLiteral("Previlégio"));
    // The sign-in fields take typing again (while signed in, none does).
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        e->setReadOnly(false);
}

// qTb is passed unchanged to TQuery; the callers pair 1 with zqDespesas, 2 with zqOfertas, 3 with
// zqMembros and 4 with zqPatrimonio. Success is judged only by the dataset being active after the
// wait window closes. Otherwise the user is asked to repeat the operation, and false stops the
// caller.
bool Tfm_login::carregaTabela(int qTb, db::Dataset *dataset)
{
    auto *thread = new TQuery;
    thread->qTb = qTb;
    fmAguarde = new TfmAguarde(this);
    thread->resume();
    ui::showModal(fmAguarde);
    delete fmAguarde;
    fmAguarde = nullptr;
    if (!dataset->active()) {
        ui::showMessage(QStringLiteral("Repita a Operação!"));
        return false;
    }
    return true;
}

// Loaded only when not already open, and reused afterwards until something closes it, such as the
// dataset sweep before a restore.
void Tfm_login::Membros1Click()
{
    if (!dmQ->zqMembros->active() && !carregaTabela(3, dmQ->zqMembros))
        return;
    ui::openModal(fm_cad, this);
}

// The same pattern: loaded only when not already open.
void Tfm_login::Entradas1Click()
{
    if (!dmQ->zqOfertas->active() && !carregaTabela(2, dmQ->zqOfertas))
        return;
    ui::openModal(fm_ofer, this);
}

void Tfm_login::Patrimonial1Click()
{
    if (!dmQ->zqPatrimonio->active() && !carregaTabela(4, dmQ->zqPatrimonio))
        return;
    ui::openModal(fm_patrimonio, this);
}

void Tfm_login::Despesas1Click()
{
    // Always reloaded: other screens change the expenses.
    if (!carregaTabela(1, dmQ->zqDespesas))
        return;
    ui::openModal(fm_desp, this);
}

// The screen always starts with tb_dizimo closed.
void Tfm_login::Dzimos1Click()
{
    if (dm1->tb_dizimo->active())
        dm1->tb_dizimo->close();
    ui::openModal(fm_diz, this);
}

// A failure while opening this screen is shown as a plain message instead of reaching ui::guarded.
void Tfm_login::Balancete1Click()
{
    try {
        ui::openModal(fm_bal, this);
    } catch (const std::exception &e) {
        ui::showMessage(QString::fromUtf8(e.what()));
    }
}

void Tfm_login::DOD1Click()
{
    ui::openModal(fmDOD, this);
}

void Tfm_login::Repasse1Click()
{
    // One at a time: every transfers screen works on the same year's rows.
    if (fm_listaRepasse) {
        fm_listaRepasse->raise();
        fm_listaRepasse->activateWindow();
        return;
    }
    // The only screen here opened without blocking this window. WA_DeleteOnClose frees it when it
    // closes, and encerraSessao closes it on logoff.
    fm_listaRepasse = new Tfm_listaRepasse(this);
    fm_listaRepasse->setAttribute(Qt::WA_DeleteOnClose);
    fm_listaRepasse->show();
}

void Tfm_login::Membros2Click()
{
    ui::openModal(fm_relaMembros, this);
}

void Tfm_login::Casais1Click()
{
    ui::openModal(fm_rel_casados, this);
}

void Tfm_login::Aniversriantes1Click()
{
    ui::openModal(fm_niver, this);
}

void Tfm_login::AbrirMs1Click()
{
    ui::openModal(fmCorrigirLancamentos, this);
}

void Tfm_login::Empresas1Click()
{
    // No catch here: an error opening tb_empresa reaches the ui::guarded wrapper of the menu
    // action, and the screen does not open.
    dm1->tb_empresa->open();
    ui::openModal(fm_empresas, this);
}

void Tfm_login::Conjugues1Click()
{
    // Unlike Empresas, an open failure is shown here with the error text, and the screen is not
    // opened.
    try {
        dm1->tb_conjuge->open();
    } catch (const std::exception &e) {
        ui::errorBox(QStringLiteral("Erro na Pesquisa de Banco\r") + QString::fromUtf8(e.what()));
        return;
    }
    ui::openModal(fm_conj, this);
}

void Tfm_login::ConfiguraesGerais1Click()
{
    try {
        dm1->tbConfig->open();
    } catch (const std::exception &e) {
        ui::errorBox(QStringLiteral("Erro na Pesquisa de Banco\r") + QString::fromUtf8(e.what()));
        return;
    }
    ui::openModal(fmConfig, this);
}

void Tfm_login::Aconselhamento1Click()
{
    ui::openModal(fm_aconse, this);
}

void Tfm_login::ControledeVisitas1Click()
{
    ui::openModal(fmVisitaPastor, this);
}

void Tfm_login::Matrculas2Click()
{
    ui::openModal(fm_salas, this);
}

void Tfm_login::Professores2Click()
{
    // Both tables the screen uses are opened before it is shown.
    dm1->tb_turmas->open();
    dm1->tb_professores->open();
    ui::openModal(fm_professores, this);
}

void Tfm_login::Matrcular1Click()
{
    ui::openModal(fm_matricula, this);
}

void Tfm_login::RegistrarRepasse1Click()
{
    ui::openModal(fm_registrarRepasse, this);
}

void Tfm_login::ResumoFinanceiro1Click()
{
    ui::openModal(fm_resumoFinanceiro, this);
}

void Tfm_login::LanarPresenas1Click()
{
    // tb_turmas is opened here as well, though the screen's formShow also opens it when inactive.
    dm1->tb_turmas->open();
    ui::openModal(fm_presencas, this);
}

void Tfm_login::ImpressodeCarteiras1Click()
{
    ui::openModal(fm_carteiras, this);
}

void Tfm_login::Usu1Click()
{
    ui::openModal(fm_users, this);
}

void Tfm_login::AlterarPrivilgio1Click()
{
    ui::openModal(fmTrocaPrivilegio, this);
}

void Tfm_login::ResetarSenha1Click()
{
    ui::openModal(fmResetarSenha, this);
}

void Tfm_login::rocarSenha1Click()
{
    ui::openModal(fm_trocarSenha, this);
}

void Tfm_login::Contato1Click()
{
    ui::openModal(fm_aju, this);
}

void Tfm_login::Auditoria1Click()
{
    ui::openModal(fmAuditoria, this);
}

void Tfm_login::Contas1Click()
{
    ui::openModal(fm_contas, this);
}

void Tfm_login::Fundos1Click()
{
    ui::openModal(fm_fundos, this);
}

void Tfm_login::Categorias1Click()
{
    ui::openModal(fm_categorias, this);
}

void Tfm_login::Transferencias1Click()
{
    ui::openModal(fm_transferencias, this);
}

void Tfm_login::Estornos1Click()
{
    ui::openModal(fm_estornos, this);
}

void Tfm_login::ImportarExtrato1Click()
{
    ui::openModal(fm_importarExtrato, this);
}

void Tfm_login::Conciliacao1Click()
{
    ui::openModal(fm_conciliacao, this);
}

void Tfm_login::ImportarMembros1Click()
{
    ui::openModal(fm_importarMembros, this);
}

void Tfm_login::ExportarMembros1Click()
{
    ui::openModal(fm_exportarMembros, this);
}

namespace {
// A wait window in front of a backup or a restore, telling how far the tool went.
class Copiando : public ui::WaitDialog
{
public:
    // The bar starts with range 0 to 0, Qt's busy indicator, until progresso reports a known
    // total.
    Copiando(QWidget *parent, const QString &titulo)
        : ui::WaitDialog(parent)
    {
        setObjectName(QStringLiteral("fmCopia"));
        setWindowTitle(titulo);
        setWindowModality(Qt::ApplicationModal);
        auto *l = new QVBoxLayout(this);
        m_texto = new QLabel(titulo + QStringLiteral("..."));
        m_texto->setMinimumWidth(360);
        l->addWidget(m_texto);
        m_barra = new QProgressBar;
        m_barra->setRange(0, 0);
        l->addWidget(m_barra);
    }
    // With a total the bar runs 0 to 1000: 512 KB of 2048 KB gives 524288 * 1000 / 2097152 = 250.
    // Without a total only the kilobytes written are shown, and the bar stays busy.
    void progresso(qint64 feito, qint64 total)
    {
        if (total > 0) {
            m_barra->setRange(0, 1000);
            m_barra->setValue(int(feito * 1000 / total));
            m_texto->setText(QStringLiteral("%1 de %2 KB lidos do arquivo").arg(feito / 1024).arg(total / 1024));
        } else {
            m_texto->setText(QStringLiteral("%1 KB gravados no arquivo").arg(feito / 1024));
        }
    }

private:
    QLabel *m_texto;
    QProgressBar *m_barra;
};

// The church database of the sign-in (empty when nobody signed in).
QString bancoDaIgreja()
{
    // Taken from the live connection's parameters, not from the sign-in fields.
    return dmConn && dmConn->zConnR.connected() ? dmConn->zConnR.params().database : QString();
}
} // namespace

// Needs a signed-in church. The dialog lives on the stack and the progress lambda holds it by
// reference, which works because fazBackup returns its Resultado within this call. closeByWorker
// runs before the outcome is shown.
void Tfm_login::ExecutaBackupBD()
{
    const QString banco = bancoDaIgreja();
    if (banco.isEmpty()) {
        ui::showMessage(QStringLiteral("Entre no sistema antes de fazer o backup."));
        return;
    }
    Copiando espera(this, QStringLiteral("Fazendo o backup de %1").arg(banco));
    espera.show();
    const backup::Resultado r =
        backup::fazBackup(appSettings(), banco, [&espera](qint64 feito, qint64 total) { espera.progresso(feito, total); });
    espera.closeByWorker();
    if (r.ok)
        ui::showMessage(r.mensagem);
    else
        ui::errorBox(r.mensagem);
}

void Tfm_login::executaRestoreBD(const QString &arquivo)
{
    const QString banco = bancoDaIgreja();
    if (banco.isEmpty()) {
        ui::showMessage(QStringLiteral("Entre no sistema antes de restaurar um backup."));
        return;
    }
    // The account check comes first; the file is examined only when that passes, and the first
    // non-empty reason is shown.
    QString recusa = backup::semContaDeRestauro(appSettings(), banco);
    if (recusa.isEmpty())
        recusa = backup::motivoParaRecusar(arquivo, banco, appSettings());
    if (!recusa.isEmpty()) {
        ui::errorBox(recusa);
        return;
    }
    // Another church's backup goes over this one only when the person names this church.
    const QString origem = backup::bancoDoDump(arquivo);
    // A dump whose source database is unknown (empty) gets the ordinary confirmation, just like
    // one from this same church.
    if (!origem.isEmpty() && origem != banco) {
        const QString digitado = ui::askText(QStringLiteral("Backup de outra igreja"),
                                             QStringLiteral("O arquivo %1 é o backup do banco de dados %2, não deste (%3).\r"
                                                            "Para substituir os dados de %3 pelos de %2, digite %3:")
                                                 .arg(arquivo, origem, banco),
                                             this);
        // Leading and trailing spaces are ignored, but otherwise the match is exact, including
        // case; since banco is non-empty, an empty answer never matches.
        if (digitado.trimmed() != banco) {
            ui::showMessage(QStringLiteral("Operação Cancelada!"));
            return;
        }
    } else if (!ui::confirm(QStringLiteral("Restaurar o arquivo %1 no banco de dados %2?\rOs dados atuais deste banco serão "
                                           "substituídos pelos do arquivo.")
                                .arg(arquivo, banco))) {
        ui::showMessage(QStringLiteral("Operação Cancelada!"));
        return;
    }
    // The listings in memory show what the database held before.
    for (QObject *module : std::initializer_list<QObject *>{dm1, dmQ})
        if (module)
            for (db::Dataset *ds : module->findChildren<db::Dataset *>())
                if (!ds->updatesPending() && ds->state() == db::Dataset::State::Browse)
                    ds->close();
    Copiando espera(this, QStringLiteral("Restaurando %1").arg(banco));
    espera.show();
    // Who asked, as this workstation knows it (the restore's own account is what the server vouches for).
    const QString quem = Edit1->text();
    const backup::Resultado r = backup::restaura(
        appSettings(), banco, arquivo, [&espera](qint64 feito, qint64 total) { espera.progresso(feito, total); }, quem);
    espera.closeByWorker();
    // On failure nothing else changes, and the session stays as it was.
    if (!r.ok) {
        ui::errorBox(r.mensagem);
        return;
    }
    ui::showMessage(r.mensagem);
    // The church may now be of an older schema than this program works with:
    // nobody stays signed in to it.
    int versao = churchdb::currentSchemaVersion;
    // The starting value is the current version, but it is only compared after schemaVersion
    // succeeds; a failed read ends the session instead.
    try {
        versao = churchdb::schemaVersion(dmConn->zConnR);
    } catch (const db::DbError &e) {
        ui::showMessage(QStringLiteral("Não foi possível conferir a versão do banco de dados restaurado: a sessão foi "
                                       "encerrada.\r%1")
                            .arg(e.message()));
        encerraSessao();
        return;
    }
    // A newer schema is let through. Only an older one ends the session, with a message naming
    // both versions and the flag typed at sign-in.
    if (versao < churchdb::currentSchemaVersion) {
        ui::showMessage(QStringLiteral("O banco de dados restaurado está na versão %1 e este programa precisa da versão %2: "
                                       "a sessão foi encerrada.\rPeça ao administrador que o atualize com:\r"
                                       "ovelio-admin upgrade-church %3")
                            .arg(versao)
                            .arg(churchdb::currentSchemaVersion)
                            .arg(Edit3->text()));
        encerraSessao();
    }
}

void Tfm_login::Backup1Click()
{
    // The backup runs at once, with no confirmation.
    ExecutaBackupBD();
}

void Tfm_login::ImportarBD1Click()
{
    // Without the church's own backup account nothing can be restored: said before a file is chosen.
    const QString banco = bancoDaIgreja();
    // When nobody is signed in the account check is skipped here, and executaRestoreBD refuses
    // after the file is chosen.
    if (!banco.isEmpty()) {
        const QString semConta = backup::semContaDeRestauro(appSettings(), banco);
        if (!semConta.isEmpty()) {
            ui::errorBox(semConta);
            return;
        }
    }
    // The dumps are in the backup folder: the choice starts there.
    const QString file = ui::chooseFile(this, {}, {}, backup::pasta(appSettings()));
    // An empty choice is treated as a cancel.
    if (file.isEmpty()) {
        ui::showMessage(QStringLiteral("Operação Cancelada!"));
        return;
    }
    executaRestoreBD(file);
}

void Tfm_login::Fechar1Click()
{
    // Goes through closeEvent, so the menu's Fechar ends the whole program.
    close();
}

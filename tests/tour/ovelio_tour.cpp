// The README's tour: signs in to the demo church as a person would and
// captures the main screens into a folder, on the display it is given (under
// Xvfb from scripts/screenshots). Every step goes through the program's own
// windows, menus, buttons and keys; modal screens are reached through the
// modal driver the tests use.
#include "data/datamodules.h"
#include "db/connection.h"
#include "admin/auditoria.h"
#include "admin/usuarios.h"
#include "finance/balancete.h"
#include "finance/dizimo.h"
#include "data/dm_matriz.h"
#include "finance/registrarRepasse.h"
#include "finance/resumoFinanceiro.h"
#include "members/buscaMembros.h"
#include "members/conjuges.h"
#include "reports/carteiras.h"
#include "school/presencas.h"
#include "shell/login.h"
#include "treasury/estornos.h"
#include "treasury/folhaContagem.h"
#include "panel/telaPrestacao.h"
#include "data/dm2.h"
#include "report/report.h"
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include "bank/importarExtrato.h"
#include "members/import/importarMembros.h"
#include "bank/conciliacao.h"
#include "admin/configGeral.h"
#include "app/settings.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "ui/messages.h"
#include "ui/modal.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QCheckBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <cstdio>
#include <functional>
#include <map>

namespace {

QString g_out;
QString g_search; // whom the member search looks for
int g_failures = 0;
std::map<QString, std::function<int(QDialog *)>> g_screens;
// Messages a step expects, in order, with the answer each gets; any other is a failure.
QList<std::pair<QString, QVariant>> g_expected;

void fail(const QString &why)
{
    std::fprintf(stderr, "tour: %s\n", qPrintable(why));
    ++g_failures;
}

// Lets the window show and paint (pictures are read when shown).
void settle(QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w, 10000))
        fail(QStringLiteral("%1 was never shown").arg(w->objectName()));
    QTest::qWait(600);
}

// What a person sees: the screen around the program's windows.
void capture(const char *name)
{
    QTest::qWait(200);
    QRect shown;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown |= w->frameGeometry();
    QScreen *screen = QGuiApplication::primaryScreen();
    shown = shown.adjusted(-12, -12, 12, 12) & screen->geometry();
    const QPixmap shot = screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
    const QString file = QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(file))
        fail(QStringLiteral("could not write %1").arg(file));
    else
        std::printf("tour: %s\n", qPrintable(file));
}

int onScreen(QDialog *d)
{
    const auto it = g_screens.find(d->objectName());
    if (it != g_screens.end())
        return it->second(d);
    static const QStringList waits = {QStringLiteral("fm_wating"), QStringLiteral("fmAguarde")};
    if (waits.contains(d->objectName()))
        return d->exec();
    fail(QStringLiteral("the tour does not expect the screen %1").arg(d->objectName()));
    return QDialog::Rejected;
}

// Keys to whatever has the focus (an open menu first), as a person presses them.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *w = QApplication::activePopupWidget();
    if (!w)
        w = QApplication::focusWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (w)
        QTest::keyClick(w, Qt::Key(key), modifiers);
}

void typeIntoFocus(const QString &text)
{
    for (const QChar c : text)
        if (QWidget *w = QApplication::focusWidget())
            QTest::keyClick(w, c.toLatin1());
}

// The main menu from the keyboard: Alt alone, Right until `top`, Down into
// it, Down until `item`, Enter. False when it could not get there.
bool fromTheMenu(const QString &top, const QString &item)
{
    QMenuBar *bar = fm_login->menu;
    QTest::keyClick(fm_login, Qt::Key_Alt);
    for (int i = 0; i < 20 && !(bar->activeAction() && bar->activeAction()->text() == top); ++i)
        QTest::keyClick(bar, Qt::Key_Right);
    if (!bar->activeAction() || bar->activeAction()->text() != top)
        return false;
    QTest::keyClick(bar, Qt::Key_Down);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (int i = 0; i < 30 && !(menu->activeAction() && menu->activeAction()->text() == item); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    if (!menu->activeAction() || menu->activeAction()->text() != item)
        return false;
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
}

// The next modal window that opens (a file chooser, a printer's dialog)
// answered from the keyboard: `text` typed where its focus is, then Enter.
void answerNextDialog(const QString &text)
{
    auto *timer = new QTimer;
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() == QLatin1String("frxPreview") || !QApplication::focusWidget())
            return;
        timer->stop();
        timer->deleteLater();
        // The printer's dialog (printing to a file when there is no printer) or a file chooser:
        // the output file's field, else where the focus is.
        QWidget *field = QApplication::focusWidget();
        for (auto *edit : w->findChildren<QLineEdit *>())
            if (edit->isVisible() && edit->text().endsWith(QLatin1String(".pdf")))
                field = edit;
        field->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    });
    timer->start();
}

void typeLikeAPerson(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->clear();
    for (const QChar c : text)
        QTest::keyClick(edit, c.toLatin1());
}

// The member search from the keyboard: the name typed, Enter, Down into the list, Enter.
int searchMember(QDialog *d)
{
    auto *s = static_cast<Tfm_buscaMembros *>(d);
    d->show();
    settle(d);
    typeLikeAPerson(s->Edit1, g_search);
    QTest::keyClick(s->Edit1, Qt::Key_Return);
    QTest::qWait(300);
    QTest::keyClick(s->Edit1, Qt::Key_Down);
    QTest::keyClick(s->DBGrid1, Qt::Key_Return);
    if (d->isVisible()) {
        fail(QStringLiteral("the member search found nobody for %1").arg(g_search));
        d->close();
    }
    return 0;
}

// A screen shown, made ready by `before`, captured and closed.
std::function<int(QDialog *)> captured(const char *name, void (*before)(QDialog *) = nullptr)
{
    return [name, before](QDialog *d) {
        d->show();
        settle(d);
        if (before) {
            before(d);
            settle(d);
        }
        capture(name);
        d->close();
        return 0;
    };
}

void pressF2(QDialog *d)
{
    QTest::keyClick(d, Qt::Key_F2);
}

// While a row is typed: F2 in `field` opens no search, Esc and the window's
// button ask first and, answered Cancelar, keep `typed`; then closed with Não.
void keepsWhatIsTyped(ui::DataScreen *d, QLineEdit *field, const QString &typed, const char *what)
{
    int buscas = 0;
    g_screens[QStringLiteral("fm_buscaMembros")] = [&buscas](QDialog *) { return ++buscas, 0; };
    QTest::keyClick(field, Qt::Key_F2);
    if (buscas != 0)
        fail(QStringLiteral("F2 opened the search while %1 was typed").arg(QLatin1String(what)));
    const QString ask = QStringLiteral("Deseja salvar as alterações?");
    g_expected = {{ask, int(ui::Answer::Cancel)}, {ask, int(ui::Answer::Cancel)}};
    QTest::keyClick(d, Qt::Key_Escape);
    d->close(); // the window's button
    if (!d->isVisible() || !d->editing() || typed.isEmpty() || field->text() != typed)
        fail(QStringLiteral("Esc or the window's button dropped %1 being typed").arg(QLatin1String(what)));
    g_expected = {{ask, int(ui::Answer::No)}};
    d->close();
    if (!g_expected.isEmpty())
        fail(QStringLiteral("a question the tour expected was not asked"));
    g_screens[QStringLiteral("fm_buscaMembros")] = searchMember;
}

void tour()
{
    g_screens[QStringLiteral("fm_buscaMembros")] = searchMember;
    // 1. Signing in, from the keyboard: user, Tab, password, Tab, flag, Enter.
    settle(fm_login);
    typeLikeAPerson(fm_login->Edit1, QStringLiteral("INICIAL"));
    for (const auto &[field, text] : {std::pair{fm_login->Edit2, QStringLiteral("ovelio")}, std::pair{fm_login->Edit3, QStringLiteral("demo")}}) {
        press(Qt::Key_Tab);
        if (QApplication::focusWidget() != field)
            fail(QStringLiteral("Tab on the sign-in did not reach %1").arg(field->objectName()));
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    capture("entrada");
    // The dashboard opens by itself after the sign-in.
    g_screens[QStringLiteral("fm_painel")] = [](QDialog *d) {
        d->show();
        settle(d);
        capture("painel");
        // Its lower half: the register and the Sunday school.
        if (auto *area = d->findChild<QScrollArea *>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        settle(d);
        capture("painel_membros");
        d->close();
        return 0;
    };
    press(Qt::Key_Return);
    if (!fm_login->sbtnLogoff->isVisible()) {
        fail(QStringLiteral("the sign-in did not work"));
        return;
    }

    // 2. The member register, a member found with F2.
    g_search = QStringLiteral("ANA CAROLINA");
    g_screens[QStringLiteral("fm_cad")] = captured("membros", pressF2);
    fm_login->Membros1->trigger();

    // 3. A member's tithes, the member picked with F2 in the member search; a
    //    tithe being typed: F2 opens no search, and Esc and the window's button
    //    ask before the amount typed is dropped.
    g_search = QStringLiteral("MARIA APARECIDA");
    g_screens[QStringLiteral("fm_diz")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_diz *>(d);
        d->show();
        settle(d);
        pressF2(d);
        settle(d);
        capture("dizimos");
        s->Inserir1->trigger();
        typeLikeAPerson(s->DBEdit2, QStringLiteral("55,00"));
        keepsWhatIsTyped(s, s->DBEdit2, QStringLiteral("55,00"), "a tithe");
        return 0;
    };
    fm_login->Dzimos1->trigger();

    // 4. Last month's balance, processed, and its printout's preview.
    g_screens[QStringLiteral("frxPreview")] = captured("relatorio");
    g_screens[QStringLiteral("fm_bal")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_bal *>(d);
        d->show();
        settle(d);
        const QDate last = QDate::currentDate().addMonths(-1);
        s->ComboBox2->setCurrentIndex(s->ComboBox2->findText(QString::number(last.year())));
        s->ComboBox1->setCurrentIndex(last.month() - 1);
        s->btProcessar->click();
        settle(d);
        capture("balancete");
        s->tabResumo->setCurrentWidget(s->tbFundos);
        settle(d);
        capture("balancete_fundos");
        // The listing one payment method at a time.
        s->tabResumo->setCurrentWidget(s->tbFormas);
        s->cbForma->setCurrentIndex(s->cbForma->findText(QStringLiteral("Pix")));
        settle(d);
        capture("balancete_pix");
        s->cbForma->setCurrentIndex(0);
        s->tabResumo->setCurrentWidget(s->tbContas);
        s->btImprimir->click();
        d->close();
        return 0;
    };
    fm_login->Balancete1->trigger();

    // 4a. The treasury: the accounts with their opening balances, the funds,
    //     the deposits into the bank, a closed month's offering to reverse.
    g_screens[QStringLiteral("fm_contas")] = captured("contas");
    fm_login->Contas1->trigger();
    g_screens[QStringLiteral("fm_fundos")] = captured("fundos");
    fm_login->Fundos1->trigger();
    g_screens[QStringLiteral("fm_transferencias")] = captured("transferencias");
    fm_login->Transferencias1->trigger();
    g_screens[QStringLiteral("fm_estornos")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_estornos *>(d);
        d->show();
        settle(d);
        s->cbTipo->setCurrentText(QStringLiteral("Ofertas"));
        s->btPesquisar->click();
        settle(d);
        capture("estornos");
        d->close();
        return 0;
    };
    fm_login->Estornos1->trigger();

    // 4b. The bank's statement of this month: what the books have already,
    //     the Pix of members found by CPF and by name, a visitor's offering,
    //     the bank's fee, a bill that waits for its category.
    if (const QString ofx = qEnvironmentVariable("OVELIO_DEMO_EXTRATO"); !ofx.isEmpty()) {
        g_screens[QStringLiteral("fm_importarExtrato")] = [ofx](QDialog *d) {
            auto *s = static_cast<Tfm_importarExtrato *>(d);
            d->show();
            settle(d);
            s->edArquivo->setText(ofx);
            s->btLer->click();
            settle(d);
            if (s->tbLinhas->rowCount() == 0)
                fail(QStringLiteral("the demo's statement was not read: %1").arg(s->lbResumo->text()));
            // The first line that waits for the treasurer.
            for (int i = 0; i < s->tbLinhas->rowCount(); ++i)
                if (s->importacao().propostas[i].estado == extrato::Estado::Nova
                    && s->importacao().propostas[i].tipo == extrato::Tipo::Despesa && s->importacao().propostas[i].categoria == 0) {
                    s->tbLinhas->setCurrentCell(i, 1);
                    break;
                }
            settle(d);
            capture("importar_extrato");
            s->cancelarSemPerguntar();
            d->close();
            return 0;
        };
        fm_login->ImportarExtrato1->trigger();
    }

    // 4b''. A secretary's spreadsheet of members: its columns proposed, each
    //      row with its problems, a member already in the register beside
    //      its row. Nothing is written.
    if (const QString csv = qEnvironmentVariable("OVELIO_DEMO_MEMBROS"); !csv.isEmpty()) {
        g_screens[QStringLiteral("fm_importarMembros")] = [csv](QDialog *d) {
            auto *s = static_cast<Tfm_importarMembros *>(d);
            d->show();
            settle(d);
            s->lerArquivo(csv);
            settle(d);
            if (s->previa().linhas.isEmpty())
                fail(QStringLiteral("the demo's spreadsheet was not read: %1").arg(s->lbResumo->text()));
            for (int i = 0; i < s->previa().linhas.size(); ++i)
                if (s->previa().linhas[i].repeteMembro > 0) {
                    s->tbPrevia->setCurrentIndex(s->tbPrevia->model()->index(i, 0));
                    break;
                }
            settle(d);
            capture("importar_membros");
            s->cancelarSemPerguntar();
            d->close();
            return 0;
        };
        fm_login->ImportarMembros1->trigger();
    }

    // 4b'. The bank account's month reconciled (this month: the statement not imported yet).
    g_screens[QStringLiteral("fm_conciliacao")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_conciliacao *>(d);
        d->show();
        settle(d);
        s->cbMes->setCurrentIndex(QDate::currentDate().month() - 1);
        s->cbAno->setCurrentText(QString::number(QDate::currentDate().year()));
        s->btConciliar->click();
        settle(d);
        capture("conciliacao");
        d->close();
        return 0;
    };
    fm_login->Conciliacao1->trigger();

    // 4c. The church's Pix in the configuration, and its poster.
    g_screens[QStringLiteral("frxPreview")] = captured("cartaz_pix");
    g_screens[QStringLiteral("fmConfig")] = [](QDialog *d) {
        auto *s = static_cast<TfmConfig *>(d);
        d->show();
        settle(d);
        capture("configuracoes_pix");
        s->btCartazA5->click();
        d->close();
        return 0;
    };
    fm_login->ConfiguraesGerais1->trigger();

    // 5. A login for a member: the search picks one without an account; while the
    //    new account is being typed, F2 opens no search, and Esc and the
    //    window's button ask before anything typed is dropped.
    g_search = QStringLiteral("LUCAS GABRIEL");
    g_screens[QStringLiteral("fm_users")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_users *>(d);
        d->show();
        settle(d);
        g_expected = {{QStringLiteral("Membro não Possui Login!"), {}}};
        QTest::keyClick(d, Qt::Key_F2);
        settle(d);
        if (!s->editing())
            fail(QStringLiteral("the users screen is not typing a new account"));
        capture("usuarios");
        keepsWhatIsTyped(s, s->DBEdit1, s->DBEdit1->text(), "a new account");
        return 0;
    };
    fm_login->Usu1->trigger();

    // 6. Who changed the money: the audit trail of the last month.
    g_screens[QStringLiteral("fmAuditoria")] = [](QDialog *d) {
        auto *s = static_cast<TfmAuditoria *>(d);
        d->show();
        settle(d);
        s->BitBtn1->click();
        settle(d);
        capture("auditoria");
        d->close();
        return 0;
    };
    fm_login->Auditoria1->trigger();

    // 7. The couples: a wedding date after today typed in the grid is refused
    //    when the person clicks another couple, the row stays being edited and
    //    "Atualizar Bodas" is off until it is cancelled.
    g_screens[QStringLiteral("fm_conj")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_conj *>(d);
        d->show();
        settle(d);
        ui::DBGrid *g = s->DBGrid1;
        if (g->model()->rowCount() < 2) {
            fail(QStringLiteral("the demo church has fewer than two couples"));
            d->close();
            return 0;
        }
        g->setFocus();
        s->DBGrid1DblClick();
        settle(d);
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : g->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        if (!editor) {
            fail(QStringLiteral("the wedding date did not open for typing"));
            d->close();
            return 0;
        }
        editor->selectAll();
        QTest::keyClicks(editor, QDate::currentDate().addYears(1).toString(QStringLiteral("dd/MM/yyyy")));
        // Said when the column is left, and again when the row would move (noted on the issue).
        g_expected = {{QStringLiteral("A data do casamento não pode ser posterior a hoje!"), {}},
                      {QStringLiteral("A data do casamento não pode ser posterior a hoje!"), {}}};
        const int aqui = g->currentIndex().row();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(aqui == 0 ? 1 : 0, 0)).center());
        settle(d);
        if (!g_expected.isEmpty() || !s->editing() || s->BitBtn1->isEnabled())
            fail(QStringLiteral("a future wedding date was not held back"));
        g_expected.clear();
        capture("casais");
        s->Cancelar1->trigger();
        if (s->editing())
            fail(QStringLiteral("the refused date could not be cancelled"));
        d->close();
        return 0;
    };
    fm_login->Conjugues1->trigger();

    // 8. The Sunday school's roll: a class's Sunday opened again for
    //    correction, its quarter printed, a mark changed with Space; leaving
    //    asks before the change is dropped.
    g_screens[QStringLiteral("frxPreview")] = captured("presencas_trimestre");
    g_screens[QStringLiteral("fm_presencas")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_presencas *>(d);
        d->show();
        settle(d);
        const int adultos = s->DBLookupComboBox1->findText(QStringLiteral("ADULTOS"));
        QDate domingo = QDate::currentDate();
        domingo = domingo.addDays(-(domingo.dayOfWeek() % 7));
        s->DateEdit1->setDate(domingo);
        s->DBLookupComboBox1->setCurrentIndex(adultos);
        Q_EMIT s->DBLookupComboBox1->activated(adultos);
        settle(d);
        if (adultos < 0 || !s->aula().gravada || s->Grade->rowCount() == 0) {
            fail(QStringLiteral("the demo church has no roll of ADULTOS on %1").arg(domingo.toString(Qt::ISODate)));
            d->close();
            return 0;
        }
        s->BitBtnImprimir->click();
        // Back from the preview, the roll's window is the active one again.
        settle(d);
        d->activateWindow();
        settle(d);
        s->Grade->setFocus();
        s->Grade->setCurrentCell(1, 1);
        QTest::keyClick(s->Grade, Qt::Key_Space);
        settle(d);
        capture("presencas");
        // Esc asks before the change is dropped; "Não" drops it and stays on
        // the roll; Esc again, with nothing changed, closes it.
        const QString antes = s->Grade->item(1, 0)->text();
        g_expected = {{QStringLiteral("Deseja salvar as alterações?"), int(ui::Answer::No)}};
        QTest::keyClick(d, Qt::Key_Escape);
        if (!g_expected.isEmpty())
            fail(QStringLiteral("the roll did not ask before dropping a mark"));
        else if (!d->isVisible() || s->Grade->item(1, 0)->text() == antes)
            fail(QStringLiteral("\"Não\" on the roll did not drop the mark and stay"));
        g_expected.clear();
        QTest::keyClick(d, Qt::Key_Escape);
        if (d->isVisible())
            d->close();
        return 0;
    };
    fm_login->LanarPresenas1->trigger();

    // 9. Members' identity cards: every active member, ten to a sheet.
    g_screens[QStringLiteral("frxPreview")] = captured("carteiras_folha");
    g_screens[QStringLiteral("fm_carteiras")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_carteiras *>(d);
        d->show();
        settle(d);
        capture("carteiras");
        s->BitBtnImprimir->click();
        d->close();
        return 0;
    };
    fm_login->ImpressodeCarteiras1->trigger();

    // 10. The treasurer registers the latest closed month's transfer to headquarters.
    //     An amount typed and not saved: Esc and the window's button ask first.
    g_screens[QStringLiteral("fm_registrarRepasse")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_registrarRepasse *>(d);
        d->show();
        settle(d);
        capture("registrar_repasse");
        // The month closed again after its transfer was settled: the complement it owes.
        for (int i = 0; i < s->ComboMes->count(); ++i) {
            s->ComboMes->setCurrentIndex(i);
            Q_EMIT s->ComboMes->activated(i);
            if (s->LabelSituacao->text().contains(QStringLiteral("complemento"))) {
                settle(d);
                capture("registrar_repasse_complemento");
                break;
            }
        }
        s->ComboMes->setCurrentIndex(0);
        Q_EMIT s->ComboMes->activated(0);
        s->SpinValor->setValue(s->SpinValor->value() + 1);
        const QString ask = QStringLiteral("Deseja salvar as alterações?");
        g_expected = {{ask, int(ui::Answer::Cancel)}, {ask, int(ui::Answer::Cancel)}};
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        if (!d->isVisible() || !g_expected.isEmpty())
            fail(QStringLiteral("a typed transfer was dropped unasked"));
        g_expected = {{ask, int(ui::Answer::No)}};
        d->close();
        g_expected.clear();
        return 0;
    };
    fm_login->RegistrarRepasse1->trigger();

    // 10a. A tithe from the keyboard alone, from the main menu to the printed
    //     receipt: Alt and the arrows open Financeiro → Dízimos, F2 finds the
    //     member, Insert starts the tithe, the amount is typed, Enter walks
    //     to the last field and saves, Ctrl+P shows the receipt and Ctrl+P
    //     in the preview prints it (to a PDF file here, as there is no printer).
    g_search = QStringLiteral("PEDRO HENRIQUE");
    static QString impresso;
    impresso = QDir::temp().filePath(QStringLiteral("ovelio_recibo_impresso.pdf"));
    QFile::remove(impresso);
    g_screens[QStringLiteral("frxPreview")] = [](QDialog *d) {
        d->show();
        settle(d);
        capture("recibo");
        d->activateWindow();
        answerNextDialog(impresso);
        QTest::keyClick(d, Qt::Key_P, Qt::ControlModifier);
        QTest::qWait(500);
        if (d->isVisible())
            QTest::keyClick(d, Qt::Key_Escape);
        return 0;
    };
    g_screens[QStringLiteral("fm_diz")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_diz *>(d);
        d->show();
        settle(d);
        press(Qt::Key_F2);
        settle(d);
        const int antes = dm1->tb_dizimo->recordCount();
        press(Qt::Key_Insert);
        if (!s->editing() || QApplication::focusWidget() != s->DBEdit2) {
            fail(QStringLiteral("Insert did not start a tithe with the amount to type"));
            d->close();
            return 0;
        }
        typeIntoFocus(QStringLiteral("75,00"));
        // A second tithe of the day is asked about; Sim keeps it.
        g_expected = {{QStringLiteral("Já existe um dízimo de …"), true}};
        for (int i = 0; i < 6 && s->editing(); ++i)
            press(Qt::Key_Return);
        g_expected.clear();
        if (s->editing() || dm1->tb_dizimo->recordCount() != antes + 1) {
            fail(QStringLiteral("Enter did not save the tithe typed"));
            d->close();
            return 0;
        }
        settle(d);
        capture("dizimo_teclado");
        press(Qt::Key_P, Qt::ControlModifier);
        press(Qt::Key_Escape); // nothing being typed: Esc closes the screen
        if (d->isVisible()) {
            fail(QStringLiteral("Esc with nothing typed did not close the tithe screen"));
            d->close();
        }
        return 0;
    };
    if (!fromTheMenu(QStringLiteral("Financeiro"), QStringLiteral("Dízimos")))
        fail(QStringLiteral("the keyboard could not reach Financeiro → Dízimos"));
    if (!QFileInfo(impresso).isFile() || QFileInfo(impresso).size() == 0)
        fail(QStringLiteral("the receipt was not printed to %1").arg(impresso));

    // 10b. The last Sunday's count sheet, opened from the list and printed for
    //      the counters' signatures; the year's budget; the year's accounts.
    g_screens[QStringLiteral("frxPreview")] = captured("folha_contagem_impressa");
    g_screens[QStringLiteral("fm_contagem")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_contagem *>(d);
        d->show();
        settle(d);
        if (s->tbFolhas->rowCount() == 0) {
            fail(QStringLiteral("the demo church has no count sheet"));
        } else {
            s->abre(s->tbFolhas->item(0, 0)->data(Qt::UserRole).toInt());
            settle(d);
            capture("folha_contagem");
            s->btImprimir->click();
        }
        d->close();
        return 0;
    };
    fm_login->FolhaContagem1->trigger();
    g_screens[QStringLiteral("fm_orcamento")] = captured("orcamento");
    fm_login->Orcamento1->trigger();
    g_screens[QStringLiteral("frxPreview")] = [](QDialog *d) {
        d->show();
        settle(d);
        capture("prestacao_contas");
        // The whole printout as a PDF beside the pictures, to be read page by page.
        dt2->Report1->exportPdf(QDir::temp().filePath(QStringLiteral("ovelio_prestacao_contas.pdf")));
        d->close();
        return 0;
    };
    g_screens[QStringLiteral("fm_prestacao")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_prestacao *>(d);
        d->show();
        s->spAno->setValue(QDate::currentDate().year());
        settle(d);
        s->btVisualizar->click();
        d->close();
        return 0;
    };
    fm_login->PrestacaoContas1->trigger();

    // 11. Headquarters signs in (profile SEDE) and reads its three churches:
    //     the year's summary, a church in detail, and its printout.
    g_expected = {{QStringLiteral("Você tem certeza que deseja fazer LOGOFF?"), true}};
    fm_login->sbtnLogoff->click();
    typeLikeAPerson(fm_login->Edit1, QStringLiteral("SEDE"));
    typeLikeAPerson(fm_login->Edit2, QStringLiteral("ovelio"));
    typeLikeAPerson(fm_login->Edit3, QStringLiteral("demo"));
    fm_login->sbtnLogon->click();
    if (fm_login->Label7->text() != QLatin1String("SEDE") || !fm_login->ResumoFinanceiro1->isEnabled()) {
        fail(QStringLiteral("headquarters could not sign in and reach its summary"));
        return;
    }
    g_screens[QStringLiteral("frxPreview")] = captured("resumo_financeiro_relatorio");
    g_screens[QStringLiteral("fm_resumoFinanceiro")] = [](QDialog *d) {
        auto *s = static_cast<Tfm_resumoFinanceiro *>(d);
        d->show();
        settle(d);
        if (s->igrejas().size() < 3)
            fail(QStringLiteral("headquarters reads %1 churches, not the demo's three").arg(s->igrejas().size()));
        s->GradeIgrejas->selectRow(0);
        settle(d);
        capture("resumo_financeiro");
        s->BitBtnImprimir->click();
        d->close();
        return 0;
    };
    fm_login->ResumoFinanceiro1->trigger();
}

} // namespace

int main(int argc, char *argv[])
{
    db::Connection::initLibrary();
    ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OVELIO"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    const QStringList args = QApplication::arguments();
    const qsizetype config = args.indexOf(QStringLiteral("--config"));
    const qsizetype out = args.indexOf(QStringLiteral("--out"));
    if (config < 0 || config + 1 >= args.size() || out < 0 || out + 1 >= args.size()) {
        std::fprintf(stderr, "uso: ovelio-tour --config ARQUIVO --out PASTA\n");
        return 2;
    }
    g_out = args.at(out + 1);
    QDir().mkpath(g_out);
    try {
        setAppSettings(Settings::load(args.at(config + 1)));
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "tour: %s\n", qPrintable(e.message()));
        return 1;
    }
    // A message in the middle of the tour is a failure of the tour.
    struct Counter : ui::MessageSink
    {
        QVariant deliver(const ui::MessageRecord &m) override
        {
            // An expected text ending in "…" is the start of the message.
            const QString expected = g_expected.isEmpty() ? QString() : g_expected.front().first;
            if (!g_expected.isEmpty()
                && (m.text == expected || (expected.endsWith(u'…') && m.text.startsWith(expected.chopped(1)))))
                return g_expected.takeFirst().second;
            fail(QStringLiteral("message: ") + m.text);
            return {};
        }
    } counter;
    ui::setMessageSink(&counter);
    ui::setModalDriver(onScreen);

    fm_login = new Tfm_login;
    QObject modules;
    createDataModules(&modules);
    fm_login->show();
    QTimer::singleShot(0, [] {
        tour();
        QApplication::quit();
    });
    QApplication::exec();
    ui::setModalDriver({});
    ui::setMessageSink(nullptr);
    delete fm_login;
    return g_failures == 0 ? 0 : 1;
}

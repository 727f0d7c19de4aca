/*
 * Drives the companies screen end to end against a live database. SetUp seeds four companies whose
 * names hold accents, double quotes, a backslash, % and _. The test then saves one new company
 * through the screen, searches with F2, picks a hit, edits, deletes and closes. The search dialog
 * is driven inside a modal hook that is set up before F2 is pressed, and it fills `found`, which
 * the hook and the test body share. Each step works on the row the step before it left current, so
 * the order of the steps matters.
 */
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "members/buscaEmpresa.h"
#include "members/empresas.h"
#include "app/profu/profu.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using db::Dataset;

namespace {

class EmpresasTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // If the base setup already failed, seeding would run with no connection, so returning
        // keeps that first failure as the only one reported.
        if (HasFatalFailure())
            return;
        // The C++ `\\\\` reaches the server as `\\`, which its string escaping reads as one
        // backslash. That is why the expected name further down holds a single backslash.
        church.execute(QStringLiteral("INSERT INTO empresas (nome_empresa, cidade) VALUES ('ELÉTRICA PAULISTA LTDA', 'SP'), "
                                      "('PADARIA SÃO JOSÉ', 'SP'), ('BAR \"DO ZÉ\" \\\\ 100% NATURAL', 'RJ'), ('MERCADO_BOM', 'SP')"));
        // The screen is created after the seed, so its table opens on all four rows.
        fm_empresas = new Tfm_empresas;
        fm_empresas->show();
    }

    void TearDown() override
    {
        // The screen is deleted first, while the base class's setup is still in place.
        delete fm_empresas;
        ScreenTest::TearDown();
    }

    static void typeInto(QLineEdit *w, const QString &text) { testsupport::typeInto(w, text); }
};

TEST_F(EmpresasTest, CompaniesAreKeptAndFoundAsTyped)
{
    ASSERT_TRUE(dm1->tb_empresa->active());
    EXPECT_EQ(dm1->tb_empresa->recordCount(), 4);
    fm_empresas->Inserir1->trigger();
    typeInto(fm_empresas->DBEdit1, QStringLiteral("vidraçaria central"));
    // "12.345.678/0001-99" is exactly 18 characters, so the trailing XYZ is the part expected to
    // be cut off on save.
    typeInto(fm_empresas->DBEdit2, QStringLiteral("12.345.678/0001-99XYZ")); // 18 characters at most
    // Likewise "(11)3333-4444" (13 characters) is expected to be stored and the surplus "5555"
    // dropped.
    typeInto(fm_empresas->DBEdit9, QStringLiteral("(11)3333-44445555"));
    fm_empresas->Salvar1->trigger();
    // The name was typed in lower case and is looked up in upper case, so the saved row shows the
    // screen's upper-casing.
    EXPECT_EQ(church.query(QStringLiteral("SELECT cnpj, tel1 FROM empresas WHERE nome_empresa = 'VIDRAÇARIA CENTRAL'")).rows[0],
              db::Row({QStringLiteral("12.345.678/0001-99"), QStringLiteral("(11)3333-4444")}));

    // The search: three letters at least; quotes, backslashes, % and _ found as typed.
    QStringList found;
    // `text` and `pick` are copied into the hook, while `found` is shared by reference so the test
    // body sees what the dialog listed.
    auto search = [&](const QString &text, bool pick) {
        modal->on(QStringLiteral("fm_buscaEmpresa"), [&, text, pick](QDialog *d) {
            auto *s = static_cast<Tfm_buscaEmpresa *>(d);
            d->show();
            s->Edit1->setText(text);
            QTest::keyClick(s->Edit1, Qt::Key_Return);
            found.clear();
            // The names are read straight from the search dataset. The active check makes a
            // refused search produce an empty list.
            for (int r = 0; dmQ->zqEmpresas->active() && r < dmQ->zqEmpresas->recordCount(); ++r)
                found << dmQ->zqEmpresas->valueAt(r, dmQ->zqEmpresas->fieldIndex(QStringLiteral("nome_empresa"))).toString();
            if (pick && !found.isEmpty()) {
                // A click on the first row's centre makes it current, and the following
                // double-click picks it.
                const QRect rect = s->DBGrid1->visualRect(s->DBGrid1->model()->index(0, 0));
                QTest::mouseClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, rect.center());
            } else if (found.isEmpty()) {
                // A double-click on an empty grid picks nothing and leaves the search open.
                QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 200));
                EXPECT_TRUE(d->isVisible());
            }
            d->close();
            return 0;
        });
        // F2 on the name field is what opens the search while the screen is browsing.
        QTest::keyClick(fm_empresas->DBEdit1, Qt::Key_F2);
    };
    // Earlier messages are cleared, so only the short-search warning is compared.
    messages->records.clear();
    search(QStringLiteral("PA"), false);
    EXPECT_EQ(messages->texts(), QStringList({QStringLiteral("Preencha Pelo Menos 3 Caracteres Para a Busca!")}));
    EXPECT_TRUE(found.isEmpty());
    // If these were wildcards, "A_S" would match "PADARIA SÃO" (the `_` standing for the space)
    // and "%%%" would match every row. Both empty results show the characters are searched
    // literally.
    const struct
    {
        const char *text;
        QStringList names;
    } searches[] = {
        {"\"DO ZÉ\"", {QStringLiteral("BAR \"DO ZÉ\" \\ 100% NATURAL")}},
        {"\\ 100%", {QStringLiteral("BAR \"DO ZÉ\" \\ 100% NATURAL")}},
        {"O_B", {QStringLiteral("MERCADO_BOM")}},
        {"A_S", {}},
        {"%%%", {}},
    };
    for (const auto &c : searches) {
        search(QString::fromUtf8(c.text), false);
        EXPECT_EQ(found, c.names) << c.text;
    }
    // A pick positions the screen on the company.
    search(QStringLiteral("PADARIA"), true);
    // The pick moves the screen onto the chosen company, so its name appears in the edit.
    EXPECT_EQ(fm_empresas->DBEdit1->text(), QStringLiteral("PADARIA SÃO JOSÉ"));

    // Editing: F2 does nothing then.
    fm_empresas->Editar1->trigger();
    typeInto(fm_empresas->DBEdit7, QStringLiteral("osasco"));
    // Cleared so that any dialog opened by the F2 below would show up here.
    modal->shown.clear();
    QTest::keyClick(fm_empresas->DBEdit7, Qt::Key_F2);
    EXPECT_TRUE(modal->shown.isEmpty());
    fm_empresas->Salvar1->trigger();
    // "osasco" is saved upper-cased, on the same row the pick positioned.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM empresas WHERE nome_empresa = 'PADARIA SÃO JOSÉ' AND cidade = 'OSASCO'")), 1);

    // The queued true answers the delete confirmation.
    messages->answers << true;
    fm_empresas->Excluir1->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM empresas WHERE nome_empresa = 'PADARIA SÃO JOSÉ'")), 0);

    // Closing lets the table go.
    fm_empresas->close();
    // After close, the screen's table is no longer open.
    EXPECT_FALSE(dm1->tb_empresa->active());
}

} // namespace

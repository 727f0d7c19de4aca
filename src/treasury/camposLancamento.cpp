/*
 * Builds the method, account and fund lists that entry screens bind to their dataset, and fills
 * those three fields for a new entry. The lists read the shared datasets zqFormas, zqContas and
 * zqFundos on dmQ: camposLancamento opens any that are closed, and recarregaListas refreshes them.
 * When a method is picked while the screen's row is being inserted or edited, that method's
 * account, if it has one, is copied into the row. preenchePadroes looks up the method's account in
 * zqFormas only while that dataset is open; otherwise the account falls back to 1.
 */
#include "treasury/camposLancamento.h"

#include "data/dmQry.h"
#include "db/dataset.h"
#include "app/telas.h"
#include "ui/dbcontrols.h"

#include <QGridLayout>
#include <QLabel>

namespace tesouraria {

namespace {

// Shows the "nome" column of itens and writes the chosen item's chave value into campo on source's
// current row.
ui::DBLookupComboBox *lista(const char *nome, const QString &acessivel, db::DataSource *source, const QString &campo,
                            db::DataSource *itens, const QString &chave)
{
    auto *c = new ui::DBLookupComboBox;
    c->setObjectName(QString::fromLatin1(nome));
    c->setAccessibleName(acessivel);
    c->setListSource(itens);
    c->setKeyField(chave);
    c->setListField(QStringLiteral("nome"));
    c->setDataSource(source);
    c->setDataField(campo);
    c->setMinimumWidth(150);
    return c;
}

// An open dataset is refreshed and a closed one is opened, so either way it ends up holding the
// current rows.
void abre(db::Dataset *ds)
{
    if (ds->active())
        ds->refresh();
    else
        ds->open();
}

} // namespace

void recarregaListas()
{
    abre(dmQ->zqContas);
    abre(dmQ->zqFundos);
    abre(dmQ->zqFormas);
}

CamposLancamento camposLancamento(QGridLayout *grid, int row, int col, db::DataSource *source, const QString &fundo)
{
    // Read once a session (the screens that change them read them again):
    // opening an entry screen costs no round trip for them.
    for (db::Dataset *ds : {dmQ->zqContas, dmQ->zqFundos, dmQ->zqFormas})
        if (!ds->active())
            ds->open();
    CamposLancamento c;
    c.forma = lista("cbForma", QStringLiteral("Forma de pagamento"), source, QStringLiteral("cod_forma"), dmQ->dsZqFormas,
                    QStringLiteral("cod_forma"));
    c.conta = lista("cbConta", QStringLiteral("Conta"), source, QStringLiteral("cod_conta"), dmQ->dsZqContas,
                    QStringLiteral("cod_conta"));
    c.fundo = lista("cbFundo", fundo, source, QStringLiteral("cod_fundo"), dmQ->dsZqFundos, QStringLiteral("cod_fundo"));
    c.rotuloForma = telas::captioned(grid, row, col, QStringLiteral("Forma"), c.forma);
    c.rotuloConta = telas::captioned(grid, row, col + 1, QStringLiteral("Conta"), c.conta);
    c.rotuloFundo = telas::captioned(grid, row, col + 2, fundo, c.fundo);
    // The method's own account, where the church set one.
    ui::DBLookupComboBox *conta = c.conta;
    // QComboBox::activated fires only on a user's choice, so setting the combo from code does not
    // trigger this handler again.
    QObject::connect(c.forma, &QComboBox::activated, c.forma, [source, conta](int) {
        db::Dataset *ds = source->dataset();
        // A row in browse state is left untouched: the choice is shown, but no field is written.
        if (!ds || (ds->state() != db::Dataset::State::Insert && ds->state() != db::Dataset::State::Edit))
            return;
        const QVariant forma = ds->field(QStringLiteral("cod_forma")).value();
        db::Dataset *formas = dmQ->zqFormas;
        // locate moves zqFormas' current row to the chosen method, so the field read next belongs
        // to that method.
        if (formas->locate(QStringLiteral("cod_forma"), forma)) {
            const QVariant padrao = formas->field(QStringLiteral("cod_conta")).value();
            // A null or zero account means the method has none, so the account already chosen
            // stays.
            if (!padrao.isNull() && padrao.toInt() > 0) {
                ds->field(QStringLiteral("cod_conta")).setValue(padrao);
                // findData gives -1 for an account missing from the list, and the combo then shows
                // nothing.
                conta->setCurrentIndex(conta->findData(padrao));
            }
        }
    });
    return c;
}

// Only null fields are filled, so values already set stay. Example: with the method null it
// becomes 1; if zqFormas is open and method 1 has account 4, the account becomes 4, otherwise 1.
void preenchePadroes(db::Dataset *entrada)
{
    db::Field forma = entrada->field(QStringLiteral("cod_forma"));
    if (forma.isNull())
        forma.setValue(1);
    db::Field conta = entrada->field(QStringLiteral("cod_conta"));
    if (conta.isNull()) {
        QVariant padrao = 1;
        db::Dataset *formas = dmQ->zqFormas;
        if (formas->active() && formas->locate(QStringLiteral("cod_forma"), forma.value())
            && !formas->field(QStringLiteral("cod_conta")).isNull())
            padrao = formas->field(QStringLiteral("cod_conta")).value();
        conta.setValue(padrao);
    }
    db::Field fundo = entrada->field(QStringLiteral("cod_fundo"));
    if (fundo.isNull())
        fundo.setValue(1);
}

} // namespace tesouraria

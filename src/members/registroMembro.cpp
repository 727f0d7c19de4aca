/*
 * Shared behaviour for a member's small record screens: one dataset and its table name, reloaded
 * when the screen is shown, with menu handlers that pass insert, edit, save, delete and cancel on
 * to profu. Subclasses build the controls, set m_firstEdit and m_reportReloadError, and then call
 * finishLayout.
 */
#include "members/registroMembro.h"

#include "app/profu/profu.h"
#include "db/dataset.h"
#include "app/telas.h"

#include <QGridLayout>
#include <QMenuBar>

TfmRegistroMembro::TfmRegistroMembro(QWidget *parent, const QString &name, const QString &caption,
                                     db::Dataset *query, const QString &table)
    : ui::DataScreen(parent), m_query(query), m_table(table)
{
    setObjectName(name);
    setEditedDataset(query);
    setWindowTitle(caption);
}

void TfmRegistroMembro::finishLayout()
{
    telas::wireMenu(this, this);
    telas::fixAndCentre(this);
}

void TfmRegistroMembro::FormShow()
{
    if (m_reportReloadError)
        telas::recarregaOuAvisa(m_query, m_table);
    else
        telas::recarregaDoMembro(m_query, m_table);
}

void TfmRegistroMembro::Inserir1Click()
{
    profu::campos(this, false);
    if (m_firstEdit)
        m_firstEdit->setFocus();
    profu::insQRY(MainMenu1, m_query);
}

void TfmRegistroMembro::Editar1Click()
{
    profu::campos(this, false);
    profu::edtQRY(MainMenu1, m_query);
}

// profu::campos(this, true) runs only when the dataset is back in Browse state after the save;
// otherwise the screen is left as it was.
void TfmRegistroMembro::Salvar1Click()
{
    profu::salvaQRY(MainMenu1, m_query, this);
    if (m_query->state() == db::Dataset::State::Browse)
        profu::campos(this, true);
}

void TfmRegistroMembro::Excluir1Click()
{
    profu::delQRY(m_query);
}

void TfmRegistroMembro::Cancelar1Click()
{
    profu::cancelQRY(MainMenu1, m_query);
    profu::campos(this, true);
}

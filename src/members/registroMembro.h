#pragma once

#include "ui/datascreen.h"

class QAction;
class QMenuBar;
namespace db {
class Dataset;
}

// The small record screens of a member (children, parents, church history):
// one query reloaded for the member dmQ->zqMembros stands on, the record menu
// and its six handlers.
class TfmRegistroMembro : public ui::DataScreen
{
    Q_OBJECT
public:
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void FormShow();
    virtual void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();

protected:
    TfmRegistroMembro(QWidget *parent, const QString &name, const QString &caption, db::Dataset *query,
                      const QString &table);
    // After the controls are made: the menu, fixed size, centred.
    void finishLayout();
    void formShow() override { FormShow(); }
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }

    // The edit that takes the focus on "Inserir".
    QWidget *m_firstEdit = nullptr;
    // Whether a failed reload says "Erro na Pesquisa!" (else the error surfaces).
    bool m_reportReloadError = true;

private:
    db::Dataset *m_query;
    QString m_table;
};

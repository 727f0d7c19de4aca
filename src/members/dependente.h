#pragma once

#include "members/registroMembro.h"

namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Cadastrar Filhos(as)": the children of the current member.
class Tfm_dep : public TfmRegistroMembro
{
    Q_OBJECT
public:
    explicit Tfm_dep(QWidget *parent = nullptr);
    ~Tfm_dep() override;

    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit1;
    ui::DBGrid *DBGrid1;

    void Inserir1Click() override;
};

extern Tfm_dep *fm_dep;

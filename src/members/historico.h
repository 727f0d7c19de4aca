#pragma once

#include "members/registroMembro.h"

namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Cadastro de Histórico": the church history of the current member.
class Tfm_hist : public TfmRegistroMembro
{
    Q_OBJECT
public:
    explicit Tfm_hist(QWidget *parent = nullptr);
    ~Tfm_hist() override;

    ui::DBEdit *DBEdit4, *DBEdit1, *DBEdit2, *DBEdit8, *DBEdit9, *DBEdit5;
    ui::DBGrid *DBGrid1;
};

extern Tfm_hist *fm_hist;

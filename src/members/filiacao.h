#pragma once

#include "members/registroMembro.h"

namespace ui {
class DBEdit;
class DBGrid;
} // namespace ui

// "Cadastrar Filiação": the parents of the current member.
class Tfm_fili : public TfmRegistroMembro
{
    Q_OBJECT
public:
    explicit Tfm_fili(QWidget *parent = nullptr);
    ~Tfm_fili() override;

    ui::DBEdit *DBEdit2, *DBEdit3, *DBEdit4, *DBEdit5, *DBEdit10, *DBEdit12;
};

extern Tfm_fili *fm_fili;

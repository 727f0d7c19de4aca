#pragma once

#include "ui/datascreen.h"

#include <QVariant>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class DBGrid;
}

// "Buscar Empresas": finds a company by part of its name; a double-click on a
// company serves the screen that asked (the expense screen takes its name, the
// companies screen moves to it).
class Tfm_buscaEmpresa : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_buscaEmpresa(QWidget *parent = nullptr);
    ~Tfm_buscaEmpresa() override;

    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QLabel *lbResultado; // what the search found, said in the window
    ui::DBGrid *DBGrid1;

    void Edit1Change();
    void Edit1KeyPress();
    void BitBtn1Click();
    void DBGrid1DblClick();
    void FormClose();

    // A caller says, while it exists, what a pick does for it (name and cod_emp).
    // Places: 1 the expense screen, 2 the companies screen.
    static void aoEscolher(QObject *caller, int place, std::function<void(const QString &, const QVariant &)> step);

protected:
    void formClose() override { FormClose(); }
};

extern Tfm_buscaEmpresa *fm_buscaEmpresa;

#pragma once

#include "ui/datascreen.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class DBGrid;
}

// "Buscar Membros": finds members by part of the name; a double-click picks
// one, leaving it the current row of dmQ->zqMembros, and prepares the screen
// that asked for it.
class Tfm_buscaMembros : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_buscaMembros(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QLabel *lbResultado; // what the search found, said in the window
    ui::DBGrid *DBGrid1;

    void FormShow();
    void Edit1Change();
    void Edit1KeyPress();
    void BitBtn1Click();
    void DBGrid1DblClick();

    // A caller screen says, while it exists, what a pick does for it. The
    // steps run in the order of their place: 1 tithes, 2 teachers, 3 members,
    // 4 counselling, 5 users, 6 change privilege, 7 reset password, 8 visits.
    static void aoEscolher(QObject *caller, int place, std::function<void()> step);

    // Whether the person picked a member before the search closed.
    bool escolheu() const { return m_escolheu; }
    // Opens the search for the caller, modally; true when a member was picked
    // (false: the caller must be left without one).
    static bool procura(QWidget *caller);

protected:
    void formShow() override { FormShow(); }

private:
    bool m_escolheu = false;
};

extern Tfm_buscaMembros *fm_buscaMembros;

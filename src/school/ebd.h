#pragma once

#include "ui/datascreen.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
namespace ui {
class DBGrid;
class DBLookupComboBox;
} // namespace ui

// The Sunday school: its classes, its teachers, who teaches which class, and
// who is enrolled in each.

// "Cadastrar Sala da E.B.D."
class Tfm_salas : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_salas(QWidget *parent = nullptr);
    ~Tfm_salas() override;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void BitBtn1Click();
    void DBGrid1DblClick();

protected:
    void formShow() override;
};

// "Cadastro de Professores".
class Tfm_professores : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_professores(QWidget *parent = nullptr);
    ~Tfm_professores() override;
    QLabel *Label1, *Label2;
    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1, *BitBtn3;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void ComboBox1Change();
    void FormKeyDown(int key);
    void DBGrid1DblClick();
    void BitBtn3Click();
    void membroEscolhido();
    // "Imprimir": the teachers the screen lists, under their situation.
    void BitBtn1Click();

protected:
    void formShow() override;
    bool previewKey(QKeyEvent *event) override;
    void formClose() override;
};

// "Alocar Professor na Turma".
class Tfm_profTurma : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_profTurma(QWidget *parent = nullptr);
    ~Tfm_profTurma() override;
    QLabel *Label1, *Label2;
    ui::DBLookupComboBox *DBLookupComboBox1, *DBLookupComboBox2;
    QPushButton *BitBtn1, *BitBtn2;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void DBLookupComboBox1Click();
    void BitBtn2Click();
    void DBGrid1DblClick();

protected:
    void formShow() override;
    void formClose() override;
};

// "Matricular Alunos na EBD".
class Tfm_matricula : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_matricula(QWidget *parent = nullptr);
    ~Tfm_matricula() override;
    ui::DBLookupComboBox *DBLookupComboBox1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void DBLookupComboBox1Click();
    void FormKeyDown(int key);
    void DBGrid1DblClick();
    void membroEscolhido();
    // "Imprimir": the class's enrolled members (or every class's) with the totals.
    void BitBtn1Click();

protected:
    bool previewKey(QKeyEvent *event) override;
    void formShow() override;
    void formClose() override;
};

extern Tfm_salas *fm_salas;
extern Tfm_professores *fm_professores;
extern Tfm_profTurma *fm_profTurma;
extern Tfm_matricula *fm_matricula;

#pragma once

#include "ui/datascreen.h"

#include <QDate>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
namespace ui {
class DBGrid;
class MaskEdit;
}

// The wedding anniversaries ("bodas") and the completed years behind them.
namespace bodas {
// The 101 texts: position p names p + 1 completed years, the last says the date is missing.
const QStringList &lista();
// Whole years from the wedding to that day, by the calendar: an anniversary
// is reached on its day (a 29 February wedding on 1 March in other years).
int anosCompletos(const QDate &casamento, const QDate &hoje);
// The text at a position; empty outside the list.
QString texto(int posicao);
} // namespace bodas

// "Cadastro de Casais": which married members form a couple, their wedding
// date and the anniversary they have reached.
class Tfm_conj : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_conj(QWidget *parent = nullptr);
    ~Tfm_conj() override;

    ui::DBGrid *DBGrid1, *DBGrid2;
    QRadioButton *RadioButton1, *RadioButton2;
    QLineEdit *Edit1;
    QLabel *Label1, *Label2;
    ui::MaskEdit *MaskEdit1;
    QPushButton *BitBtn1;
    QComboBox *ComboBox1; // the anniversary texts (hidden)
    QMenuBar *MainMenu1;
    QAction *Inserir1, *Editar1, *Salvar1, *Excluir1, *Cancelar1, *Fechar1;

    void FormShow();
    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void Edit1Change();
    void DBGrid2DblClick();
    void DBGrid1DblClick();
    void DBGrid1ColExit();
    void BitBtn1Click();

protected:
    void formShow() override { FormShow(); }
    void saveEdits() override;
    void cancelEdits() override { Cancelar1Click(); }

private:
    void candidatos(const QString &sexo);
    bool casalNovo() const;
    void recomeca(); // labels, date, candidates and grids as at the start
    void fimDaDataNaGrade();
    bool m_dataNaGrade = false; // the grid's date cell is open
};

extern Tfm_conj *fm_conj;

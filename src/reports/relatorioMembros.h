#pragma once

#include "ui/datascreen.h"

#include <QStringList>
#include <QVariantMap>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
namespace ui {
class DBGrid;
}

// "Relatórios de Membros": the members that meet one criterion (a civil
// status with a sex, a licence category, a profession, a blood type, a sex,
// or an age range), listed into dmQ.zqRelaDOD, and their printout.
class Tfm_relaMembros : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_relaMembros(QWidget *parent = nullptr);
    ~Tfm_relaMembros() override;

    QGroupBox *GroupBox1;
    QRadioButton *RadioButton1;
    QComboBox *ComboBox1;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void ComboBox1Change();
    void Edit1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void Fechar1Click();

protected:
    void formShow() override { FormShow(); }

private:
    void colunas(const QString &quinta);
};

extern Tfm_relaMembros *fm_relaMembros;

// The member reports' criteria, also used where members are chosen by them.
namespace criteriosDeMembros {
// The criteria's keys (kept in code and in the listing's column names).
QStringList nomes();
// The caption people read for a key ("CAT_CNH": "CNH por categoria").
QString legenda(const QString &nome);
// A list of the criteria: their captions shown, each with its key as the item's data.
void preenche(QComboBox *lista);
// What a criterion needs typed: nothing, a text, or an age range.
enum class Entrada { Nenhuma, Texto, Idade };
Entrada entrada(const QString &nome);
// The condition on `membros` (without WHERE) and its parameters; falta holds
// the message to show when what the criterion needs was not typed.
struct Condicao
{
    QString sql;
    QVariantMap params;
    QString falta;
};
Condicao condicao(const QString &nome, const QString &texto, const QString &de, const QString &ate);
} // namespace criteriosDeMembros

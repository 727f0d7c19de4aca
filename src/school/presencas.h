#pragma once

#include "ui/datascreen.h"

#include <QDate>
#include <QList>
#include <QString>

class QAction;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
namespace db {
class Connection;
class DataSource;
class Dataset;
} // namespace db
namespace ui {
class DBLookupComboBox;
}

// The Sunday school's roll: a class's meeting on a day, who of its pupils was
// there, and the visitors, Bibles and offering counted in class.
namespace presencas {

struct Aluno
{
    int codMem = 0;
    QString nome;
    bool presente = false;
};

struct Aula
{
    int turma = 0;
    QDate data;
    bool gravada = false; // already on the server: opened for correction
    int visitantes = 0;
    int biblias = 0;
    qint64 ofertaCentavos = 0;
    QList<Aluno> alunos; // by name
};

// The class's meeting of that day as saved, with the pupils enrolled since
// (absent); or a new one with the class's enrolled pupils, all absent.
Aula abre(db::Connection &connection, int turma, const QDate &data);
// The meeting and every pupil's mark, in one transaction; saved again, the
// same day of the same class is corrected, never doubled. A day after today
// or a negative count is refused (db::DbError).
void grava(db::Connection &connection, const Aula &aula);

// The quarter a day falls in: its first and last days.
QDate inicioDoTrimestre(const QDate &dia);
QDate fimDoTrimestre(const QDate &dia);

// The quarter's figures of a class: each pupil's presences over the meetings
// they were on the roll of, each meeting's counts, and the class's average
// (presences over roll places, in percent; -1 without meetings).
struct Trimestre
{
    double media = -1;
    int aulas = 0;
};
// Fills the two report sources (pupils, meetings) and returns the totals.
Trimestre trimestre(db::Dataset *alunos, db::Dataset *aulas, int turma, const QDate &dia);

} // namespace presencas

// "Lançar Presenças".
class Tfm_presencas : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_presencas(QWidget *parent = nullptr);
    ~Tfm_presencas() override;

    ui::DBLookupComboBox *DBLookupComboBox1; // the class
    QDateEdit *DateEdit1;                    // the day
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *lbSituacao, *lbPresentes;
    QTableWidget *Grade;
    QSpinBox *SpinVisitantes, *SpinBiblias;
    QDoubleSpinBox *SpinOferta;
    QPushButton *BitBtnGravar, *BitBtnImprimir;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    // The class or the day chosen: their roll (after asking about unsaved marks).
    void escolheAula();
    // Space on a pupil, or a click on the mark.
    void alterna(int row);
    void BitBtnGravarClick();
    // The class's quarter of the chosen day, printed.
    void BitBtnImprimirClick();
    const presencas::Aula &aula() const { return m_aula; }

protected:
    bool previewKey(QKeyEvent *event) override;
    void formShow() override;
    bool unsavedWork() const override { return m_alterada; }
    void saveEdits() override { BitBtnGravarClick(); }
    // "Não": the marks typed are dropped and the day shows what is saved.
    void cancelEdits() override;

private:
    void mostra();
    void contaPresentes();
    void marcaAlterada();

    presencas::Aula m_aula;
    bool m_alterada = false;
    bool m_mostrando = false;
    int m_turmaMostrada = -1;
    QDate m_dataMostrada;
    db::Dataset *m_alunos, *m_aulas;
    db::DataSource *m_dsAlunos, *m_dsAulas;
};

extern Tfm_presencas *fm_presencas;

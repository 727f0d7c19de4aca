#pragma once

#include "ui/datascreen.h"

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
namespace db {
class DataSource;
}
namespace ui {
class DBEdit;
class DBGrid;
class DBMemo;
} // namespace ui

// What the two pastoral screens share: a member chosen through the member
// search, whose rows (notes or visits) the table shows newest first. A search
// closed without a pick leaves no member and no rows at all.
class TelaPastoral : public ui::DataScreen
{
    Q_OBJECT
public:
    using ui::DataScreen::DataScreen;
    QLineEdit *Edit1 = nullptr; // the chosen member's name
    QMenuBar *MainMenu1 = nullptr;
    QAction *Inserir1 = nullptr, *Editar1 = nullptr, *Salvar1 = nullptr, *Excluir1 = nullptr, *Cancelar1 = nullptr,
            *Fechar1 = nullptr, *Historico1 = nullptr;

    void FormKeyDown(int key);

protected:
    // The member search's step for this screen (place in the search's order).
    void escolhaPelaBusca(int place);
    virtual void membroEscolhido() = 0;
    // Links the table to the picked member and opens it.
    void abreDoMembro();
    db::Dataset *tabela() const { return editedDataset(); }
    void menu(const QString &historico);
    // "Editar": the member's current row, with its message when no member is chosen.
    void edita(const QString &semMembro, QWidget *foco);
    // The history opens only while browsing a chosen member (else its message).
    bool podeVerHistorico();
    bool previewKey(QKeyEvent *event) override;

private:
    bool m_escolheu = false;
};

// "Aconselhamento Pastoral": the pastor's dated notes of counselling meetings.
class Tfm_aconse : public TelaPastoral
{
    Q_OBJECT
public:
    explicit Tfm_aconse(QWidget *parent = nullptr);
    ~Tfm_aconse() override;

    QLabel *Label1, *Label2;
    ui::DBEdit *DBEdit1;
    ui::DBMemo *DBMemo1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void VerHistorico1Click();

protected:
    void formShow() override;
    void membroEscolhido() override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }
};

// What both history screens are: the member's name, the dates in a grid and
// the text of the one chosen beside it, read only.
class HistoricoPastoral : public ui::DataScreen
{
    Q_OBJECT
public:
    QLabel *Label1, *Label2;
    QPushButton *BitBtn1;
    ui::DBGrid *DBGrid1;
    ui::DBMemo *DBMemo1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

protected:
    struct Layout
    {
        QString titulo;  // before the member's name
        db::DataSource *fonte;
        QString coluna;  // the dates' caption
        int largura;     // the dates' width
        QString campo;   // the text shown beside
        QString rotulo;  // its caption
    };
    HistoricoPastoral(QWidget *parent, const Layout &layout);
};

// "Histórico de Aconselhamentos": the member's meetings by date.
class Tfm_histAconse : public HistoricoPastoral
{
    Q_OBJECT
public:
    explicit Tfm_histAconse(QWidget *parent = nullptr);
    ~Tfm_histAconse() override;

protected:
    void formShow() override;
};

// "Controle de Visita Pastoral": the pastor's visits to members.
class TfmVisitaPastor : public TelaPastoral
{
    Q_OBJECT
public:
    explicit TfmVisitaPastor(QWidget *parent = nullptr);
    ~TfmVisitaPastor() override;

    QLabel *Label1, *Label2, *Label4;
    QDateEdit *DateTimePicker1;
    ui::DBMemo *DBMemo1;

    void Inserir1Click();
    void Editar1Click();
    void Salvar1Click();
    void Excluir1Click();
    void Cancelar1Click();
    void HistoricodeVisitas1Click();

protected:
    void formShow() override;
    void membroEscolhido() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void saveEdits() override { Salvar1Click(); }
    void cancelEdits() override { Cancelar1Click(); }

private:
    void dataDaVisita(); // the picker follows the visit shown
};

// "Histórico de Visitas".
class TfmHistVisitas : public HistoricoPastoral
{
    Q_OBJECT
public:
    explicit TfmHistVisitas(QWidget *parent = nullptr);
    ~TfmHistVisitas() override;

protected:
    void formShow() override;
};

extern Tfm_aconse *fm_aconse;
extern Tfm_histAconse *fm_histAconse;
extern TfmVisitaPastor *fmVisitaPastor;
extern TfmHistVisitas *fmHistVisitas;

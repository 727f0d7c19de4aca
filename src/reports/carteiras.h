#pragma once

#include <QHash>
#include <QList>

#include "ui/datascreen.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPainter;
class QPushButton;
class QRadioButton;
namespace db {
class DataSource;
class Dataset;
} // namespace db
namespace report {
class Report;
}
namespace ui {
class DBGrid;
}

// Members' identity cards: ID-1 size (85.6 x 54 mm, a bank card's), ten to an
// A4 sheet in two columns and five rows, with crop marks outside the block.
namespace db {
class Connection;
}

namespace carteiras {

constexpr double larguraMm = 85.6;
constexpr double alturaMm = 54.0;
constexpr int colunas = 2;
constexpr int linhas = 5;
constexpr int porFolha = colunas * linhas;

struct Carteira
{
    int codigo = 0;
    QString nome;
    QDate membroDesde;
    QString funcao; // the post held in the church, if any
    QImage foto;    // a null image: the placeholder picture
};

// The top-left corner of the card in place i (0 .. 9) of an A4 sheet, in
// millimetres from the sheet's top-left corner, row by row.
QPointF posicaoMm(int indice);
// Draws one card with its top-left corner at the painter's origin.
void desenhaCarteira(QPainter &painter, double pxPerMm, const Carteira &c, const QString &igreja, const QDate &validade);
// The members' photos for their cards: only of those who consented to their
// photo's use (the others get the placeholder).
QHash<int, QImage> fotosAutorizadas(db::Connection &conn, const QList<int> &membros);
// The report's pages: the cards, ten to a sheet, with the crop marks.
void prepara(report::Report *report, const QList<Carteira> &cartoes, const QString &igreja, const QDate &validade);

} // namespace carteiras

// "Carteiras p/ Membros".
class Tfm_carteiras : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_carteiras(QWidget *parent = nullptr);
    ~Tfm_carteiras() override;

    QRadioButton *RadioAtivos, *RadioUmAUm, *RadioCriterio;
    QComboBox *ComboCriterio;
    QLineEdit *EditTexto, *EditDe, *EditAte;
    QLabel *LabelTexto, *LabelDe, *LabelAte, *LabelTotal;
    QDateEdit *DateValidade;
    QPushButton *BitBtnListar, *BitBtnLimpar, *BitBtnImprimir;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    // Lists the members the chosen way selects.
    void BitBtnListarClick();
    void BitBtnLimparClick();
    void BitBtnImprimirClick();
    // A member picked in the search joins the list (one by one).
    void membroEscolhido();
    // A double-click takes the member off the list.
    void DBGrid1DblClick();
    db::Dataset *lista() const { return m_lista; }

protected:
    bool previewKey(QKeyEvent *event) override;
    void formShow() override;

private:
    void modoMudou();
    void listaCodigos();

    db::Dataset *m_lista;
    db::DataSource *m_dsLista;
    QList<int> m_escolhidos;
};

extern Tfm_carteiras *fm_carteiras;

#pragma once

#include "ui/datascreen.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class QAction;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QTableWidget;
namespace db {
class Connection;
}
namespace report {
class Report;
}

// A church's transfers to its headquarters, as the church registers them:
// one a closed month, with its receipt; changed or removed only until
// headquarters settles it.
namespace repasses {

struct Repasse
{
    int cod = 0; // 0: not registered yet
    int ano = 0;
    int mes = 0; // 1 .. 12
    QDate data;  // the day of the transfer
    qint64 valorCentavos = 0;
    QByteArray comprovante; // the receipt as it came: a picture or a PDF
    bool enviado = false;
    bool baixado = false;
    QString user;
    // 1, or the complement's number: a month closed again with a larger
    // share after its transfer was settled owes the difference.
    int parcela = 1;
    qint64 totalCentavos = 0; // every sent instalment of the month, this one included
};

struct MesFechado
{
    int ano = 0;
    int mes = 0;
    double parte = 0; // the share the closing worked out (5 %)
};

// The closed months, latest first.
QList<MesFechado> mesesFechados(db::Connection &connection);
// The transfer registered for a month, if any (its latest instalment).
std::optional<Repasse> busca(db::Connection &connection, int ano, int mes);
// The year's transfers, by month.
QList<Repasse> doAno(db::Connection &connection, int ano);
// Registers a transfer (sent, by the signed-in login) or replaces the one of
// its month; in one transaction, the reference year made when missing.
// Refused (db::DbError) for an open month, a day after today, no amount or
// receipt, a transfer settled by headquarters, or one registered meanwhile
// by another workstation.
void registra(db::Connection &connection, const Repasse &r);
// Removes a transfer not settled yet; refused (db::DbError) otherwise.
void exclui(db::Connection &connection, int cod);

// Why these bytes cannot be a transfer's receipt, in Portuguese; empty when
// they can: a picture or a PDF of up to 4 MB, a picture of up to 4 megapixels.
QString comprovanteRecusado(const QByteArray &bytes);
// The receipt on paper: every page of a PDF, or the picture, each on an A4
// sheet of its own, to preview, print or save as PDF.
void preparaImpressao(report::Report *report, const QByteArray &comprovante, const QString &nomePdf);

} // namespace repasses

// "Registrar Repasse".
class Tfm_registrarRepasse : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_registrarRepasse(QWidget *parent = nullptr);
    ~Tfm_registrarRepasse() override;

    QComboBox *ComboMes;     // the closed months
    QLabel *LabelParte;      // the share the closing worked out
    QLabel *LabelSituacao;   // registered, settled...
    QDateEdit *DateRepasse;
    QDoubleSpinBox *SpinValor;
    QLabel *ImageComprovante;
    QPushButton *BitBtnArquivo, *BitBtnColar, *BitBtnImprimir, *BitBtnGravar, *BitBtnExcluir;
    QTableWidget *GradeAno; // the year's transfers
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void mesEscolhido();
    void BitBtnArquivoClick();
    void BitBtnColarClick();
    void BitBtnImprimirClick();
    void BitBtnGravarClick();
    void BitBtnExcluirClick();
    // The receipt as it will be saved (tests and the file and clipboard buttons).
    void setComprovante(const QByteArray &bytes);
    // A file chosen as the receipt: refused with its reason, or taken.
    void leComprovante(const QString &file);

protected:
    void formShow() override;
    // A transfer typed and not saved is never dropped unasked.
    bool unsavedWork() const override { return m_alterado; }
    void saveEdits() override { BitBtnGravarClick(); }
    // "Não": what was typed is dropped and the month shows what is saved.
    void cancelEdits() override
    {
        m_alterado = false;
        mesEscolhido();
    }

private:
    void mostraAno(int ano);
    bool m_alterado = false;
    bool m_mostrando = false;

    std::optional<repasses::Repasse> m_atual;
    bool m_complemento = false; // the month's settled transfer falls short of its share now
    QByteArray m_comprovante;
};

extern Tfm_registrarRepasse *fm_registrarRepasse;

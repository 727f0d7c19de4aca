#pragma once

#include "ui/datascreen.h"

#include <array>
#include <QByteArray>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QRadioButton;
namespace db {
class Dataset;
class DataSource;
}
namespace ui {
class DBLookupComboBox;
}

// "Relatórios dos Repasses": which months' receipts of a reference year were
// sent to headquarters and which were settled ("Baixado"), the settling and
// its taking back, and each sent receipt's picture. Not modal.
class Tfm_listaRepasse : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_listaRepasse(QWidget *parent = nullptr);
    ~Tfm_listaRepasse() override;

    QLabel *Label1, *Label2, *Label15, *Label16, *Label29, *Label30, *Label31;
    ui::DBLookupComboBox *DBLookupComboBox1; // the reference year
    QComboBox *ComboBox1;                    // the month
    QPushButton *BitBtn1, *BitBtn2;          // "Baixar", "Rejeitar"
    QLabel *Image1, *Image2;                 // the fixed picture; the receipt shown
    QPushButton *BitBtnImprimir;             // prints the receipt shown
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    // Month k (1..12): its label (Label k+2), "Enviado" (CheckBox 2k-1),
    // "Baixado" (CheckBox 2k) and "Visualizar" (RadioButton k).
    QLabel *rotulo(int k) const { return m_rotulos.at(size_t(k - 1)); }
    QCheckBox *enviado(int k) const { return m_caixas.at(size_t(2 * k - 2)); }
    QCheckBox *baixado(int k) const { return m_caixas.at(size_t(2 * k - 1)); }
    QRadioButton *visualizar(int k) const { return m_visualizar.at(size_t(k - 1)); }

    // The reference years offered (cod_anoRef, ano).
    db::Dataset *anosRef() const { return m_anos; }

    void DBLookupComboBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtnImprimirClick();
    void Fechar1Click();

    static const QStringList &meses(); // "JAN" .. "DEZ", May as "MAIO"

protected:
    void formShow() override;
    void formClose() override; // the year's rows go with the screen

private:
    void mostraAno();
    void carregaAno();
    void marca(const QString &pergunta, bool baixar);
    void mostraComprovante(int k);

    db::Dataset *m_anos;
    db::DataSource *m_dsAnos;
    std::array<QLabel *, 12> m_rotulos{};
    std::array<QCheckBox *, 24> m_caixas{};
    std::array<QRadioButton *, 12> m_visualizar{};
    std::array<int, 12> m_comprovante{}; // the sent row's key of each month (0: none)
    QByteArray m_mostrado; // the receipt shown, as stored
    int m_mesMostrado = 0;
};

extern Tfm_listaRepasse *fm_listaRepasse;

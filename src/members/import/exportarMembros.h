#pragma once

#include "ui/datascreen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Exportar Membros": the register (all of it, or the members a criterion
// of the member reports picks) written to an Excel workbook or a CSV. Each
// export is recorded and audited: the register leaves the church's hands.
class Tfm_exportarMembros : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit Tfm_exportarMembros(QWidget *parent = nullptr);
    ~Tfm_exportarMembros() override;

    QComboBox *cbCriterio, *cbFormato;
    QLineEdit *edTexto, *edDe, *edAte;
    QPushButton *btExportar, *btFechar;
    QLabel *lbResultado;

    // Writes to `arquivo` (asks where when empty); the number of members written.
    int exportar(const QString &arquivo = {});

private:
    void criterioMudou();
};

extern Tfm_exportarMembros *fm_exportarMembros;

#pragma once

#include "ui/datascreen.h"

#include <QDate>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenuBar;
class QPushButton;
namespace ui {
class DBGrid;
}

// Who changed the money: the audit trail the database keeps of every insert,
// change and deletion of tithes, offerings, expenses and closing rows.
namespace auditoria {

// The tables the trail covers, as the filter names them ("Dízimos" -> dizimo).
const QList<QPair<QString, QString>> &tabelas();
// One line of what a change did, from its old and new values (JSON):
// "receita: R$ 75,50 → R$ 80,00; sit: A → F".
QString alteracao(const QString &operacao, const QString &antes, const QString &depois);
// The trail of the period (both days included), of one table and one login
// when given, newest first, into dmQ->zqAuditoria; the number of rows.
int filtra(const QDate &inicio, const QDate &fim, const QString &tabela, const QString &login);

} // namespace auditoria

class TfmAuditoria : public ui::DataScreen
{
    Q_OBJECT
public:
    explicit TfmAuditoria(QWidget *parent = nullptr);
    ~TfmAuditoria() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QLabel *LabelTrilha; // whether the trail's chain holds, or where it breaks
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *ComboBox1; // table
    QComboBox *ComboBox2; // login
    QPushButton *BitBtn1, *BitBtn2;
    ui::DBGrid *DBGrid1;
    QMenuBar *MainMenu1;
    QAction *Fechar1;

    void FormShow();
    void BitBtn1Click(); // Filtrar
    void BitBtn2Click(); // Imprimir

protected:
    void formShow() override { FormShow(); }
    void formClose() override;

private:
    QDate m_inicio, m_fim; // the period last listed (invalid: nothing listed)
};

extern TfmAuditoria *fmAuditoria;

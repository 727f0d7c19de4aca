#pragma once

#include "report/report.h"

#include <QObject>

// The report module: the report object every screen prints with, its PDF
// export settings, and the report datasets through which templates read the
// other modules' data.
class Tdt2 : public QObject
{
    Q_OBJECT
public:
    explicit Tdt2(QObject *parent = nullptr);
    ~Tdt2() override;

    report::Report *Report1;
    report::PdfExport &frxPDFExport1;

    report::ReportDataset *fr_membros, *fr_filiacao, *fr_dep, *frxHistorico, *fr_dizimo, *fr_zq_dizimos,
        *fr_zq_ofertas, *fr_zq_despesas, *fr_balanco, *frFechaMes, *fr_zq_niver, *fr_zq_casados, *fr_zq_relaMembros,
        *rptMembros, *fr_patrimonio, *frxExtratoDizimo, *frxConfigGeral, *fr_auditoria;
};

extern Tdt2 *dt2;

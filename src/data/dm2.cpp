/*
 * Builds the report module: a single Report parented to the module, its PDF export settings, and
 * one report dataset per template, each naming the data source that template reads. Each dataset
 * gets a lambda that looks the source up through the globals dmQ or dm1 when it runs.
 * createDataModules makes dt2 before dmQ and dm1 exist, so these lookups cannot happen at
 * construction. The module sets the dt2 global's counterpart only in its destructor, where it
 * clears dt2 if it still points here.
 */
#include "data/dm2.h"

#include "ui/dbcontrols.h"

#include "data/dmQry.h"
#include "data/dm_matriz.h"

// Set by createDataModules; the destructor clears it only when it still points at this instance.
Tdt2 *dt2 = nullptr;

namespace {

// The member columns, by name, as the member templates read them.
QList<report::ReportDataset::FieldAlias> fieldsOf(const char *names)
{
    QList<report::ReportDataset::FieldAlias> list;
    for (const QString &n : QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts))
        list.append({n, n});
    return list;
}

// Parented to the module, so it is freed with it.
report::Report *makeReport(QObject *parent)
{
    auto *r = new report::Report(parent);
    r->setObjectName(QStringLiteral("Report1"));
    return r;
}

} // namespace

// frxPDFExport1 is a reference bound to Report1's PDF settings, so Report1 must be declared before
// it in the class. Members are initialised in declaration order, not in the order written here.
Tdt2::Tdt2(QObject *parent)
    : QObject(parent), Report1(makeReport(this)), frxPDFExport1(Report1->pdfSettings())
{
    setObjectName(QStringLiteral("dt2"));
    // Each print proposes a name of its own (Report::setPdfName).
    frxPDFExport1.overwritePrompt = false;
    frxPDFExport1.openAfterExport = false;
    frxPDFExport1.showProgress = true;
    frxPDFExport1.author = QStringLiteral("OVELIO");
    frxPDFExport1.subject = QStringLiteral("Exportação PDF do OVELIO");

    // The component name, kept as a property, may differ from the template name. For example,
    // fr_zq_despesas reads template "fr_zq_despesa", and rptMembros reads "frRptMembros".
    auto add = [this](const char *name, const char *templateName, std::function<db::DataSource *()> source) {
        auto *d = new report::ReportDataset(QString::fromLatin1(templateName), std::move(source), this);
        d->setProperty("componentName", QString::fromLatin1(name));
        Report1->addDataset(d);
        return d;
    };
    fr_membros = add("fr_membros", "fr_membros", [] { return dmQ->dsZqMembros; });
    fr_membros->setCurrentRecordOnly(true);
    // The foto field gets a silhouette image as its placeholder.
    fr_membros->setPlaceholderImage(QStringLiteral("foto"), ui::personSilhouette());
    fr_filiacao = add("fr_filiacao", "fr_filiacao", [] { return dmQ->dsZqFiliacao; });
    fr_dep = add("fr_dep", "fr_dep", [] { return dmQ->dsZqDependentes; });
    fr_dep->setFields(fieldsOf("cod_dep nomec dt_nas seu_codigo tel1 cod_mem")); // tel2 and foto stay out
    frxHistorico = add("frxHistorico", "frxHistorico", [] { return dmQ->dsZqHistorico; });
    fr_dizimo = add("fr_dizimo", "fr_dizimo", [] { return dm1->ds_dizimo; });
    fr_dizimo->setCurrentRecordOnly(true);
    fr_zq_dizimos = add("fr_zq_dizimos", "fr_zq_dizimos", [] { return dmQ->dsZqDizimos; });
    fr_zq_ofertas = add("fr_zq_ofertas", "fr_zq_ofertas", [] { return dmQ->dsZqOfertas; });
    fr_zq_ofertas->setFields(fieldsOf("cod_oferta data descriminacao receita despesa saldo culto"));
    fr_zq_despesas = add("fr_zq_despesas", "fr_zq_despesa", [] { return dmQ->dsZqDespesas; });
    fr_balanco = add("fr_balanco", "fr_balanco", [] { return dm1->ds_balanco; });
    frFechaMes = add("frFechaMes", "frFechaMes", [] { return dmQ->dsZqBalanco; });
    fr_zq_niver = add("fr_zq_niver", "fr_zq_niver", [] { return dmQ->dsZqNiver; });
    fr_zq_niver->setFields(fieldsOf("Nome Data_Nascimento Telefone1 Telefone2"));
    fr_zq_casados = add("fr_zq_casados", "fr_zq_casados", [] { return dmQ->dsZqCasados; });
    fr_zq_casados->setFields(fieldsOf("membro1 membro2 dt_casorio"));
    fr_zq_relaMembros = add("fr_zq_relaMembros", "fr_zq_relaMembros", [] { return dmQ->dsZqRelaDOD; });
    // fr_zq_relaMembros and rptMembros share the same source, dsZqRelaDOD, under two template
    // names.
    rptMembros = add("rptMembros", "frRptMembros", [] { return dmQ->dsZqRelaDOD; });
    fr_patrimonio = add("fr_patrimonio", "fr_patrimonio", [] { return dmQ->dsZqPatrimonio; });
    frxExtratoDizimo = add("frxExtratoDizimo", "frxExtratoDizimo", [] { return dmQ->dsZqExtratoDizimo; });
    // The template's MES pairs with column mes, so the list is written out. fieldsOf would pair
    // each name with itself.
    frxExtratoDizimo->setFields({{QStringLiteral("nomec"), QStringLiteral("nomec")},
                                 {QStringLiteral("cod_mem"), QStringLiteral("cod_mem")},
                                 {QStringLiteral("cod_mem_1"), QStringLiteral("cod_mem_1")},
                                 {QStringLiteral("cod_diz"), QStringLiteral("cod_diz")},
                                 {QStringLiteral("dataDizimo"), QStringLiteral("dataDizimo")},
                                 {QStringLiteral("Dizimo"), QStringLiteral("Dizimo")},
                                 {QStringLiteral("MES"), QStringLiteral("mes")}});
    frxConfigGeral = add("frxConfigGeral", "frxConfigGeral", [] { return dm1->dsConfig; });
    fr_auditoria = add("fr_auditoria", "fr_auditoria", [] { return dmQ->dsZqAuditoria; });
    fr_auditoria->setFields(fieldsOf("quando login tabela chave operacao alteracao"));
    // The Sunday school's listings, as their screens show them.
    add("fr_professores", "fr_professores", [] { return dmQ->dsZqProfessores; })
        ->setFields(fieldsOf("Nome Data_Nascimento Tel1 Tel2 Tel3 situacao"));
    add("fr_turma", "fr_turma", [] { return dmQ->dsZqTurmas; })->setFields(fieldsOf("Nome Data_Nascimento Tel1 Tel2 Tel3"));
}

Tdt2::~Tdt2()
{
    if (dt2 == this)
        dt2 = nullptr;
}

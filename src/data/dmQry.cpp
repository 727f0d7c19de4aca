/*
 * Builds the query module. query() creates each dataset on the shared connection, pairs it with a
 * named data source, and gives both to the module as parent. Dependents, parentage and history
 * follow the member cursor through master links on dsZqMembros, so zqMembros must be built first.
 * Several datasets are created with neither SQL nor field definitions. The financial ones use
 * cached updates. dmQ points to the instance until its destructor runs.
 */
#include "data/dmQry.h"

#include "data/fieldlist.h"

TdmQ *dmQ = nullptr;

namespace {
// Edit masks shared by several fields through FieldList::mask and masks.
constexpr const char *dateMask = "!99/99/9999;1;_";
constexpr const char *shortDateMask = "!99/99/99;1;_";
constexpr const char *mobileMask = "!\\(99\\)99999-9999;1;_";
} // namespace

// Assigns the SQL lines and field definitions, then creates the DataSource over the dataset and
// hands it back through sourceOut. For example, query("zqTemp", {}, {}, "dsTemp", dsTemp) leaves
// dsTemp on a new source over an empty dataset.
db::Dataset *TdmQ::query(const char *name, const QStringList &sql, const QList<db::FieldDef> &fields,
                         const char *source, db::DataSource *&sourceOut)
{
    auto *ds = new db::Dataset(QString::fromLatin1(name), m_connection, this);
    ds->sql() = sql;
    ds->setFieldDefs(fields);
    sourceOut = new db::DataSource(QString::fromLatin1(source), ds, this);
    return ds;
}

// The connection is not owned here; createDataModules passes dmConn's, and dmConn is destroyed
// after this module.
TdmQ::TdmQ(db::Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("dmQ"));

    zqMembros = query("zqMembros", {QStringLiteral("select * from membros")},
                      FieldList("cod_mem nomec end num_end bairro cidade estado cep tel_cel sexo cpf dt_nasc est_civil "
                                "grau_escolar profissao email sague dt_chegada situacao uf_end foto consente_foto consente_contato anonimizado")
                          .required("cod_mem")
                          .mask("cep", "99999\\-999;1;_")
                          .mask("tel_cel", mobileMask)
                          .mask("cpf", "999\\.999\\.999-99;1;_")
                          .masks("dt_nasc dt_chegada", dateMask) // four digits shown; two typed still take
                          .past("dt_nasc dt_chegada"),
                      "dsZqMembros", dsZqMembros);
    // Blobs are deferred on the three datasets whose field lists carry photo or scan columns:
    // zqMembros, zqDespesas and zqPatrimonio.
    zqMembros->setDeferBlobs(true);

    zqDependentes = query("zqDependentes", {QStringLiteral("select * from dependentes")},
                          FieldList("cod_dep nomec dt_nas seu_codigo tel1 cod_mem")
                              .required("cod_mem")
                              .mask("dt_nas", dateMask)
                              .past("dt_nas")
                              .mask("tel1", mobileMask),
                          "dsZqDependentes", dsZqDependentes);
    // The link needs dsZqMembros, which is already set above. Both sides match on cod_mem, so only
    // the current member's dependents are read.
    zqDependentes->setMasterLink(dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    zqFiliacao = query("zqFiliacao", {QStringLiteral("select * from filiacao")},
                       FieldList("cod_fil nome_pai nome_mae dt_nasc_pai dt_nasc_mae seu_codigo tel_pai tel_mae cod_mem")
                           .required("cod_mem")
                           .masks("dt_nasc_pai dt_nasc_mae", dateMask)
                           .past("dt_nasc_pai dt_nasc_mae")
                           .masks("tel_pai tel_mae", mobileMask),
                       "dsZqFiliacao", dsZqFiliacao);
    zqFiliacao->setMasterLink(dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    zqHistorico = query("zqHistorico", {QStringLiteral("select * from historico")},
                        FieldList("cod_his local situacao data observacao cidade uf cod_mem cod_dep")
                            .mask("data", dateMask)
                            .past("data"),
                        "dsZqHistorico", dsZqHistorico);
    // historico also has cod_dep, but the link uses cod_mem alone.
    zqHistorico->setMasterLink(dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    // The left join keeps tithes whose cod_mem matches no member, with membro left null.
    zqDizimos = query("zqDizimos", {QStringLiteral("select dizimo.*, membros.nomec as membro from dizimo left join membros on membros.cod_mem = dizimo.cod_mem")},
                      FieldList("cod_diz data receita sit cod_mem membro cod_forma").required("cod_mem").mask("data", dateMask),
                      "dsZqDizimos", dsZqDizimos);
    zqDizimos->setCachedUpdates(true);

    // Only rows with sit 'A' are read.
    zqOfertas = query("zqOfertas", {QStringLiteral("select * from ofertas where sit ='A'")},
                      FieldList("cod_oferta data descriminacao receita despesa saldo culto sit cod_conta cod_forma cod_fundo estorno_de")
                          .mask("data", dateMask),
                      "dsZqOfertas", dsZqOfertas);
    zqOfertas->setCachedUpdates(true);
    // Set only on zqOfertas and zqDespesas, the two tables whose field lists include cod_conta,
    // cod_forma, cod_fundo and estorno_de.
    zqOfertas->setRowsCompleteOnSave(true);

    // The SQL is kept as three lines: select, a filter on a fixed starting date and sit "A", and
    // date order.
    zqDespesas = query("zqDespesas",
                       {QStringLiteral("select * from despesa"),
                        QStringLiteral("where data >= \"2022-12-01\" and sit= \"A\""), QStringLiteral("order by data asc")},
                       FieldList("cod_desp data empresa despesa descriminacao finalidade departamento dataLancamento "
                                 "nfScan sit cod_conta cod_forma cod_fundo estorno_de")
                           .mask("data", dateMask),
                       "dsZqDespesas", dsZqDespesas);
    zqDespesas->setCachedUpdates(true);
    zqDespesas->setRowsCompleteOnSave(true);
    zqDespesas->setDeferBlobs(true);

    // The month listing; the screens set the month before every use.
    zqBalanco = query("zqBalanco",
                      {QStringLiteral("SELECT descriminacao, NULL AS membro, receita, despesa, saldo, ofertas.data as data, sit, "
                                      "NULL AS conta, NULL AS fundo, NULL AS forma"),
                       QStringLiteral("FROM ofertas WHERE year(data)= 2022 and month(data)= 12"), QStringLiteral("union"),
                       QStringLiteral("SELECT descriminacao, NULL AS membro, receita, despesa, saldo, dizimo.data as data, sit, "
                                      "NULL AS conta, NULL AS fundo, NULL AS forma"),
                       QStringLiteral("FROM dizimo WHERE year(data)= 2022 and month(data)= 12"), QStringLiteral("union"),
                       QStringLiteral("SELECT descriminacao, NULL AS membro, receita, despesa, saldo, despesa.data as data, sit, "
                                      "NULL AS conta, NULL AS fundo, NULL AS forma"),
                       QStringLiteral("FROM despesa WHERE year(data)= 2022 and month(data)= 12"),
                       QStringLiteral("order by data")},
                      FieldList("descriminacao membro receita despesa saldo data sit conta fundo forma").mask("data", shortDateMask),
                      "dsZqBalanco", dsZqBalanco);
    zqBalanco->setCachedUpdates(true);

    // These lookup lists have no field definitions and are ordered by their code column.
    zqContas = query("zqContas", {QStringLiteral("SELECT cod_conta, nome, ativa FROM conta ORDER BY cod_conta")}, {},
                     "dsZqContas", dsZqContas);
    zqFundos = query("zqFundos", {QStringLiteral("SELECT cod_fundo, nome, ativo FROM fundo ORDER BY cod_fundo")}, {},
                     "dsZqFundos", dsZqFundos);
    zqFormas = query("zqFormas", {QStringLiteral("SELECT cod_forma, nome, cod_conta FROM forma_pagamento ORDER BY cod_forma")},
                     {}, "dsZqFormas", dsZqFormas);

    // The yearly tithe statement; the screen sets member and year before every use.
    zqExtratoDizimo = query("zqExtratoDizimo",
                            {QStringLiteral("select membros.nomec, membros.cod_mem, dizimo.cod_mem, dizimo.cod_diz, "),
                             QStringLiteral("dizimo.data as dataDizimo, dizimo.receita as Dizimo, "),
                             QStringLiteral("date_format(dizimo.data, \"%M\") as MES"), QStringLiteral("from membros, dizimo"),
                             QStringLiteral("where membros.cod_mem = dizimo.cod_mem and membros.cod_mem = 1"),
                             QStringLiteral(" and year(dizimo.data) = 2022"), QStringLiteral("order by dataDizimo")},
                            FieldList("nomec cod_mem cod_mem_1 cod_diz dataDizimo Dizimo MES").size("MES", 64),
                            "dsZqExtratoDizimo", dsZqExtratoDizimo);
    zqExtratoDizimo->setCachedUpdates(true);

    zqEmpresas = query("zqEmpresas", {QStringLiteral("select * from empresas")},
                       FieldList("cod_emp nome_empresa").required("cod_emp"), "dsZqEmpresas", dsZqEmpresas);

    zqBalancetesMensais = query("zqBalancetesMensais", {QStringLiteral("select * from balancetesmensais;")},
                                FieldList("codBalMen mes ano receita despesa saldo dtRef MEAN MEAR"),
                                "dsZqBalancetesMensais", dsZqBalancetesMensais);

    zqAuditoria = query("zqAuditoria", {}, {}, "dsZqAuditoria", dsZqAuditoria);

    zqPatrimonio = query("zqPatrimonio", {QStringLiteral("select * from patrimonio")},
                         FieldList("cod_patri descriminacao dataCompra notaFiscal Empresa qtd valorUnit valorTotal "
                                   "valorAtual registro estado_material localizacao num_serie tipoMaterial foto1 foto2 "
                                   "foto3"),
                         "dsZqPatrimonio", dsZqPatrimonio);
    zqPatrimonio->setDeferBlobs(true);

    zqVisitaPastor = query("zqVisitaPastor", {QStringLiteral("select * from visitapastor")},
                           FieldList("cod_visPr data observacao cod_mem").mask("data", shortDateMask),
                           "dsZqVisitaPastor", dsZqVisitaPastor);

    // Reads only the session's own login through the server function login_da_sessao().
    zqUsers = query("zqUsers", {QStringLiteral("SELECT login, perfil FROM users WHERE login = login_da_sessao()")}, {}, "dsZqUsers", dsZqUsers);
    // Its source is named dsConfig. dt2's frxConfigGeral reads dm1->dsConfig, not this one.
    zqConfig = query("zqConfig", {QStringLiteral("select * from config")}, {}, "dsConfig", dsConfig);

    // These are created with neither SQL nor field definitions. Two source names, dsProfTurmas and
    // dsTemp, drop the Zq used by the rest.
    zqMesAnterior = query("zqMesAnterior", {}, {}, "dsZqMesAnterior", dsZqMesAnterior);
    zqRelaDOD = query("zqRelaDOD", {}, {}, "dsZqRelaDOD", dsZqRelaDOD);
    zqCasados = query("zqCasados", {}, {}, "dsZqCasados", dsZqCasados);
    zqNiver = query("zqNiver", {}, {}, "dsZqNiver", dsZqNiver);
    zqProfessores = query("zqProfessores", {}, {}, "dsZqProfessores", dsZqProfessores);
    zqTurmas = query("zqTurmas", {}, {}, "dsZqTurmas", dsZqTurmas);
    zqProfTurmas = query("zqProfTurmas", {}, {}, "dsProfTurmas", dsProfTurmas);
    zqTemp = query("zqTemp", {}, {}, "dsTemp", dsTemp);
    zqBuscaPatrimonio = query("zqBuscaPatrimonio", {}, {}, "dsZqBuscaPatrimonio", dsZqBuscaPatrimonio);
}

// Clears the global only when it still points here.
TdmQ::~TdmQ()
{
    if (dmQ == this)
        dmQ = nullptr;
}

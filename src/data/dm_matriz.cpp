/*
 * Builds every table dataset of Tdm1 with its data source, and declares a field list for each:
 * required key fields, edit masks, and dates whose two-digit years resolve into the past.
 * tb_membros is the master table. tb_dep, tb_historico, tb_filiacao, tb_dizimo, tb_foto,
 * tb_aconselhamento and tb_visitaPastor follow its current row through cod_mem. tb_dizimo,
 * tb_ofertas and tb_despesa hold edits as cached updates and list newest first. The constructor
 * also sets up a fixed query over membros and two stored-procedure calls on zConn.
 */
#include "data/dm_matriz.h"

#include "data/fieldlist.h"

// The global instance; it starts null and the destructor below clears it when it points at the
// instance being destroyed.
Tdm1 *dm1 = nullptr;

namespace {
// The mask shared by the date columns; dataLancamento in tb_despesa alone takes a different one.
constexpr const char *dateMask = "!99/99/9999;1;_";
}

// Creates the dataset on the module's connection with this as its QObject parent, then sets its
// table name and fields. Only then can the data source be built over it. The source goes back
// through sourceOut, so after each call both the returned dataset and the caller's ds_ field are
// set.
db::Dataset *Tdm1::table(const char *name, const char *tableName, const QList<db::FieldDef> &fields,
                         const char *source, db::DataSource *&sourceOut)
{
    auto *ds = new db::Dataset(QString::fromLatin1(name), m_connection, this);
    ds->setTableName(QString::fromLatin1(tableName));
    ds->setFieldDefs(fields);
    sourceOut = new db::DataSource(QString::fromLatin1(source), ds, this);
    return ds;
}

Tdm1::Tdm1(db::Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("dm1"));

    // Each name passed to required, mask, masks or past must be in the space-separated list, or
    // FieldList's lookup asserts. With past(), a two-digit year such as 85 becomes the latest year
    // ending in 85 that is not after today.
    tb_membros = table("tb_membros", "membros",
                       FieldList("cod_mem nomec end num_end bairro cidade estado cep tel_cel sexo cpf dt_nasc "
                                 "est_civil grau_escolar profissao email sague foto dt_chegada uf_end situacao")
                           .required("cod_mem")
                           .mask("cep", "99999-999;1;_")
                           .mask("tel_cel", "!\\(99\\)9999-9999;1;_")
                           .mask("cpf", "999.999.999-99;1;_")
                           .masks("dt_nasc dt_chegada", dateMask)
                           .past("dt_nasc dt_chegada"),
                       "ds_membros", ds_membros);
    tb_membros->setDeferBlobs(true);
    tb_membros->setUpdateMode(db::Dataset::UpdateMode::AllValues);

    tb_dep = table("tb_dep", "dependentes",
                   FieldList("cod_dep nomec dt_nas seu_codigo tel1 tel2 foto cod_mem")
                       .required("cod_dep")
                       .required("cod_mem")
                       .mask("dt_nas", dateMask)
                       .past("dt_nas")
                       .masks("tel1 tel2", "!\\(99\\) 9 9999-9999;1;_"),
                   "ds_dep", ds_dep);
    tb_dep->setDeferBlobs(true);
    // tb_dep follows the row current in ds_membros, matching its cod_mem to the member's cod_mem.
    // The same link is set on the other member-detail tables below.
    tb_dep->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    tb_historico = table("tb_historico", "historico",
                         FieldList("cod_his local situacao data observacao cidade uf cod_mem cod_dep")
                             .required("cod_his")
                             .mask("data", dateMask)
                             .past("data"),
                         "ds_historico", ds_historico);
    tb_historico->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    // cod_fil is both required and read-only. The field names must match the table's columns
    // exactly, spellings such as sitacao and dt_sitaucao_mae included, for the lookups to find
    // them.
    tb_filiacao = table("tb_filiacao", "filiacao",
                        FieldList("cod_fil nome_pai nome_mae dt_nasc_pai dt_nasc_mae sitacao dt_situacao_pai "
                                  "sitacao_mae dt_sitaucao_mae seu_codigo tel_pai tel_pai2 tel_mae tel_mae2 cod_mem")
                            .required("cod_fil")
                            .readOnly("cod_fil")
                            .required("cod_mem")
                            .masks("dt_nasc_pai dt_nasc_mae dt_situacao_pai dt_sitaucao_mae", dateMask)
                            .past("dt_nasc_pai dt_nasc_mae dt_situacao_pai dt_sitaucao_mae"),
                        "ds_filiacao", ds_filiacao);
    tb_filiacao->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    tb_users = table("tb_users", "users",
                     FieldList("cod_user login perfil cod_mem primeiroAcesso dtLogin dtLogout")
                         .required("cod_user")
                         .required("cod_mem"),
                     "ds_users", ds_users);
    // The password column is the sign-in routines' alone: never read here.
    tb_users->sql() << QStringLiteral("SELECT cod_user, login, perfil, cod_mem, primeiroAcesso, dtLogin, dtLogout FROM users");

    // receita, despesa and saldo are shown as money because FieldList's name set lists them; no
    // money() call is needed here.
    tb_dizimo = table("tb_dizimo", "dizimo",
                      FieldList("cod_diz data descriminacao receita despesa saldo cod_mem sit cod_conta cod_forma cod_fundo estorno_de")
                          .required("cod_diz")
                          .required("cod_mem")
                          .mask("data", dateMask),
                      "ds_dizimo", ds_dizimo);
    tb_dizimo->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    // Newest entries first, as for tb_ofertas, tb_despesa, tb_aconselhamento and tb_visitaPastor.
    tb_dizimo->setSort(QStringLiteral("data Desc"));
    // Edits stay in the dataset as cached updates, as they do for tb_ofertas and tb_despesa; only
    // tb_dizimo also sets rows complete on save.
    tb_dizimo->setCachedUpdates(true);
    tb_dizimo->setRowsCompleteOnSave(true);

    // tb_ofertas has no cod_mem and no master link, so it lists every offering rather than one
    // member's.
    tb_ofertas = table("tb_ofertas", "ofertas",
                       FieldList("cod_oferta data descriminacao receita despesa saldo culto sit cod_conta cod_forma cod_fundo "
                                 "estorno_de")
                           .required("cod_oferta")
                           .mask("data", dateMask),
                       "ds_ofertas", ds_ofertas);
    tb_ofertas->setSort(QStringLiteral("data Desc"));
    tb_ofertas->setCachedUpdates(true);

    tb_conjuge = table("tb_conjuge", "conjuge",
                       FieldList("cod_conj membro1 membro2 dt_casorio bodas")
                           .required("cod_conj")
                           .mask("dt_casorio", dateMask),
                       "ds_conjuge", ds_conjuge);
    tb_conjuge->setSort(QStringLiteral("membro1 Asc"));

    // dataLancamento takes a two-digit-year mask and no past(). valorUn is shown as money through
    // FieldList's name set.
    tb_despesa = table("tb_despesa", "despesa",
                       FieldList("cod_desp data empresa qtd valorUn receita despesa saldo descriminacao nf finalidade "
                                 "departamento dataLancamento parcelado nfScan sit cod_conta cod_forma cod_fundo estorno_de")
                           .required("cod_desp")
                           .mask("data", dateMask)
                           .mask("dataLancamento", "!99/99/99;1;_"),
                       "ds_despesa", ds_despesa);
    tb_despesa->setDeferBlobs(true);
    tb_despesa->setSort(QStringLiteral("data Desc"));
    tb_despesa->setCachedUpdates(true);

    // No sort, master link or cached updates: rows come in whatever order the dataset gives them.
    tb_balanco = table("tb_balanco", "balanco",
                       FieldList("cod_bal cod_oferta cod_diz cod_desp data discriminacao receita despesa saldo")
                           .required("cod_bal")
                           .mask("data", dateMask),
                       "ds_balanco", ds_balanco);

    tb_tpGastos = table("tb_tpGastos", "tp_gastos", FieldList("cod_tpgastos tipo").required("cod_tpgastos"),
                        "ds_tpGastos", ds_tpGastos);
    tb_tpGastos->setSort(QStringLiteral("tipo Asc"));

    tb_tempBal = table("tb_tempBal", "temp_bal",
                       FieldList("cod_temp data discriminacao receita despesa saldo")
                           .required("cod_temp")
                           .mask("data", dateMask),
                       "ds_tempBal", ds_tempBal);

    tb_foto = table("tb_foto", "foto", FieldList("cod_foto foto cod_mem cod_dep").required("cod_foto"), "ds_tb_foto",
                    ds_tb_foto);
    tb_foto->setDeferBlobs(true);
    tb_foto->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    // Both the row key and cod_anoRef are required.
    tb_repasse = table("tb_repasse", "repasse",
                       FieldList("cod_rep data user comprovante mes_ref ano_ref baixa enviado cod_anoRef")
                           .required("cod_rep")
                           .required("cod_anoRef"),
                       "dt_repasse", dt_repasse);
    tb_repasse->setDeferBlobs(true);
    tb_repasse->setLinkedFields(QStringLiteral("cod_anoRef"));

    // tb_transicao reads the pessoa table with its upper-case column names. It requires only the
    // birth-date column and declares no key field.
    tb_transicao = table("tb_transicao", "pessoa",
                         FieldList("PS_NOME PS_LOGRADOURO PS_CEP PS_DDD PS_TELEFONE PS_CPF PS_CI PS_EXPEDICAO "
                                   "PS_DT_EMISSAO_CI PS_SEXO PS_TIPO_SANGUE PS_MAIL PS_DT_NASCIMENTO PS_ESTADO_CIVIL "
                                   "PS_GRAU_INSTRUCAO PS_SITUACAO")
                             .required("PS_DT_NASCIMENTO"),
                         "ds_transicao", ds_transicao);

    tb_empresa = table("tb_empresa", "empresas",
                       FieldList("cod_emp nome_empresa tel1 tel2 tel3 email endereco bairro num_endereco cep cidade uf "
                                 "cnpj insc_estadual insc_municipal cpf rg")
                           .required("cod_emp"),
                       "ds_empresa", ds_empresa);

    tb_departamentos = table("tb_departamentos", "departamentos",
                             FieldList("cod_depart departamento descricao").required("cod_depart"),
                             "ds_departamentos", ds_departamentos);
    tb_departamentos->setSort(QStringLiteral("departamento Asc"));

    tb_professores = table("tb_professores", "professores",
                           FieldList("cod_prof situacao cod_mem cod_turma").required("cod_prof").required("cod_mem"),
                           "ds_professores", ds_professores);

    // No fields are declared, so the nomeTurma sort column is named in no FieldList here.
    tb_turmas = table("tb_turmas", "turma", {}, "ds_turmas", ds_turmas);
    tb_turmas->setSort(QStringLiteral("nomeTurma Asc"));

    tb_membroTurma = table("tb_membroTurma", "membroturma",
                           FieldList("cod_membroTurma cod_turma cod_mem").required("cod_membroTurma").required("cod_mem"),
                           "ds_membroTurma", ds_membroTurma);

    tb_diarioEBD = table("tb_diarioEBD", "diarioebd",
                         FieldList("cod_diaEBD data presente cod_turma").required("cod_diaEBD"), "ds_diarioEBD",
                         ds_diarioEBD);

    tb_aconselhamento = table("tb_aconselhamento", "aconselhamento",
                              FieldList("cod_acons data aconselhamento cod_mem")
                                  .required("cod_acons")
                                  .mask("data", dateMask),
                              "ds_aconselhamento", ds_aconselhamento);
    tb_aconselhamento->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    tb_aconselhamento->setSort(QStringLiteral("data Desc"));

    tb_patrimonio = table("tb_patrimonio", "patrimonio",
                          FieldList("cod_patri descriminacao dataCompra notaFiscal Empresa qtd valorUnit valorTotal "
                                    "valorAtual registro estado_material localizacao num_serie tipoMaterial")
                              .required("cod_patri")
                              .mask("dataCompra", dateMask),
                          "ds_patrimonio", ds_patrimonio);
    tb_patrimonio->setDeferBlobs(true);

    tb_visitaPastor = table("tb_visitaPastor", "visitapastor",
                            FieldList("cod_visPr data observacao cod_mem").required("cod_visPr").required("cod_mem"),
                            "ds_visitaPastor", ds_visitaPastor);
    tb_visitaPastor->setMasterLink(ds_membros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    tb_visitaPastor->setSort(QStringLiteral("data Desc"));

    // MEAN and MEAR show as money through FieldList's name set, beside receita, despesa and saldo.
    tbBalancetesMensais = table("tbBalancetesMensais", "balancetesmensais",
                                FieldList("codBalMen mes ano receita despesa saldo dtRef MEAN MEAR").required("codBalMen"),
                                "dsBalanceteMensais", dsBalanceteMensais);

    tbAvisos = table("tbAvisos", "aviso", FieldList("codAviso aviso").required("codAviso"), "dsAvisos", dsAvisos);

    tbConfig = table("tbConfig", "config",
                     FieldList("codConfig tesoureiro1 tesoureiro2 pastor nomeIgreja siteIgreja faceIgreja instaIgreja "
                               "enderecoIgreja telIgreja")
                         .required("codConfig"),
                     "dsConfig", dsConfig);

    // q_conj is not built through table(). It has no table name or field list, only a fixed SELECT
    // of the membros rows whose est_civil is CASADO(A).
    q_conj = new db::Dataset(QStringLiteral("q_conj"), m_connection, this);
    q_conj->sql() << QStringLiteral("select * from membros where est_civil= 'CASADO(A)';");
    ds_q_conj = new db::DataSource(QStringLiteral("ds_q_conj"), q_conj, this);

    // Both procedure datasets run on zConn, the module's own member connection, not on the
    // connection passed to the constructor.
    zq_procedure = new db::Dataset(QStringLiteral("zq_procedure"), &zConn, this);
    zq_procedure->sql() << QStringLiteral("CALL reset_autoInc()");
    zqProcLcTimeNames = new db::Dataset(QStringLiteral("zqProcLcTimeNames"), &zConn, this);
    zqProcLcTimeNames->sql() << QStringLiteral("CALL setLcTimeNames()");

    dsReabMes = new db::DataSource(QStringLiteral("dsReabMes"), nullptr, this);
}

// The global is cleared only while it still points here, so destroying another instance leaves the
// current one in place.
Tdm1::~Tdm1()
{
    if (dm1 == this)
        dm1 = nullptr;
}

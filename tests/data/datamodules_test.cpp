/*
 * Tests that the data modules built by createDataModules start closed, are wired to the expected
 * connections, data sources and report names, and open correctly on a real church schema. The
 * fixture builds the modules under a fresh QObject owner after the base setup and connects the
 * shared read connection zConnR. Teardown destroys that owner before the base teardown. The tests
 * then open the table datasets and the queries with initial SQL, check field lists, masks and
 * flags, check what the report templates read, and follow master-detail links as the member record
 * moves.
 */
#include "data/datamodules.h"
#include "data/dm2.h"
#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "data/dm_matriz.h"
#include "support/testsupport.h"

#include <QObject>

using db::Dataset;

namespace {

// Each test gets newly created modules owned by one QObject, so no dataset state carries over from
// one test to the next.
class DataModulesTest : public testsupport::ChurchDbTest
{
protected:
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        // If the base setup failed fatally, stop before building modules and connecting to a
        // database that may not be there.
        if (HasFatalFailure())
            return;
        owner = std::make_unique<QObject>();
        // Modules become children of owner in creation order, which the first test checks against
        // dt2, dmConn, dmQ, dm1.
        createDataModules(owner.get());
        // Datasets bound to zConnR can only open once it is connected to the church database that
        // m_flag selects.
        dmConn->zConnR.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    }

    void TearDown() override
    {
        // The modules and their datasets are destroyed here, before the base teardown runs.
        owner.reset();
        ChurchDbTest::TearDown();
    }

    std::unique_ptr<QObject> owner;
};

TEST_F(DataModulesTest, ModulesAreCreatedWithNothingOpen)
{
    // ASSERT rather than EXPECT, since every later line dereferences these module pointers.
    ASSERT_TRUE(dt2 && dmConn && dmQ && dm1);
    const QObjectList order = owner->children();
    EXPECT_EQ(order, QObjectList({dt2, dmConn, dmQ, dm1}));
    // No dataset in dm1 or dmQ may be active straight after creation; each is opened only where it
    // is used.
    for (const QObject *module : {static_cast<QObject *>(dm1), static_cast<QObject *>(dmQ)})
        for (const Dataset *ds : module->findChildren<Dataset *>())
            EXPECT_FALSE(ds->active()) << ds->name().toStdString();
    EXPECT_EQ(dm1->tb_membros->connection(), &dmConn->zConnR);
    EXPECT_EQ(dmQ->zqMembros->connection(), &dmConn->zConnR);
    // zq_procedure runs on dm1's own zConn, not on the shared read connection.
    EXPECT_EQ(dm1->zq_procedure->connection(), &dm1->zConn);
    // dsReabMes starts with no dataset attached.
    EXPECT_EQ(dm1->dsReabMes->dataset(), nullptr);
    // The report module exposes its datasets under the names the templates use.
    EXPECT_EQ(dt2->Report1->dataset(QStringLiteral("fr_zq_despesa")), dt2->fr_zq_despesas);
    // Report dataset lookup is by exact name: the plural form is not registered, so it yields
    // null.
    EXPECT_EQ(dt2->Report1->dataset(QStringLiteral("fr_zq_despesas")), nullptr);
    EXPECT_EQ(dt2->Report1->dataset(QStringLiteral("frRptMembros")), dt2->rptMembros);
    // fr_membros and fr_dizimo expose only the current record to templates, while fr_dep exposes
    // every row.
    EXPECT_TRUE(dt2->fr_membros->currentRecordOnly());
    EXPECT_TRUE(dt2->fr_dizimo->currentRecordOnly());
    EXPECT_FALSE(dt2->fr_dep->currentRecordOnly());
    EXPECT_EQ(dt2->frxConfigGeral->dataSource(), dm1->dsConfig);
    EXPECT_TRUE(dt2->frxPDFExport1.defaultFileName.isEmpty()); // each print proposes its own name
    EXPECT_FALSE(dt2->frxPDFExport1.overwritePrompt);
    EXPECT_FALSE(dt2->frxPDFExport1.openAfterExport);
    EXPECT_EQ(dt2->frxPDFExport1.author, QLatin1String("OVELIO"));
    // Destroying the owner must leave dm1, dt2 and dmConn reading null, not dangling.
    owner.reset();
    EXPECT_EQ(dm1, nullptr);
    EXPECT_EQ(dt2, nullptr);
    EXPECT_EQ(dmConn, nullptr);
}

// Every table dataset opens on the real schema with its field list.
TEST_F(DataModulesTest, TableDatasetsOpenWithTheirFieldLists)
{
    // One row per table dataset: its data source's object name, field count, and first and last
    // field names.
    const struct
    {
        Dataset *ds;
        const char *source;
        int fields;
        const char *first;
        const char *last;
    } cases[] = {
        {dm1->tb_membros, "ds_membros", 21, "cod_mem", "situacao"},
        {dm1->tb_dep, "ds_dep", 8, "cod_dep", "cod_mem"},
        {dm1->tb_historico, "ds_historico", 9, "cod_his", "cod_dep"},
        {dm1->tb_filiacao, "ds_filiacao", 15, "cod_fil", "cod_mem"},
        {dm1->tb_users, "ds_users", 7, "cod_user", "dtLogout"},
        {dm1->tb_dizimo, "ds_dizimo", 12, "cod_diz", "estorno_de"},
        {dm1->tb_ofertas, "ds_ofertas", 12, "cod_oferta", "estorno_de"},
        {dm1->tb_conjuge, "ds_conjuge", 5, "cod_conj", "bodas"},
        {dm1->tb_despesa, "ds_despesa", 20, "cod_desp", "estorno_de"},
        {dm1->tb_balanco, "ds_balanco", 9, "cod_bal", "saldo"},
        {dm1->tb_tpGastos, "ds_tpGastos", 2, "cod_tpgastos", "tipo"},
        {dm1->tb_tempBal, "ds_tempBal", 6, "cod_temp", "saldo"},
        {dm1->tb_foto, "ds_tb_foto", 4, "cod_foto", "cod_dep"},
        {dm1->tb_repasse, "dt_repasse", 9, "cod_rep", "cod_anoRef"},
        {dm1->tb_transicao, "ds_transicao", 16, "PS_NOME", "PS_SITUACAO"},
        {dm1->tb_empresa, "ds_empresa", 17, "cod_emp", "rg"},
        {dm1->tb_departamentos, "ds_departamentos", 3, "cod_depart", "descricao"},
        {dm1->tb_professores, "ds_professores", 4, "cod_prof", "cod_turma"},
        {dm1->tb_turmas, "ds_turmas", 2, "cod_turma", "nomeTurma"},
        {dm1->tb_membroTurma, "ds_membroTurma", 3, "cod_membroTurma", "cod_mem"},
        {dm1->tb_diarioEBD, "ds_diarioEBD", 4, "cod_diaEBD", "cod_turma"},
        {dm1->tb_aconselhamento, "ds_aconselhamento", 4, "cod_acons", "cod_mem"},
        {dm1->tb_patrimonio, "ds_patrimonio", 14, "cod_patri", "tipoMaterial"},
        {dm1->tb_visitaPastor, "ds_visitaPastor", 4, "cod_visPr", "cod_mem"},
        {dm1->tbBalancetesMensais, "dsBalanceteMensais", 9, "codBalMen", "MEAR"},
        {dm1->tbAvisos, "dsAvisos", 2, "codAviso", "aviso"},
        {dm1->tbConfig, "dsConfig", 10, "codConfig", "telIgreja"},
    };
    // SCOPED_TRACE tags each failure with the dataset name, so a failing row in the table can be
    // identified.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ds->name().toStdString());
        c.ds->open();
        EXPECT_EQ(c.ds->fieldCount(), c.fields);
        EXPECT_EQ(c.ds->fieldNames().first(), QLatin1String(c.first));
        EXPECT_EQ(c.ds->fieldNames().last(), QLatin1String(c.last));
        // The data source is found by object name among dm1's children and must point back at the
        // dataset under test.
        auto *source = dm1->findChild<db::DataSource *>(QString::fromLatin1(c.source));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->dataset(), c.ds);
        // tb_transicao is skipped here: its first field, PS_NOME, is not checked as a required
        // key.
        if (c.ds != dm1->tb_transicao) {
            EXPECT_TRUE(c.ds->field(0).def().required); // every key is required
        }
    }
    // A few of the declared details.
    EXPECT_EQ(dm1->tb_users->fieldNames(), QStringList({"cod_user", "login", "perfil", "cod_mem",
                                                        "primeiroAcesso", "dtLogin", "dtLogout"}));
    // Asking for a field the dataset does not declare throws DbError rather than returning an
    // empty field.
    EXPECT_THROW(dm1->tb_membros->field(QStringLiteral("ref_end")), db::DbError);
    EXPECT_THROW(dm1->tb_patrimonio->field(QStringLiteral("foto1")), db::DbError);
    // classic() gives the mask as a single string of pattern, save-literals flag and blank
    // character, separated by semicolons.
    EXPECT_EQ(dm1->tb_membros->field(QStringLiteral("tel_cel")).mask().classic(), QLatin1String("!\\(99\\)9999-9999;1;_"));
    EXPECT_EQ(dm1->tb_dep->field(QStringLiteral("tel2")).mask().classic(), QLatin1String("!\\(99\\) 9 9999-9999;1;_"));
    EXPECT_EQ(dm1->tb_despesa->field(QStringLiteral("dataLancamento")).mask().classic(), QLatin1String("!99/99/99;1;_"));
    EXPECT_EQ(dm1->tb_patrimonio->field(QStringLiteral("dataCompra")).mask().classic(), QLatin1String("!99/99/9999;1;_"));
    // dtLogin carries no edit mask at all.
    EXPECT_TRUE(dm1->tb_users->field(QStringLiteral("dtLogin")).mask().isNull());
    EXPECT_TRUE(dm1->tb_filiacao->field(QStringLiteral("cod_fil")).readOnly());
    EXPECT_TRUE(dm1->tb_dizimo->field(QStringLiteral("receita")).def().currency);
    EXPECT_EQ(dm1->tb_aconselhamento->field(QStringLiteral("aconselhamento")).type(), db::FieldType::Memo);
    EXPECT_EQ(dm1->tb_membros->updateMode(), Dataset::UpdateMode::AllValues);
    EXPECT_EQ(dm1->tb_dep->updateMode(), Dataset::UpdateMode::ByKey);
    for (Dataset *cached : {dm1->tb_dizimo, dm1->tb_ofertas, dm1->tb_despesa})
        EXPECT_TRUE(cached->cachedUpdates()) << cached->name().toStdString();
    EXPECT_FALSE(dm1->tb_membros->cachedUpdates());
    EXPECT_EQ(dm1->tb_dizimo->sort(), QLatin1String("data Desc"));
    EXPECT_EQ(dm1->tb_turmas->sort(), QLatin1String("nomeTurma Asc"));
    // tb_repasse names its link field but has no master source, so it shows every row until it is
    // linked.
    EXPECT_EQ(dm1->tb_repasse->linkedFields(), QLatin1String("cod_anoRef"));
    EXPECT_EQ(dm1->tb_repasse->masterSource(), nullptr);

    dm1->q_conj->open();
    // q_conj opens without error and returns no rows on this schema.
    EXPECT_EQ(dm1->q_conj->recordCount(), 0);
}

TEST_F(DataModulesTest, QueriesOpenWithTheirInitialSql)
{
    // One tithe row, so zqExtratoDizimo has exactly one record and the report reads one row.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2022-05-03', 50, 1, 'A')"));
    const struct
    {
        Dataset *ds;
        const char *source;
        int fields; // 0: every selected column
    } cases[] = {
        {dmQ->zqMembros, "dsZqMembros", 24},        {dmQ->zqDependentes, "dsZqDependentes", 6},
        {dmQ->zqFiliacao, "dsZqFiliacao", 9},       {dmQ->zqHistorico, "dsZqHistorico", 9},
        {dmQ->zqDizimos, "dsZqDizimos", 7},         {dmQ->zqOfertas, "dsZqOfertas", 12},
        {dmQ->zqDespesas, "dsZqDespesas", 14},      {dmQ->zqBalanco, "dsZqBalanco", 10},
        {dmQ->zqExtratoDizimo, "dsZqExtratoDizimo", 7}, {dmQ->zqEmpresas, "dsZqEmpresas", 2},
        {dmQ->zqBalancetesMensais, "dsZqBalancetesMensais", 9}, {dmQ->zqPatrimonio, "dsZqPatrimonio", 17},
        {dmQ->zqVisitaPastor, "dsZqVisitaPastor", 4}, {dmQ->zqUsers, "dsZqUsers", 2},
        {dmQ->zqConfig, "dsConfig", 14},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ds->name().toStdString());
        c.ds->open();
        EXPECT_EQ(c.ds->fieldCount(), c.fields);
        auto *source = dmQ->findChild<db::DataSource *>(QString::fromLatin1(c.source));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->dataset(), c.ds);
    }
    EXPECT_EQ(dmQ->zqExtratoDizimo->recordCount(), 1);
    // The duplicated cod_mem column comes back as cod_mem_1 and holds the member of the inserted
    // tithe.
    EXPECT_EQ(dmQ->zqExtratoDizimo->field(QStringLiteral("cod_mem_1")).asInteger(), 1);
    EXPECT_EQ(dmQ->zqExtratoDizimo->field(QStringLiteral("MES")).size(), 64);
    // Four-digit years shown in edit mode too (two typed still take).
    EXPECT_EQ(dmQ->zqMembros->field(QStringLiteral("dt_nasc")).mask().classic(), QLatin1String("!99/99/9999;1;_"));
    EXPECT_EQ(dmQ->zqMembros->field(QStringLiteral("cep")).mask().classic(), QLatin1String("99999\\-999;1;_"));
    // sql() holds the statement as a list of lines; zqDespesas has three.
    EXPECT_EQ(dmQ->zqDespesas->sql().size(), 3);
    EXPECT_TRUE(dmQ->zqDespesas->cachedUpdates());
    EXPECT_FALSE(dmQ->zqMembros->cachedUpdates());

    // Queries without SQL of their own are written by their screens first.
    for (Dataset *empty : {dmQ->zqMesAnterior, dmQ->zqRelaDOD, dmQ->zqCasados, dmQ->zqNiver, dmQ->zqProfessores,
                           dmQ->zqTurmas, dmQ->zqProfTurmas, dmQ->zqTemp, dmQ->zqBuscaPatrimonio}) {
        EXPECT_TRUE(empty->sql().isEmpty()) << empty->name().toStdString();
        // With no SQL yet, open() throws DbError rather than opening empty.
        EXPECT_THROW(empty->open(), db::DbError);
    }
    EXPECT_EQ(dmQ->dsProfTurmas->dataset(), dmQ->zqProfTurmas);

    // What the templates see of them.
    const auto statement = dt2->frxExtratoDizimo->read();
    ASSERT_EQ(statement.size(), 1);
    QStringList names;
    for (const auto &[name, cell] : statement.first())
        names << name;
    // The template sees the month column as lower-case mes, not MES as the query names it.
    EXPECT_TRUE(names.contains(QStringLiteral("mes")));
    EXPECT_FALSE(names.contains(QStringLiteral("MES")));
    // The sixth pair is the tithe amount 50 rendered as Brazilian currency.
    EXPECT_EQ(statement.first().at(5).second.text, QLatin1String("R$ 50,00")); // Dizimo, as money
    EXPECT_EQ(dmQ->dsTemp->dataset(), dmQ->zqTemp);
}

TEST_F(DataModulesTest, DetailsFollowTheMemberOrShowEveryRow)
{
    // Members 2..12; visits for members 5 and 12.
    for (int i = 2; i <= 12; ++i)
        church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES (:n)"),
                       {{QStringLiteral("n"), QStringLiteral("MEMBRO %1").arg(i)}});
    // One visit for member 5 and two for member 12.
    church.execute(QStringLiteral("INSERT INTO visitapastor (data, observacao, cod_mem) VALUES "
                                  "('2024-01-01', 'V1', 5), ('2024-02-01', 'V2', 12), ('2024-03-01', 'V3', 12)"));

    // Appending to the parents or the history while the member list stands on
    // member 12 fills cod_mem without the screen writing it.
    dmQ->zqMembros->open();
    // locate makes member 12 the current record; the detail appends below depend on it.
    ASSERT_TRUE(dmQ->zqMembros->locate(QStringLiteral("cod_mem"), 12));
    for (Dataset *detail : {dmQ->zqFiliacao, dmQ->zqHistorico, dmQ->zqDependentes}) {
        SCOPED_TRACE(detail->name().toStdString());
        detail->open();
        detail->append();
        // Appending to a detail copies cod_mem from the current member, 12 here.
        EXPECT_EQ(detail->field(QStringLiteral("cod_mem")).asInteger(), 12);
        // A value goes into the second field so the appended row has content besides the link
        // before post.
        detail->field(1).setValue(QStringLiteral("X"));
        detail->post();
    }
    // Only filiacao and historico are counted; the dependents' row is not checked here.
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM filiacao WHERE cod_mem = 12")).rows[0][0].toInt(), 1);
    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM historico WHERE cod_mem = 12")).rows[0][0].toInt(), 1);

    // tb_membros is never opened: the visits of every member show, newest first.
    dm1->tb_visitaPastor->open();
    EXPECT_EQ(dm1->tb_visitaPastor->recordCount(), 3);
    // Rows come newest first, so the first record is V3, the latest visit.
    EXPECT_EQ(dm1->tb_visitaPastor->field(QStringLiteral("observacao")).asString(), QLatin1String("V3"));

    // Relinked to the member list (as the member search does), it follows the member.
    dm1->tb_visitaPastor->setMasterLink(dmQ->dsZqMembros, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    EXPECT_EQ(dm1->tb_visitaPastor->recordCount(), 2);
    ASSERT_TRUE(dmQ->zqMembros->locate(QStringLiteral("cod_mem"), 5));
    // Moving the member list to member 5 refilters the visits to that member's single row.
    EXPECT_EQ(dm1->tb_visitaPastor->recordCount(), 1);
}

} // namespace

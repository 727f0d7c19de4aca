/*
 * Checks the church database that the schema script builds against a fixed description of it.
 * Catalogue queries go through SchemaTest::info, which runs on the administration connection with
 * :db bound to the test database. These compare tables, column order and types, engines,
 * collations, primary, unique and foreign keys with their rules, one index and the stored
 * routines. Another test scans schema.sql for statements a Galera cluster would not replicate. The
 * last two tests use the program's own connection: deletes that a foreign key must refuse, a
 * second account for one member, and the seeded member, user and configuration row.
 */
#include "church/churchdb.h"
#include "app/profu/profu.h"
#include "support/testsupport.h"

#include <QMap>
#include <QFile>
#include <QRegularExpression>

using testsupport::ChurchDbTest;

namespace {

// Adds one helper to the shared church-database fixture, which supplies the server and church
// connections, the settings and the flag that picks the database name.
class SchemaTest : public ChurchDbTest
{
protected:
    // Binds :db to this test's church database, so every catalogue query only sees that schema's
    // rows.
    db::Result info(const QString &sql)
    {
        // As the administration account sees it: the program's sees only what it may use.
        return server.query(sql, {{QStringLiteral("db"), m_settings.churchDatabase(m_flag)}});
    }
};

// Every table with its columns in physical order ("name type", key first).
const QMap<QString, QString> expectedTables = {
    {"membros",
     "cod_mem int, nomec varchar(45), end varchar(60), num_end int, bairro varchar(45), cidade varchar(45), "
     "estado varchar(2), cep varchar(10), ref_end varchar(45), tel_res varchar(14), tel_cel varchar(16), "
     "tel_cel2 varchar(16), sexo varchar(1), rg varchar(45), expeditor varchar(45), cpf varchar(14), "
     "cidade_nasc varchar(45), uf_nasc varchar(2), dt_nasc date, est_civil varchar(45), grau_escolar varchar(45), "
     "profissao varchar(45), email varchar(50), sague varchar(3), religiao_ant varchar(45), empresa varchar(45), "
     "cargo varchar(45), tel_empresa varchar(16), foto longblob, dt_chegada date, uf_end varchar(2), "
     "situacao varchar(45), cat_cnh varchar(2), dt_saida date, consente_foto tinyint(1), consente_contato tinyint(1), "
     "anonimizado datetime"},
    {"dependentes",
     "cod_dep int, nomec varchar(45), dt_nas date, seu_codigo int, tel1 varchar(16), tel2 varchar(16), "
     "foto longblob, cod_mem int"},
    {"filiacao",
     "cod_fil int, nome_pai varchar(45), nome_mae varchar(45), dt_nasc_pai date, dt_nasc_mae date, "
     "sitacao varchar(45), dt_situacao_pai date, sitacao_mae varchar(20), dt_sitaucao_mae date, seu_codigo int, "
     "tel_pai varchar(16), tel_pai2 varchar(16), tel_mae varchar(16), tel_mae2 varchar(16), cod_mem int"},
    {"historico",
     "cod_his int, local varchar(45), situacao varchar(45), data date, observacao varchar(100), cidade varchar(25), "
     "uf varchar(2), cod_mem int, cod_dep int"},
    {"foto", "cod_foto int, foto longblob, cod_mem int, cod_dep int"},
    {"conjuge", "cod_conj int, membro1 varchar(45), membro2 varchar(45), dt_casorio date, bodas varchar(55)"},
    {"empresas",
     "cod_emp int, nome_empresa varchar(45), tel1 varchar(15), tel2 varchar(16), tel3 varchar(16), "
     "email varchar(45), endereco varchar(45), bairro varchar(45), num_endereco int, cep varchar(9), "
     "cidade varchar(45), uf varchar(2), cnpj varchar(45), insc_estadual varchar(45), insc_municipal varchar(45), "
     "cpf varchar(45), rg varchar(45)"},
    {"dizimo",
     "cod_diz int, data date, descriminacao varchar(45), receita double, despesa double, saldo double, "
     "cod_mem int, sit varchar(1), cod_conta int, cod_forma int, cod_fundo int, estorno_de int"},
    {"ofertas",
     "cod_oferta int, data date, descriminacao varchar(45), receita double, despesa double, saldo double, "
     "culto varchar(30), sit varchar(1), cod_conta int, cod_forma int, cod_fundo int, estorno_de int"},
    {"despesa",
     "cod_desp int, data date, empresa varchar(45), qtd double, valorUn double, receita double, despesa double, "
     "saldo double, descriminacao varchar(45), nf int, finalidade varchar(45), departamento varchar(45), "
     "dataLancamento date, parcelado int, nfScan longblob, sit varchar(1), cod_conta int, cod_forma int, cod_fundo int, estorno_de int, cod_categoria int"},
    {"balancetesmensais",
     "codBalMen int, mes int, ano int, receita double, despesa double, saldo double, dtRef date, MEAN double, "
     "MEAR double, saldoAnterior decimal(16,2)"},
    {"conta",
     "cod_conta int, nome varchar(40), tipo varchar(20), banco varchar(40), agencia varchar(10), numero varchar(20), "
     "chave_pix varchar(77), saldo_inicial decimal(14,2), data_inicial date, ativa tinyint(4)"},
    {"fundo", "cod_fundo int, nome varchar(40), repassa tinyint(4), saldo_inicial decimal(14,2), data_inicial date, ativo tinyint(4)"},
    {"forma_pagamento", "cod_forma int, nome varchar(25), cod_conta int"},
    {"categoria", "cod_categoria int, nome varchar(45), ativa tinyint(4)"},
    {"transferencia",
     "cod_transf int, data date, conta_origem int, conta_destino int, valor decimal(14,2), descriminacao varchar(45), "
     "sit varchar(1)"},
    {"balancete_conta",
     "codBalMen int, cod_conta int, saldo_anterior decimal(16,2), receita decimal(16,2), despesa decimal(16,2), "
     "entradas decimal(16,2), saidas decimal(16,2), saldo decimal(16,2)"},
    {"balancete_fundo",
     "codBalMen int, cod_fundo int, saldo_anterior decimal(16,2), receita decimal(16,2), despesa decimal(16,2), "
     "saldo decimal(16,2)"},
    {"extrato",
     "cod_extrato int, cod_conta int, arquivo varchar(255), formato varchar(4), inicio date, fim date, "
     "saldo_inicial decimal(14,2), saldo_final decimal(14,2), importado_em datetime, lote char(36)"},
    {"extrato_linha",
     "cod_linha int, cod_extrato int, cod_conta int, data date, descricao varchar(255), documento varchar(40), "
     "valor decimal(14,2), chave char(40), cod_diz int, cod_oferta int, cod_desp int, cod_transf int"},
    {"extrato_pagador", "pagador varchar(120), cod_mem int, visto date"},
    {"extrato_layout", "cod_conta int, mapa varchar(500)"},
    {"balancete_ressalva", "codBalMen int, cod_conta int, motivo varchar(255)"},
    {"importacao",
     "cod_importacao int, lote char(36), origem varchar(10), arquivo varchar(255), mapa varchar(2000), importados int, "
     "atualizados int, quando datetime"},
    {"acesso_membro", "cod_acesso int, cod_mem int, motivo varchar(20), detalhe varchar(200)"},
    {"contagem",
     "cod_contagem int, data date, culto varchar(30), conferente1 varchar(45), conferente2 varchar(45), cod_fundo int, "
     "cod_conta int, cod_conta_banco int, total decimal(14,2), situacao char(1), lote char(36)"},
    {"contagem_item",
     "cod_item int, cod_contagem int, tipo varchar(10), denominacao decimal(8,2), quantidade int, valor decimal(14,2), "
     "cod_mem int, destino varchar(30), cod_fundo int, descricao varchar(45)"},
    {"contagem_lancamento", "tabela varchar(10), chave int, cod_contagem int"},
    {"orcamento_receita", "ano int, mes tinyint(4), tipo varchar(45), valor decimal(14,2)"},
    {"orcamento_despesa", "ano int, mes tinyint(4), cod_categoria int, valor decimal(14,2)"},
    {"anoref", "cod_anoRef int, ano int"},
    {"repasse",
     "cod_rep int, data date, user varchar(15), comprovante longblob, mes_ref varchar(20), ano_ref int, "
     "baixa varchar(10), enviado int, cod_anoRef int, valor decimal(12,2), parcela tinyint(4)"},
    {"balanco",
     "cod_bal int, cod_oferta int, cod_diz int, cod_desp int, data date, discriminacao varchar(80), "
     "receita double, despesa double, saldo double"},
    {"temp_bal",
     "cod_temp int, data date, discriminacao varchar(80), receita double, despesa double, saldo double"},
    {"tp_gastos", "cod_tpgastos int, tipo varchar(25)"},
    {"departamentos", "cod_depart int, departamento varchar(45), descricao varchar(45)"},
    {"turma", "cod_turma int, nomeTurma varchar(45)"},
    {"professores", "cod_prof int, situacao varchar(20), cod_mem int, cod_turma int"},
    {"membroturma", "cod_membroTurma int, cod_turma int, cod_mem int"},
    {"diarioebd", "cod_diaEBD int, data date, presente varchar(1), cod_turma int"},
    {"ebd_aula", "cod_aula int, cod_turma int, data date, visitantes int, biblias int, oferta decimal(10,2), user varchar(80)"},
    {"ebd_presenca", "cod_presenca int, cod_aula int, cod_mem int, presente tinyint(1)"},
    {"aconselhamento", "cod_acons int, data date, aconselhamento longtext, cod_mem int"},
    {"visitapastor", "cod_visPr int, data date, observacao varchar(200), cod_mem int"},
    {"patrimonio",
     "cod_patri int, descriminacao varchar(45), dataCompra date, notaFiscal varchar(45), Empresa varchar(45), "
     "qtd double, valorUnit double, valorTotal double, valorAtual double, registro varchar(45), "
     "estado_material varchar(45), localizacao varchar(45), num_serie varchar(45), tipoMaterial varchar(45), "
     "foto1 longblob, foto2 longblob, foto3 longblob"},
    {"users",
     "cod_user int, login varchar(15), senha varchar(200), perfil varchar(30), primeiroAcesso int, dtLogin date, "
     "dtLogout date, cod_mem int"},
    {"config",
     "codConfig int, tesoureiro1 varchar(45), tesoureiro2 varchar(45), pastor varchar(45), nomeIgreja varchar(45), "
     "siteIgreja varchar(45), faceIgreja varchar(45), instaIgreja varchar(45), enderecoIgreja varchar(45), "
     "telIgreja varchar(45), pix_chave varchar(77), pix_titular varchar(25), pix_cidade varchar(15), painel tinyint(4)"},
    {"aviso", "codAviso int, aviso varchar(80)"},
    {"versao_schema", "versao int"},
    {"livro_caixa", "cod_livro int, versao bigint(20) unsigned, ultimo_hash char(64)"},
    {"sessao", "no varchar(80), conexao bigint(20) unsigned, inicio datetime(6), login varchar(15), token char(64)"},
    {"restauro", "no varchar(80), conexao bigint(20) unsigned"},
    {"auditoria",
     "cod_aud bigint(20), quando datetime(6), login varchar(80), conta varchar(141), tabela varchar(30), chave int, "
     "operacao varchar(10), antes longtext, depois longtext, hash char(64)"},
    {"pessoa",
     "cod_pessoa int, PS_NOME varchar(40), PS_LOGRADOURO varchar(60), PS_CEP varchar(10), PS_DDD varchar(5), "
     "PS_TELEFONE varchar(20), PS_CPF varchar(20), PS_CI varchar(20), PS_EXPEDICAO varchar(10), "
     "PS_DT_EMISSAO_CI date, PS_SEXO varchar(10), PS_TIPO_SANGUE varchar(5), PS_MAIL varchar(50), "
     "PS_DT_NASCIMENTO datetime, PS_ESTADO_CIVIL varchar(13), PS_GRAU_INSTRUCAO varchar(20), "
     "PS_SITUACAO varchar(50)"},
};

// Two passes. First, the table set, engine and collation. Then each table's columns as "name type"
// in ORDINAL_POSITION order, compared with expectedTables as one joined string.
TEST_F(SchemaTest, EveryTableHasItsColumnsInOrderWithTheirTypes)
{
    const db::Result tables = info(QStringLiteral(
        "SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_SCHEMA = :db"));
    QStringList names;
    for (const db::Row &t : tables.rows) {
        names << t[0].toString();
        // Each table is reported by name, so a table made with another engine or charset points
        // straight at itself.
        EXPECT_EQ(t[1].toString(), QLatin1String("InnoDB")) << t[0].toString().toStdString();
        EXPECT_TRUE(t[2].toString().startsWith(QLatin1String("utf8mb4"))) << t[0].toString().toStdString();
    }
    // Both lists are sorted before comparing, so a missing or extra table shows as a list
    // difference.
    names.sort();
    QStringList expected = expectedTables.keys();
    expected.sort();
    EXPECT_EQ(names, expected);

    // ORDER BY ORDINAL_POSITION makes the list order the physical column order, which is what the
    // expected strings spell out.
    const db::Result columns = info(QStringLiteral(
        "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, COLUMN_KEY, EXTRA, IS_NULLABLE FROM information_schema.COLUMNS "
        "WHERE TABLE_SCHEMA = :db ORDER BY TABLE_NAME, ORDINAL_POSITION"));
    QMap<QString, QStringList> actual;
    // Some servers report int with a display width, such as int(11), and others as plain int. The
    // anchors make only bare int(N) collapse, so "bigint(20) unsigned" and tinyint(4) keep the
    // widths the expected strings list.
    static const QRegularExpression displayWidth(QStringLiteral("^int\\(\\d+\\)$"));
    for (const db::Row &c : columns.rows) {
        QString type = c[2].toString();
        if (displayWidth.match(type).hasMatch())
            type = QStringLiteral("int");
        // Columns append in query order, so actual[table] ends up in physical order.
        actual[c[0].toString()] << c[1].toString() + QLatin1Char(' ') + type;
        // Every table's key is an auto-increment integer named first.
        if (c[3].toString() == QLatin1String("PRI") && c[0].toString() != QLatin1String("versao_schema")
            && c[0].toString() != QLatin1String("sessao")
            && c[0].toString() != QLatin1String("restauro") // keyed by the server's node and connection
            && c[0].toString() != QLatin1String("extrato_pagador") // by the payer as the bank writes it
            && c[0].toString() != QLatin1String("extrato_layout") // by its account
            && c[0].toString() != QLatin1String("contagem_lancamento") // by the entry it names
            && !c[0].toString().startsWith(QLatin1String("orcamento_")) // by year, month and kind or category
            && !c[0].toString().startsWith(QLatin1String("balancete_"))) { // by the closing row and the account or fund
            // pessoa's, added for the cluster, is invisible: SELECT * keeps its layout.
            EXPECT_EQ(c[4].toString(), c[0].toString() == QLatin1String("pessoa") ? QLatin1String("auto_increment, INVISIBLE")
                                                                                   : QLatin1String("auto_increment"))
                << c[1].toString().toStdString();
        }
    }
    // A table missing from the server joins to an empty string and fails under its own name. Extra
    // tables were already caught by the name comparison.
    for (auto it = expectedTables.cbegin(); it != expectedTables.cend(); ++it)
        EXPECT_EQ(actual.value(it.key()).join(QStringLiteral(", ")), it.value()) << it.key().toStdString();
}

// Checks primary and unique keys, foreign keys with their delete and update rules, one index on
// repasse, and the exact list of stored routines.
TEST_F(SchemaTest, KeysUniqueKeysAndForeignKeys)
{
    // Primary and unique keys, as "table.column KIND".
    const db::Result keys = info(QStringLiteral(
        "SELECT k.TABLE_NAME, k.COLUMN_NAME, c.CONSTRAINT_TYPE FROM information_schema.TABLE_CONSTRAINTS c "
        "JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = c.CONSTRAINT_SCHEMA "
        " AND k.TABLE_NAME = c.TABLE_NAME AND k.CONSTRAINT_NAME = c.CONSTRAINT_NAME "
        "WHERE c.CONSTRAINT_SCHEMA = :db AND c.CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE')"));
    // KEY_COLUMN_USAGE gives one row per column, so these lists hold columns, not constraints. A
    // unique key over two columns shows up as two entries, and the list cannot tell it apart from
    // two single-column keys.
    QStringList unique;
    QStringList primary;
    for (const db::Row &k : keys.rows) {
        const QString name = k[0].toString() + QLatin1Char('.') + k[1].toString();
        (k[2].toString() == QLatin1String("UNIQUE") ? unique : primary) << name;
    }
    // The expected list is written already sorted, so only the query side needs sorting.
    unique.sort();
    EXPECT_EQ(unique, QStringList({"anoref.ano", "balancetesmensais.ano", "balancetesmensais.mes", "categoria.nome",
                                   "conta.nome", "contagem.lote", "ebd_aula.cod_turma",
                                   "ebd_aula.data", "ebd_presenca.cod_aula", "ebd_presenca.cod_mem", "extrato.lote", "extrato_linha.chave",
                                   "extrato_linha.cod_conta", "forma_pagamento.nome", "foto.cod_dep",
                                   "foto.cod_mem", "fundo.nome", "importacao.lote", "membroturma.cod_mem", "professores.cod_mem", "repasse.ano_ref",
                                   "repasse.mes_ref", "repasse.parcela", "turma.nomeTurma",
                                   "users.cod_mem", "users.login"}));
    // Every table keyed (a cluster replicates rows by their key).
    QStringList keyed;
    // The table name is the text before the first dot. Removing duplicates collapses composite
    // primary keys to one entry per table, so the count equals the number of keyed tables.
    for (const QString &column : std::as_const(primary))
        keyed << column.section(u'.', 0, 0);
    keyed.removeDuplicates();
    // With the earlier check that the table set equals expectedTables, an equal count means every
    // table has a primary key.
    EXPECT_EQ(keyed.size(), expectedTables.size());
    // pessoa's key column is INVISIBLE, and this confirms that it still counts as its primary key.
    EXPECT_TRUE(primary.contains(QStringLiteral("pessoa.cod_pessoa")));

    const db::Result fks = info(QStringLiteral(
        "SELECT k.TABLE_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, r.DELETE_RULE, "
        "r.UPDATE_RULE FROM information_schema.KEY_COLUMN_USAGE k JOIN information_schema.REFERENTIAL_CONSTRAINTS r "
        " ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
        "WHERE k.CONSTRAINT_SCHEMA = :db"));
    QStringList foreign;
    for (const db::Row &f : fks.rows) {
        // Each foreign key is written as "table.column>referenced_table.referenced_column" so that
        // the whole set can be compared as sorted strings.
        foreign << QStringLiteral("%1.%2>%3.%4").arg(f[0].toString(), f[1].toString(), f[2].toString(), f[3].toString());
        // A closing row's detail goes with it, a removed member's payer memory and
        // an account's CSV layout with theirs; a statement line whose entry is
        // removed stays, unmatched. Nothing else is removed or changed along.
        const QString fk = f[0].toString() + QLatin1Char('.') + f[1].toString();
        // The delete rule expected for each link. For example, balancete_conta.codBalMen expects
        // CASCADE, but balancete_conta.cod_conta is not codBalMen and expects NO ACTION.
        // contagem_item.cod_contagem also cascades, so removing a count removes its items. The
        // four extrato_linha entry links expect SET NULL. Every other link expects NO ACTION.
        const QLatin1String rule = (f[0].toString().startsWith(QLatin1String("balancete_")) && f[1].toString() == QLatin1String("codBalMen"))
                || fk == QLatin1String("extrato_pagador.cod_mem") || fk == QLatin1String("extrato_layout.cod_conta")
                || fk == QLatin1String("contagem_item.cod_contagem")
            ? QLatin1String("CASCADE")
            : fk == QLatin1String("extrato_linha.cod_diz") || fk == QLatin1String("extrato_linha.cod_oferta")
                    || fk == QLatin1String("extrato_linha.cod_desp") || fk == QLatin1String("extrato_linha.cod_transf")
                ? QLatin1String("SET NULL")
                : QLatin1String("NO ACTION");
        EXPECT_EQ(f[4].toString(), rule) << fk.toStdString();
        // No foreign key may carry a key change to its children; every update rule is NO ACTION.
        EXPECT_EQ(f[5].toString(), QLatin1String("NO ACTION"));
    }
    foreign.sort();
    // Adding or dropping a foreign key in the schema requires the same change here, since the
    // comparison is over the whole set.
    QStringList expectedForeign({"aconselhamento.cod_mem>membros.cod_mem",
                                    "contagem.cod_conta>conta.cod_conta",
                                    "contagem.cod_conta_banco>conta.cod_conta",
                                    "contagem.cod_fundo>fundo.cod_fundo",
                                    "contagem_item.cod_contagem>contagem.cod_contagem",
                                    "contagem_item.cod_fundo>fundo.cod_fundo",
                                    "contagem_item.cod_mem>membros.cod_mem",
                                    "contagem_lancamento.cod_contagem>contagem.cod_contagem",
                                    "orcamento_despesa.cod_categoria>categoria.cod_categoria",
                                    "balancete_conta.codBalMen>balancetesmensais.codBalMen",
                                    "balancete_conta.cod_conta>conta.cod_conta",
                                    "balancete_fundo.codBalMen>balancetesmensais.codBalMen",
                                    "balancete_fundo.cod_fundo>fundo.cod_fundo",
                                    "balancete_ressalva.codBalMen>balancetesmensais.codBalMen",
                                    "balancete_ressalva.cod_conta>conta.cod_conta",
                                    "dependentes.cod_mem>membros.cod_mem",
                                    "despesa.cod_categoria>categoria.cod_categoria",
                                    "despesa.cod_conta>conta.cod_conta",
                                    "despesa.cod_forma>forma_pagamento.cod_forma",
                                    "despesa.cod_fundo>fundo.cod_fundo",
                                    "despesa.estorno_de>despesa.cod_desp",
                                    "diarioebd.cod_turma>turma.cod_turma",
                                    "dizimo.cod_conta>conta.cod_conta",
                                    "dizimo.cod_forma>forma_pagamento.cod_forma",
                                    "dizimo.cod_fundo>fundo.cod_fundo",
                                    "dizimo.cod_mem>membros.cod_mem",
                                    "dizimo.estorno_de>dizimo.cod_diz",
                                    "ebd_aula.cod_turma>turma.cod_turma",
                                    "ebd_presenca.cod_aula>ebd_aula.cod_aula",
                                    "ebd_presenca.cod_mem>membros.cod_mem",
                                    "extrato.cod_conta>conta.cod_conta",
                                    "extrato_layout.cod_conta>conta.cod_conta",
                                    "extrato_linha.cod_conta>conta.cod_conta",
                                    "extrato_linha.cod_desp>despesa.cod_desp",
                                    "extrato_linha.cod_diz>dizimo.cod_diz",
                                    "extrato_linha.cod_extrato>extrato.cod_extrato",
                                    "extrato_linha.cod_oferta>ofertas.cod_oferta",
                                    "extrato_linha.cod_transf>transferencia.cod_transf",
                                    "extrato_pagador.cod_mem>membros.cod_mem",
                                    "filiacao.cod_mem>membros.cod_mem",
                                    "forma_pagamento.cod_conta>conta.cod_conta",
                                    "foto.cod_dep>dependentes.cod_dep",
                                    "foto.cod_mem>membros.cod_mem",
                                    "historico.cod_dep>dependentes.cod_dep",
                                    "historico.cod_mem>membros.cod_mem",
                                    "membroturma.cod_turma>turma.cod_turma",
                                    "ofertas.cod_conta>conta.cod_conta",
                                    "ofertas.cod_forma>forma_pagamento.cod_forma",
                                    "ofertas.cod_fundo>fundo.cod_fundo",
                                    "ofertas.estorno_de>ofertas.cod_oferta",
                                    "professores.cod_mem>membros.cod_mem",
                                    "professores.cod_turma>turma.cod_turma",
                                    "repasse.cod_anoRef>anoref.cod_anoRef",
                                    "transferencia.conta_destino>conta.cod_conta",
                                    "transferencia.conta_origem>conta.cod_conta",
                                    "users.cod_mem>membros.cod_mem",
                                    "visitapastor.cod_mem>membros.cod_mem"});
    expectedForeign.sort();
    // Both sides are sorted, so the order the catalogue returns rows in does not matter.
    EXPECT_EQ(foreign, expectedForeign);

    // STATISTICS has one row per index column. A count of 1 means exactly one index covers
    // repasse.cod_anoRef, and a second index on it would make the count 2.
    const db::Result index = info(QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = :db AND TABLE_NAME = 'repasse' "
        "AND COLUMN_NAME = 'cod_anoRef'"));
    EXPECT_EQ(index.rows[0][0].toInt(), 1);

    // ROUTINES lists procedures and functions together, ordered by the server's collation of
    // ROUTINE_NAME.
    const db::Result procedures = info(QStringLiteral(
        "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = :db ORDER BY ROUTINE_NAME"));
    QStringList routines;
    for (const db::Row &r : procedures.rows)
        routines << r[0].toString();
    // setLcTimeNames sits between sessao_sair and trocar_senha, which is the order the server's
    // ORDER BY returns; an added, renamed or dropped routine fails this check.
    EXPECT_EQ(routines, QStringList({"auditar", "confere_lancamento", "confere_saldo_inicial", "confere_transferencia",
                                     "definir_senha", "em_restauro", "entrar", "forma_valida", "hash_auditoria",
                                     "identificador", "livro_trava", "login_da_sessao", "movimento_do_mes", "reset_autoInc",
                                     "restaurar", "senha_confere", "sessao_retomar", "sessao_sair", "setLcTimeNames",
                                     "trocar_senha", "usuario_sal"}));
}

// What a Galera cluster replicates: InnoDB tables with a primary key, written
// by statements it can replicate. The schema's script is read as the server
// reads it; the tables it made are checked above (InnoDB, every one keyed).
TEST_F(SchemaTest, TheSchemaIsOneAClusterReplicates)
{
    // The script is read as raw text, so the patterns below also match text inside SQL comments.
    QFile file(churchdb::sqlDir() + QStringLiteral("/schema.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    const struct
    {
        const char *pattern;
        const char *why;
    } refused[] = {
        {"\\bLOCK\\s+TABLES?\\b", "explicit table locks are not replicated"},
        {"\\bENGINE\\s*=\\s*(?!InnoDB\\b)\\w+", "only InnoDB is replicated"},
        {"\\bCREATE\\s+(TEMPORARY\\s+)?TABLE\\b[^;]*\\bSELECT\\b", "CREATE TABLE ... SELECT"},
        {"\\bGET_LOCK\\s*\\(", "user locks are not replicated"},
        {"\\bCREATE\\s+TEMPORARY\\b", "temporary tables"},
    };
    for (const auto &r : refused) {
        // CaseInsensitiveOption makes lower-case SQL such as "lock tables" match too.
        const QRegularExpression re(QLatin1String(r.pattern), QRegularExpression::CaseInsensitiveOption);
        // On failure the message names the reason and the first text that matched.
        EXPECT_FALSE(re.match(script).hasMatch()) << r.why << ": " << re.match(script).captured(0).toStdString();
    }
    // Lists tables that are not InnoDB or that have no PRIMARY KEY constraint, which are the two
    // things replication depends on.
    const db::Result tables = info(QStringLiteral(
        "SELECT t.TABLE_NAME FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = :db AND (t.ENGINE <> 'InnoDB' OR "
        "NOT EXISTS (SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE c.CONSTRAINT_SCHEMA = t.TABLE_SCHEMA "
        "AND c.TABLE_NAME = t.TABLE_NAME AND c.CONSTRAINT_TYPE = 'PRIMARY KEY'))"));
    // The message after << is built only when the check fails, so front() runs only on a non-empty
    // result and names the first offending table.
    EXPECT_TRUE(tables.rows.empty()) << tables.rows.front().front().toString().toStdString();
}

// Creates a member with a tithe, then expects deleting either that member or member 1, whose user
// is INICIAL, to be refused.
TEST_F(SchemaTest, ForeignKeysRefuseDeletingAReferencedMember)
{
    // Only nomec is given, so the server assigns cod_mem, and lastInsertId reads it back for the
    // tithe's cod_mem.
    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('DIZIMISTA')"));
    const quint64 member = church.lastInsertId();
    church.execute(QStringLiteral("INSERT INTO dizimo (data, receita, cod_mem, sit) VALUES ('2024-01-05', 10, :m, 'A')"),
                   {{QStringLiteral("m"), qulonglong(member)}});
    const struct
    {
        quint64 member;
        const char *why;
    } cases[] = {{1, "member 1 owns user INICIAL"}, {member, "the member has a tithe"}};
    // A delete that succeeds is recorded as a failure instead of ending the test, so both cases
    // always run.
    for (const auto &c : cases) {
        try {
            church.execute(QStringLiteral("DELETE FROM membros WHERE cod_mem = :m"),
                           {{QStringLiteral("m"), qulonglong(c.member)}});
            ADD_FAILURE() << c.why << ": deleted";
        } catch (const db::DbError &e) {
            // 1451 is the server's error for deleting a parent row that a foreign key still
            // references, and the message text must confirm it.
            EXPECT_EQ(e.code(), 1451u) << c.why;
            EXPECT_TRUE(e.message().contains(QLatin1String("foreign key constraint fails"))) << e.what();
        }
        // The row must still be there after the refused delete, so nothing was removed.
        EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cod_mem = :m"),
                               {{QStringLiteral("m"), qulonglong(c.member)}})
                      .rows[0][0]
                      .toInt(),
                  1)
            << c.why;
    }
    // A unique key refuses a second account for the same member.
    EXPECT_THROW(church.execute(QStringLiteral("INSERT INTO users (login, cod_mem) VALUES ('OUTRO', 1)")), db::DbError);
}

// Checks the seeded data: one member with key 1 and only a name, one PLENO user INICIAL linked to
// it who can sign in, and one configuration row.
TEST_F(SchemaTest, SeedHasTheInitialMemberUserAndConfiguration)
{
    const db::Result member = church.query(QStringLiteral("SELECT * FROM membros"));
    ASSERT_EQ(member.rows.size(), 1u);
    EXPECT_EQ(member.rows[0][0].toInt(), 1);
    EXPECT_EQ(member.rows[0][1].toString(), QLatin1String("INICIAL TESTE"));
    // Columns 0 and 1 are the key and the name, and every later column must hold its default.
    for (size_t i = 2; i < member.rows[0].size(); ++i) {
        // No consent is taken for granted.
        const QString column = member.columns[i].name;
        if (column.startsWith(QLatin1String("consente_")))
            EXPECT_EQ(member.rows[0][i].toInt(), 0) << column.toStdString();
        else
            EXPECT_TRUE(member.rows[0][i].isNull()) << column.toStdString();
    }

    // The password column is left out, so only the stored fields are compared; the password is
    // checked through signIn below.
    const db::Result user = church.query(QStringLiteral("SELECT cod_user, login, perfil, cod_mem FROM users"));
    ASSERT_EQ(user.rows.size(), 1u);
    EXPECT_EQ(user.rows[0][0].toInt(), 1);
    EXPECT_EQ(user.rows[0][1].toString(), QLatin1String("INICIAL"));
    EXPECT_EQ(user.rows[0][2].toString(), QLatin1String("PLENO"));
    EXPECT_EQ(user.rows[0][3].toInt(), 1);
    // Signing in as INICIAL with "segredo" must succeed against the seeded password.
    EXPECT_TRUE(signIn(church, QStringLiteral("INICIAL"), QStringLiteral("segredo")));

    EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM config")).rows[0][0].toInt(), 1);
    // The next member gets a key of its own from the server.
    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('SEGUNDO')"));
    // The seeded member holds key 1, so the next automatic key must be 2.
    EXPECT_EQ(church.lastInsertId(), 2u);
}

} // namespace

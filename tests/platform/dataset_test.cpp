/*
 * Exercises db::Dataset against the church database that the fixture seeds, checking both what the
 * dataset shows and what the server holds afterwards through church.query or count. A dataset is
 * built either with table(), which names one table, or from sql() lines with optional field
 * definitions and parameters. Tests then open it and drive it through cursor moves, locate, sort,
 * edit/post/cancel and cached-update calls. Some tests install hooks on the connection to record
 * or fail chosen statements, so they can check which SQL was sent and how commits behave when the
 * link drops. DeferredPictureTest adds pictures and counts the statements that read the foto
 * column.
 */
#include "db/dataset.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <thread>

using db::Dataset;
using db::DbError;
using db::FieldDef;

namespace {

// Fixture for every test here: after the base setup it seeds five members and three tithes. The
// tests also rely on one member, INICIAL TESTE with key 1, that already exists, so keys 2 to 6 map
// to ANA, BRUNO, CARLA, DANIEL and ÉRICA in insert order.
class DatasetTest : public testsupport::ChurchDbTest
{
protected:
    // Returns without seeding when the base setup already failed fatally, so no insert runs
    // against a database the base could not prepare.
    void SetUp() override
    {
        ChurchDbTest::SetUp();
        if (HasFatalFailure())
            return;
        withoutBooksGuards(); // the tithe table stands for any table here
        // Members 2..6, with tithes for two of them.
        church.execute(QStringLiteral(
            "INSERT INTO membros (nomec, sexo, dt_nasc, cidade) VALUES "
            "('ANA', 'F', '1985-03-14', 'SÃO PAULO'), ('BRUNO', 'M', '1990-01-02', 'SANTOS'), "
            "('CARLA', 'F', NULL, 'SÃO PAULO'), ('DANIEL', 'M', '2001-12-31', 'CAMPINAS'), "
            "('ÉRICA', 'F', '1970-07-07', 'SANTOS')"));
        // Member 2 (ANA) gets two tithes and member 3 (BRUNO) one; the dates are deliberately out
        // of insert order so that sorting by data changes the order. D2's 1234.5 is the value
        // later shown as currency.
        church.execute(QStringLiteral(
            "INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
            "('2024-01-10', 'D1', 100, 2, 'A'), ('2024-03-05', 'D2', 1234.5, 2, 'A'), "
            "('2024-02-20', 'D3', 50, 3, 'A')"));
    }

    // Returns an unopened dataset bound to one table on the church connection, owned by the
    // caller, so each test can set sort, links, modes or field definitions before open().
    std::unique_ptr<Dataset> table(const QString &name, const QString &tableName)
    {
        auto ds = std::make_unique<Dataset>(name, &church);
        ds->setTableName(tableName);
        return ds;
    }
};

// Without field definitions a table dataset exposes every server column in server order, with size
// and type read from the server. With definitions, only the listed names exist, in the listed
// order.
TEST_F(DatasetTest, FieldListsDecideWhichFieldsExistAndInWhatOrder)
{
    auto all = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    all->open();
    EXPECT_EQ(all->fieldCount(), 37);
    EXPECT_EQ(all->fieldNames().first(), QLatin1String("cod_mem"));
    EXPECT_EQ(all->fieldNames().last(), QLatin1String("anonimizado"));
    // 45 is the declared width of nomec on the server; the field reports it as its size.
    EXPECT_EQ(all->field(QStringLiteral("nomec")).size(), 45);
    EXPECT_EQ(all->field(QStringLiteral("foto")).type(), db::FieldType::Blob);
    EXPECT_EQ(all->field(QStringLiteral("dt_nasc")).type(), db::FieldType::Date);

    // Built from SQL instead of a table name; the declared list below then narrows SELECT * to two
    // fields.
    Dataset q(QStringLiteral("zq"), &church);
    q.sql() << QStringLiteral("SELECT * FROM membros");
    // The declared order, nomec then cod_mem, differs from the server's column order, which is
    // what the next check relies on.
    q.setFieldDefs({FieldDef(QStringLiteral("nomec")), FieldDef(QStringLiteral("cod_mem")).asRequired()});
    q.open();
    EXPECT_EQ(q.fieldNames(), QStringList({"nomec", "cod_mem"}));
    // Index 0 follows the declared list, so it is nomec of the first row returned, the
    // pre-existing member.
    EXPECT_EQ(q.field(0).asString(), QLatin1String("INICIAL TESTE"));
    // The message is checked, not just the exception type, so the error must name the missing
    // field.
    try {
        q.field(QStringLiteral("cidade"));
        ADD_FAILURE() << "a field outside the list was found";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'cidade' não encontrado"))) << e.what();
    }

    // A declared field the statement does not select is an error at opening.
    q.close();
    q.sql().clear();
    q.sql() << QStringLiteral("SELECT nomec FROM membros");
    // cod_mem is declared but no longer selected, so open() throws and the dataset stays closed
    // instead of opening with a field missing.
    EXPECT_THROW(q.open(), DbError);
    EXPECT_FALSE(q.active());
}

// Named parameters (:cidade) are bound with setParam before prepare/open. Also covers one-based
// recNo against zero-based moveTo, and the bof/eof flags at the ends.
TEST_F(DatasetTest, CursorWalksTheRowsAndTheSqlIsRewritten)
{
    Dataset q(QStringLiteral("zqMembros"), &church);
    q.sql() << QStringLiteral("SELECT cod_mem, nomec FROM membros") << QStringLiteral("WHERE cidade = :cidade")
            << QStringLiteral("ORDER BY nomec");
    q.setParam(QStringLiteral("cidade"), QStringLiteral("SÃO PAULO"));
    q.prepare();
    q.open();
    QStringList names;
    // eof only turns true after next() moves past the last row; otherwise CARLA, the last of the
    // two, would be missed.
    for (q.first(); !q.eof(); q.next())
        names << q.field(QStringLiteral("nomec")).asString();
    EXPECT_EQ(names, QStringList({"ANA", "CARLA"}));
    EXPECT_EQ(q.recordCount(), 2);
    // last() stays on the last row yet already reports eof; recNo is one-based, so it is 2 here.
    q.last();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 2);
    q.prior();
    EXPECT_EQ(q.field(QStringLiteral("nomec")).asString(), QLatin1String("ANA"));
    // Moving before the first row leaves the cursor on ANA and sets bof.
    q.prior();
    EXPECT_TRUE(q.bof());
    // moveTo takes a zero-based row, so 1 is the second row, CARLA.
    q.moveTo(1);
    EXPECT_EQ(q.field(QStringLiteral("nomec")).asString(), QLatin1String("CARLA"));

    q.close();
    q.sql().clear();
    // A pattern that matches nothing: the empty result must still give a usable cursor.
    q.sql() << QStringLiteral("SELECT cod_mem, nomec FROM membros WHERE nomec LIKE \"%ZZZ%\"");
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.isEmpty());
    // On an empty result, field access returns null and the current key reports empty instead of
    // throwing.
    EXPECT_TRUE(q.currentKeyEmpty());
    EXPECT_TRUE(q.field(QStringLiteral("nomec")).isNull());
    q.close();
    EXPECT_TRUE(q.currentKeyEmpty());
    // Once closed, the current key still reads as empty, but moving the cursor throws.
    EXPECT_THROW(q.next(), DbError);

    // A rewritten statement can also be executed.
    q.sql().clear();
    // The same parameter mechanism works for statements that return no rows.
    q.sql() << QStringLiteral("UPDATE membros SET cidade = :cidade") << QStringLiteral("WHERE sexo = :sexo");
    // Clears the old :cidade value before binding the two new ones.
    q.params().clear();
    q.setParam(QStringLiteral("cidade"), QStringLiteral("NATAL"));
    q.setParam(QStringLiteral("sexo"), QStringLiteral("M"));
    // execSql returns the affected row count: BRUNO and DANIEL are the only 'M' rows, so 2. It
    // runs without opening the dataset.
    EXPECT_EQ(q.execSql(), 2u);
    EXPECT_FALSE(q.active());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'NATAL'")), 2);
}

// setSort takes "field Asc" or "field Desc" and orders rows on the client; changing it on an open
// dataset reorders without reopening. locate takes ';'-separated field names with one value per
// field.
TEST_F(DatasetTest, LocateAndClientSideSort)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->setSort(QStringLiteral("dt_nasc Desc"));
    ds->open();
    QStringList order;
    for (ds->first(); !ds->eof(); ds->next())
        order << ds->field(QStringLiteral("nomec")).asString();
    // Descending by dt_nasc: 2001, 1990, 1985, 1970, then the pre-existing member. CARLA, whose
    // date is NULL, comes last.
    EXPECT_EQ(order, QStringList({"DANIEL", "BRUNO", "ANA", "ÉRICA", "INICIAL TESTE", "CARLA"}));

    ds->setSort(QStringLiteral("nomec Asc"));
    ds->first();
    EXPECT_EQ(ds->field(QStringLiteral("nomec")).asString(), QLatin1String("ANA"));
    ds->last();
    EXPECT_EQ(ds->field(QStringLiteral("nomec")).asString(), QLatin1String("INICIAL TESTE"));

    // Each case gives the fields to match, one value per field, the options, and the nomec
    // expected at the found row.
    const struct
    {
        const char *fields;
        QVariantList values;
        Dataset::LocateOptions options;
        const char *found; // nullptr: not found
    } cases[] = {
        {"cod_mem", {4}, {}, "CARLA"},
        {"cod_mem", {QStringLiteral("5")}, {}, "DANIEL"},
        {"nomec", {QStringLiteral("bruno")}, {}, nullptr},
        {"nomec", {QStringLiteral("bruno")}, Dataset::CaseInsensitive, "BRUNO"},
        {"nomec", {QStringLiteral("DAN")}, Dataset::PartialKey, "DANIEL"},
        {"sexo;cidade", {QStringLiteral("F"), QStringLiteral("SANTOS")}, {}, "ÉRICA"},
        {"sexo;cidade", {QStringLiteral("M"), QStringLiteral("SÃO PAULO")}, {}, nullptr},
        {"dt_nasc", {QDate(1990, 1, 2)}, {}, "BRUNO"},
    };
    for (const auto &c : cases) {
        // Each case starts from row 0, so a miss can be checked to leave the cursor there.
        ds->moveTo(0);
        const bool found = ds->locate(QString::fromUtf8(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.found != nullptr) << c.fields;
        if (found)
            EXPECT_EQ(ds->field(QStringLiteral("nomec")).asString(), QString::fromUtf8(c.found)) << c.fields;
        else
            EXPECT_EQ(ds->row(), 0) << c.fields; // the cursor stays where it was
    }
    // An unknown field name throws DbError rather than returning false.
    EXPECT_THROW(ds->locate(QStringLiteral("nada"), QVariant(1)), DbError);
}

// A detail dataset linked through a DataSource shows only the rows whose cod_mem equals the
// master's current cod_mem, follows the master's moves, and fills the link field of rows it
// appends. While the master is closed, no filter applies.
TEST_F(DatasetTest, MasterLinkFiltersFollowsAndFillsAppendedRows)
{
    Dataset members(QStringLiteral("zqMembros"), &church);
    members.sql() << QStringLiteral("SELECT * FROM membros ORDER BY cod_mem");
    db::DataSource dsMembers(QStringLiteral("dsZqMembros"), &members);
    auto tithes = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    tithes->setMasterLink(&dsMembers, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));

    // Master closed: the detail shows every row.
    tithes->open();
    EXPECT_EQ(tithes->recordCount(), 3);

    members.open();
    // Opening the master puts it on member 1, the lowest cod_mem, which has no tithes.
    EXPECT_EQ(tithes->recordCount(), 0); // member 1 has none
    ASSERT_TRUE(members.locate(QStringLiteral("cod_mem"), 2));
    EXPECT_EQ(tithes->recordCount(), 2);
    // Moves the master from member 2 to member 3, who has only D3.
    members.next();
    EXPECT_EQ(tithes->recordCount(), 1);
    EXPECT_EQ(tithes->field(QStringLiteral("descriminacao")).asString(), QLatin1String("D3"));

    // append copies the master's current cod_mem, 3, into the new row's link field.
    tithes->append();
    EXPECT_EQ(tithes->field(QStringLiteral("cod_mem")).asInteger(), 3);
    tithes->field(QStringLiteral("receita")).setValue(10.0);
    // The detail is not cached, so post writes at once. The count on the server already includes
    // the row.
    tithes->post();
    EXPECT_EQ(tithes->recordCount(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_mem = 3")), 2);

    members.close();
    // With the master closed the detail shows the 3 seeded tithes plus the one just posted.
    EXPECT_EQ(tithes->recordCount(), 4);
    tithes->append();
    EXPECT_TRUE(tithes->field(QStringLiteral("cod_mem")).isNull()); // nothing to fill from
    tithes->cancel();
}

// A table linked to an open master reads only the master's rows, again at
// each move; what it shows is what the client-side filter showed.
TEST_F(DatasetTest, DetailTablesReadOnlyTheirMastersRowsAndKeepUnappliedChanges)
{
    // Adds a second tithe for member 3 (D4) and one for member 4 (D5), so each master row has a
    // distinct set.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, receita, cod_mem, sit) VALUES "
                                  "('2024-04-01', 'D4', 10, 3, 'A'), ('2024-05-01', 'D5', 20, 4, 'A')"));
    QStringList sent;
    // The hook records every statement and returns false, so none is failed; the test only
    // inspects what was sent.
    church.setFaultHook([&sent](const QString &sql) {
        sent << sql;
        return false;
    });
    Dataset members(QStringLiteral("zqMembros"), &church);
    members.sql() << QStringLiteral("SELECT * FROM membros ORDER BY cod_mem");
    db::DataSource dsMembers(QStringLiteral("dsZqMembros"), &members);
    auto tithes = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    tithes->setMasterLink(&dsMembers, QStringLiteral("cod_mem"), QStringLiteral("cod_mem"));
    tithes->setSort(QStringLiteral("data Desc"));
    // Cached updates let the changes below stay in the dataset while the master moves.
    tithes->setCachedUpdates(true);
    members.open();
    tithes->open();
    // The master was open when the detail opened, so the link is done with a WHERE on the server.
    EXPECT_TRUE(tithes->linkedOnServer());
    // Joins descriminacao of every visible row in the current sort order (data Desc), e.g. "D2 D1"
    // for member 2.
    auto shown = [&] {
        QStringList d;
        for (int r = 0; r < tithes->recordCount(); ++r)
            d << tithes->valueAt(r, tithes->fieldIndex(QStringLiteral("descriminacao"))).toString();
        return d.join(u' ');
    };
    // Counts reads of one member's tithes by matching the exact text of the generated statement: a
    // backquoted table, a newline, then the WHERE on cod_mem.
    auto readsOf = [&](int member) {
        return sent.filter(QStringLiteral("FROM `dizimo`\nWHERE `cod_mem` = %1").arg(member)).size();
    };
    ASSERT_TRUE(members.locate(QStringLiteral("cod_mem"), 2));
    EXPECT_EQ(shown(), QStringLiteral("D2 D1"));
    EXPECT_EQ(readsOf(2), 1);
    members.next();
    EXPECT_EQ(shown(), QStringLiteral("D4 D3"));
    // Every statement that read dizimo carried a WHERE; the whole table was never fetched while
    // linked.
    EXPECT_EQ(sent.filter(QStringLiteral("FROM `dizimo`")).filter(QStringLiteral("WHERE")).size(),
              sent.filter(QStringLiteral("FROM `dizimo`")).size()); // never the whole table

    // Unapplied changes of member 3 survive a visit to member 4 and back, once each.
    ASSERT_TRUE(tithes->locate(QStringLiteral("descriminacao"), QStringLiteral("D4")));
    // Three pending changes for member 3: D4's receita changed, D3 removed, and D6 appended. None
    // of them is sent yet.
    tithes->edit();
    tithes->field(QStringLiteral("receita")).setValue(11.0);
    tithes->post();
    ASSERT_TRUE(tithes->locate(QStringLiteral("descriminacao"), QStringLiteral("D3")));
    tithes->remove();
    tithes->append(); // takes the master's key
    EXPECT_EQ(tithes->field(QStringLiteral("cod_mem")).asInteger(), 3);
    tithes->field(QStringLiteral("data")).setValue(QDate(2024, 6, 1));
    tithes->field(QStringLiteral("descriminacao")).setValue(QStringLiteral("D6"));
    tithes->post();
    // D6 (June) sorts before D4 (April); D3 is gone.
    EXPECT_EQ(shown(), QStringLiteral("D6 D4"));
    members.next();
    // Member 4 shows only its server row. Coming back must show member 3's pending changes again,
    // not a fresh read of the server.
    EXPECT_EQ(shown(), QStringLiteral("D5"));
    members.prior();
    EXPECT_EQ(shown(), QStringLiteral("D6 D4"));
    ASSERT_TRUE(tithes->locate(QStringLiteral("descriminacao"), QStringLiteral("D4")));
    EXPECT_EQ(tithes->field(QStringLiteral("receita")).asFloat(), 11.0);
    // The pending changes are written now. Member 3 ends with D4 and D6 on the server, and D4
    // holds 11.
    tithes->applyUpdates();
    tithes->commitUpdates();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE cod_mem = 3")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT receita FROM dizimo WHERE descriminacao = 'D4'")), 11);

    // Refresh reads the master's rows again; an empty master shows none.
    church.execute(QStringLiteral("INSERT INTO dizimo (data, descriminacao, cod_mem, sit) VALUES ('2024-07-01', 'D7', 3, 'A')"));
    // refresh re-reads the current master's rows from the server, picking up D7 inserted directly.
    tithes->refresh();
    EXPECT_EQ(shown(), QStringLiteral("D7 D6 D4"));
    members.close();
    // Closing the master ends the server-side link, and the detail falls back to every row of the
    // table.
    EXPECT_FALSE(tithes->linkedOnServer());
    EXPECT_EQ(tithes->recordCount(), count(QStringLiteral("SELECT COUNT(*) FROM dizimo")));
    members.sql().clear();
    // A master that is open but has no rows makes the detail empty, unlike a closed master.
    members.sql() << QStringLiteral("SELECT * FROM membros WHERE cod_mem = 0");
    members.open();
    EXPECT_EQ(tithes->recordCount(), 0);
    church.setFaultHook({});
}

// Without cached updates, each post or remove is sent to the server at once. A refused write
// leaves the dataset unchanged.
TEST_F(DatasetTest, ImmediateWritesGoStraightToTheServer)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->open();
    ds->append();
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    // The name mixes double quotes, an apostrophe and an accent, so the insert must bind or quote
    // it correctly.
    ds->field(QStringLiteral("nomec")).setValue(QStringLiteral("NOVO \"MEMBRO\" D'ÁVILA"));
    // Edit text is dd/mm/yyyy, and 29/02/2000 must be accepted as a valid leap day.
    ds->field(QStringLiteral("dt_nasc")).setEditText(QStringLiteral("29/02/2000"));
    ds->post();
    const int key = int(ds->field(QStringLiteral("cod_mem")).asInteger());
    // Six members exist, so the server assigns 7, and post brings that key back into the row.
    EXPECT_EQ(key, 7); // the server's key
    EXPECT_EQ(church.query(QStringLiteral("SELECT nomec, dt_nasc FROM membros WHERE cod_mem = 7")).rows[0][1],
              QVariant(QDate(2000, 2, 29)));

    ds->edit();
    ds->field(QStringLiteral("cidade")).setValue(QStringLiteral("RECIFE"));
    ds->post();
    EXPECT_EQ(church.query(QStringLiteral("SELECT cidade FROM membros WHERE cod_mem = 7")).rows[0][0].toString(),
              QLatin1String("RECIFE"));

    ds->edit();
    ds->field(QStringLiteral("cidade")).setValue(QStringLiteral("OLINDA"));
    // cancel drops the typed OLINDA and restores the posted RECIFE without contacting the server.
    ds->cancel();
    EXPECT_EQ(ds->field(QStringLiteral("cidade")).asString(), QLatin1String("RECIFE"));

    ds->remove();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cod_mem = 7")), 0);
    // The removed row also leaves the dataset: back to the six seeded members.
    EXPECT_EQ(ds->recordCount(), 6);

    // A refused write leaves the row in its mode with what was typed.
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 2));
    // The server refuses to delete a member who still has tithes; the row stays in the dataset.
    EXPECT_THROW(ds->remove(), DbError); // the member has tithes
    EXPECT_EQ(ds->recordCount(), 6);
    ds->append();
    ds->field(QStringLiteral("nomec")).setValue(QStringLiteral("SEXO LONGO"));
    // "MF" does not fit the sexo column, so the server refuses the insert on post.
    ds->field(QStringLiteral("sexo")).setValue(QStringLiteral("MF"));
    EXPECT_THROW(ds->post(), DbError);
    // After the refused post the dataset stays in Insert with the typed values, so the user can
    // correct them.
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(ds->field(QStringLiteral("nomec")).asString(), QLatin1String("SEXO LONGO"));
    ds->cancel();

    // Editing without a change writes nothing.
    ds->edit();
    EXPECT_FALSE(ds->modified());
    // Setting a field to the value it already holds does not mark the row modified.
    ds->field(QStringLiteral("nomec")).setValue(ds->field(QStringLiteral("nomec")).value());
    EXPECT_FALSE(ds->modified());
    ds->post();
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
}

// With cached updates, posts and removes change only the dataset until applyUpdates. cancelUpdates
// restores the rows as they were last read.
TEST_F(DatasetTest, CachedWritesWaitUntilAppliedAndCanBeUndone)
{
    auto ds = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    ds->setCachedUpdates(true);
    ds->setSort(QStringLiteral("data Desc"));
    ds->open();
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM dizimo"));

    ds->append();
    ds->field(QStringLiteral("data")).setValue(QDate(2024, 4, 1));
    ds->field(QStringLiteral("receita")).setValue(77.0);
    ds->field(QStringLiteral("cod_mem")).setValue(4);
    // Member 4 exists, so this row is valid once applied.
    ds->post();
    ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D1")));
    ds->edit();
    ds->field(QStringLiteral("receita")).setValue(101.0);
    ds->post();
    ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D3")));
    ds->remove();

    // Nothing reached the server yet.
    EXPECT_TRUE(ds->updatesPending());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo")), before);
    EXPECT_EQ(count(QStringLiteral("SELECT receita FROM dizimo WHERE descriminacao = 'D1'")), 100);
    // 3 seeded + 1 appended - 1 removed.
    EXPECT_EQ(ds->recordCount(), 3);

    ds->cancelUpdates();
    EXPECT_FALSE(ds->updatesPending());
    // Back to the three server rows: the append is gone, D3 is back and D1 has its old value.
    EXPECT_EQ(ds->recordCount(), 3);
    ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D1")));
    EXPECT_EQ(ds->field(QStringLiteral("receita")).asFloat(), 100.0);
    EXPECT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D3")));
    EXPECT_FALSE(ds->locate(QStringLiteral("receita"), 77.0));

    // The same changes, applied.
    ds->append();
    ds->field(QStringLiteral("data")).setValue(QDate(2024, 4, 1));
    ds->field(QStringLiteral("receita")).setValue(77.0);
    ds->field(QStringLiteral("cod_mem")).setValue(4);
    ds->post();
    // An appended row has no key until the server assigns one on apply.
    EXPECT_TRUE(ds->field(QStringLiteral("cod_diz")).isNull());
    ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D3")));
    ds->remove();
    ds->applyUpdates();
    ds->commitUpdates();
    EXPECT_FALSE(ds->updatesPending());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 77 AND cod_mem = 4")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE descriminacao = 'D3'")), 0);
    ASSERT_TRUE(ds->locate(QStringLiteral("receita"), 77.0));
    // The server's new key is above the 3 seeded ones.
    EXPECT_GT(ds->field(QStringLiteral("cod_diz")).asInteger(), 3); // the server's key came back
    ds->first();
    // The applied row, dated 2024-04-01, is newer than every seeded tithe, so data Desc puts it
    // first.
    EXPECT_EQ(ds->field(QStringLiteral("data")).asDate(), QDate(2024, 4, 1)); // newest first

    // A batch the server refuses in part writes nothing at all.
    ds->append();
    ds->field(QStringLiteral("receita")).setValue(5.0);
    ds->field(QStringLiteral("cod_mem")).setValue(2);
    ds->post();
    ds->append();
    ds->field(QStringLiteral("receita")).setValue(6.0);
    ds->field(QStringLiteral("cod_mem")).setValue(999); // no such member
    ds->post();
    // The second insert fails, so the whole batch is rolled back: neither amount reaches the
    // server, and both rows stay pending.
    EXPECT_THROW(ds->applyUpdates(), DbError);
    EXPECT_TRUE(ds->updatesPending());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita IN (5, 6)")), 0);
    ds->cancelUpdates();
    EXPECT_FALSE(ds->locate(QStringLiteral("receita"), 5.0));
}

// The link falls on the commit of a batch of cached changes: before it
// reached the server, after the server did it (the reply lost), and after it
// with the server still away when asked. The batch is written once, never twice.
TEST_F(DatasetTest, ABatchWhoseCommitWentUnansweredIsNeverWrittenTwice)
{
    // Each batch holds an insert and an update, so a double write would show up as two rows with
    // the amount or a wrong D1.
    auto ds = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    ds->setCachedUpdates(true);
    ds->open();
    // Appends a tithe of `amount` for member 2 and sets D1's receita to amount + 1. rows(amount)
    // and rows(amount + 1) then show whether each part was written.
    auto batch = [&](double amount) {
        ds->append();
        ds->field(QStringLiteral("data")).setValue(QDate(2024, 5, 5));
        ds->field(QStringLiteral("receita")).setValue(amount);
        ds->field(QStringLiteral("cod_mem")).setValue(2);
        ds->post();
        ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D1")));
        ds->edit();
        ds->field(QStringLiteral("receita")).setValue(amount + 1);
        ds->post();
    };
    auto rows = [&](double amount) { return count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = %1").arg(amount)); };
    // Matches only the bare COMMIT statement, so the inserts and updates of the batch pass and
    // only the commit is hit.
    auto isCommit = [](const QString &sql) { return sql == QLatin1String("COMMIT"); };

    // Lost before the commit reached the server: nothing written, told so, written once later.
    batch(501);
    // Fails the COMMIT as if the link dropped before the server got it. The dataset must report
    // that nothing was written.
    church.setFaultHook(isCommit);
    try {
        ds->applyUpdates();
        ADD_FAILURE() << "a commit that never reached the server passed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("A conexão com o servidor caiu durante a gravação e nada foi gravado")))
            << e.message().toStdString();
    }
    church.setFaultHook({});
    EXPECT_EQ(rows(501), 0);
    EXPECT_EQ(rows(502), 0);
    EXPECT_TRUE(ds->updatesPending());
    // With the hook removed, the same pending batch is applied once.
    ds->applyUpdates();
    EXPECT_EQ(rows(501), 1);
    EXPECT_EQ(rows(502), 1);
    EXPECT_FALSE(ds->updatesPending());

    // The server did it and the reply was lost: found there, taken as applied, the key kept.
    batch(601);
    // The server runs the COMMIT but its reply is lost; the dataset must find the batch already
    // there and treat it as applied.
    church.setReplyLostHook(isCommit);
    ds->applyUpdates();
    church.setReplyLostHook({});
    EXPECT_FALSE(ds->updatesPending());
    EXPECT_EQ(rows(601), 1);
    EXPECT_EQ(rows(602), 1);
    ASSERT_TRUE(ds->locate(QStringLiteral("receita"), 601.0));
    // The key the dataset keeps for the new row equals the one on the server; count returns that
    // single value here.
    EXPECT_EQ(ds->field(QStringLiteral("cod_diz")).asInteger(),
              count(QStringLiteral("SELECT cod_diz FROM dizimo WHERE receita = 601")));
    ds->applyUpdates(); // nothing left to write
    EXPECT_EQ(rows(601), 1);

    // The reply lost, and the server still away when asked: unknown, said so; asked again first, never written twice.
    batch(701);
    church.setReplyLostHook(isCommit);
    // Also fails every statement starting with SELECT COUNT(*). The check that would show whether
    // the lost commit landed cannot run, so the outcome stays unknown.
    church.setFaultHook([](const QString &sql) { return sql.startsWith(QLatin1String("SELECT COUNT(*)")); });
    try {
        ds->applyUpdates();
        ADD_FAILURE() << "an unknown outcome passed";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ainda não se sabe"))) << e.message().toStdString();
    }
    church.setReplyLostHook({});
    church.setFaultHook({});
    // Still pending after an unknown outcome. The next applyUpdates checks the server first and,
    // finding the batch, does not write it again: one row each.
    EXPECT_TRUE(ds->updatesPending());
    ds->applyUpdates();
    EXPECT_FALSE(ds->updatesPending());
    EXPECT_EQ(rows(701), 1);
    EXPECT_EQ(rows(702), 1);
}

// A second connection changes a row behind the dataset's back. ByKey matches the row by key and
// overwrites that change, while AllValues also compares the old values, finds no row and refuses.
TEST_F(DatasetTest, UpdatesMatchingNoRowAreErrors)
{
    db::Connection other;
    // A separate connection to the same church database, so its writes are not seen by the
    // datasets on `church`.
    other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));

    const struct
    {
        Dataset::UpdateMode mode;
        bool overwrites;
    } cases[] = {{Dataset::UpdateMode::ByKey, true}, {Dataset::UpdateMode::AllValues, false}};
    for (const auto &c : cases) {
        auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
        ds->setUpdateMode(c.mode);
        ds->open();
        ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 3));
        // Member 3 (BRUNO) gets a new cidade after the dataset read it, so the dataset's old
        // values no longer match the server.
        other.execute(QStringLiteral("UPDATE membros SET cidade = 'MUDOU' WHERE cod_mem = 3"));
        ds->edit();
        ds->field(QStringLiteral("nomec")).setValue(QStringLiteral("BRUNO SILVA"));
        if (c.overwrites) {
            ds->post();
        } else {
            EXPECT_THROW(ds->post(), DbError);
            // The refused post keeps the row in Edit so the user's change is not lost.
            EXPECT_EQ(ds->state(), Dataset::State::Edit);
            ds->cancel();
        }
        EXPECT_EQ(church.query(QStringLiteral("SELECT nomec FROM membros WHERE cod_mem = 3")).rows[0][0].toString(),
                  c.overwrites ? QLatin1String("BRUNO SILVA") : QLatin1String("BRUNO"));
        // Restores member 3 to its seeded name and city so the next case starts from the same row.
        other.execute(QStringLiteral("UPDATE membros SET nomec = 'BRUNO', cidade = 'SANTOS' WHERE cod_mem = 3"));
    }

    // A row deleted elsewhere cannot be updated or deleted silently.
    auto ds = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("descriminacao"), QStringLiteral("D3")));
    other.execute(QStringLiteral("DELETE FROM dizimo WHERE descriminacao = 'D3'"));
    ds->edit();
    ds->field(QStringLiteral("receita")).setValue(1.0);
    EXPECT_THROW(ds->post(), DbError);
    ds->cancel();
    EXPECT_THROW(ds->remove(), DbError);
}

// refresh re-reads the rows and puts the cursor back on the row with the same key, not at the same
// position.
TEST_F(DatasetTest, RefreshKeepsTheCursorOnTheSameKey)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->setSort(QStringLiteral("nomec Asc"));
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("nomec"), QStringLiteral("CARLA")));
    // AAA PRIMEIRO sorts first by nomec, shifting CARLA one position down, so staying on CARLA
    // needs the key.
    church.execute(QStringLiteral("INSERT INTO membros (nomec) VALUES ('AAA PRIMEIRO')"));
    church.execute(QStringLiteral("UPDATE membros SET cidade = 'NATAL' WHERE nomec = 'CARLA'"));
    QSignalSpy reset(ds.get(), &Dataset::rowsReset);
    ds->refresh();
    // A refresh emits rowsReset exactly once.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ds->recordCount(), 7);
    EXPECT_EQ(ds->field(QStringLiteral("nomec")).asString(), QLatin1String("CARLA"));
    // The re-read row carries the change made directly on the server.
    EXPECT_EQ(ds->field(QStringLiteral("cidade")).asString(), QLatin1String("NATAL"));
}

// Display text is the full formatted value; edit text follows the field's mask. setEditText parses
// back through the same mask and type, and throws on text it cannot take.
TEST_F(DatasetTest, DisplayAndEditTextsFollowTypesAndMasks)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    // A mask string is pattern;flag;blank character. With flag 1 the literals are kept in the
    // stored value (tel_cel), with flag 0 only the digits are (cpf).
    ds->setFieldDefs({FieldDef(QStringLiteral("cod_mem")), FieldDef(QStringLiteral("nomec")),
                      FieldDef(QStringLiteral("dt_nasc")).withMask(QStringLiteral("!99/99/99;1;_")),
                      FieldDef(QStringLiteral("dt_chegada")).withMask(QStringLiteral("!99/99/9999;1;_")),
                      FieldDef(QStringLiteral("cpf")).withMask(QStringLiteral("999.999.999-99;0;_")),
                      FieldDef(QStringLiteral("tel_cel")).withMask(QStringLiteral("!\\(99\\)99999-9999;1;_")),
                      FieldDef(QStringLiteral("foto"))});
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 2));
    EXPECT_EQ(ds->field(QStringLiteral("dt_nasc")).displayText(), QLatin1String("14/03/1985"));
    // Display always shows four digits for the year; the two-digit mask makes the edit text 85.
    EXPECT_EQ(ds->field(QStringLiteral("dt_nasc")).editText(), QLatin1String("14/03/85"));
    EXPECT_EQ(ds->field(QStringLiteral("cod_mem")).displayText(), QLatin1String("2"));

    // A binary picture beginning with a NUL byte, to check that blob writes and reads keep every
    // byte.
    QByteArray photo(5000, 'x');
    photo[0] = '\0';
    ds->edit();
    const struct
    {
        const char *field;
        const char *typed;
        // Marker: an empty QVariant means the text must clear the field, and an int-typed QVariant
        // means setEditText must throw.
        QVariant stored; // invalid: the text is refused
    } cases[] = {
        {"dt_chegada", "01/02/2024", QVariant(QDate(2024, 2, 1))},
        {"dt_chegada", "__/__/____", QVariant()},
        {"dt_chegada", "31/02/2024", QVariant(QMetaType::fromType<int>())},
        {"dt_chegada", "1/1/2024", QVariant(QMetaType::fromType<int>())},
        {"dt_nasc", "07/07/80", QVariant(QDate(1980, 7, 7))},
        {"cpf", "123.456.789-09", QVariant(QStringLiteral("12345678909"))},
        {"tel_cel", "(11)98765-4321", QVariant(QStringLiteral("(11)98765-4321"))},
        {"tel_cel", "(__)_____-____", QVariant()},
    };
    for (const auto &c : cases) {
        db::Field f = ds->field(QString::fromUtf8(c.field));
        if (c.stored.metaType() == QMetaType::fromType<int>()) {
            EXPECT_THROW(f.setEditText(QString::fromUtf8(c.typed)), DbError) << c.typed;
        } else {
            f.setEditText(QString::fromUtf8(c.typed));
            if (c.stored.isValid())
                EXPECT_EQ(f.value(), c.stored) << c.typed;
            else
                EXPECT_TRUE(f.isNull()) << c.typed;
        }
    }
    // The cpf stored as 11 digits is shown again through its mask.
    EXPECT_EQ(ds->field(QStringLiteral("cpf")).editText(), QLatin1String("123.456.789-09"));
    ds->field(QStringLiteral("foto")).setValue(photo);
    ds->post();
    EXPECT_EQ(church.query(QStringLiteral("SELECT foto FROM membros WHERE cod_mem = 2")).rows[0][0].toByteArray(), photo);
    EXPECT_EQ(ds->field(QStringLiteral("foto")).asBytes(), photo);

    // Money.
    auto tithes = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    tithes->setFieldDefs({FieldDef(QStringLiteral("cod_diz")), FieldDef(QStringLiteral("descriminacao")),
                          FieldDef(QStringLiteral("receita")).asCurrency()});
    tithes->open();
    ASSERT_TRUE(tithes->locate(QStringLiteral("descriminacao"), QStringLiteral("D2")));
    // Currency displays use the R$ symbol, '.' for thousands and ',' for decimals; edit text drops
    // the symbol and the thousands separator.
    EXPECT_EQ(tithes->field(QStringLiteral("receita")).displayText(), QLatin1String("R$ 1.234,50"));
    EXPECT_EQ(tithes->field(QStringLiteral("receita")).editText(), QLatin1String("1234,50"));
    tithes->edit();
    // Typed text may include the thousands separator.
    tithes->field(QStringLiteral("receita")).setEditText(QStringLiteral("2.000,75"));
    EXPECT_EQ(tithes->field(QStringLiteral("receita")).asFloat(), 2000.75);
    EXPECT_THROW(tithes->field(QStringLiteral("receita")).setEditText(QStringLiteral("dez reais")), DbError);
    tithes->cancel();
    // setValue outside Edit or Insert throws.
    EXPECT_THROW(tithes->field(QStringLiteral("receita")).setValue(1.0), DbError); // not editing
}

// A field marked inPast() turns a two-digit year into the latest matching year not after the
// current one. Other date fields place it within 50 years of today.
TEST_F(DatasetTest, TwoDigitYearsOfPastDatesNeverLandInTheFuture)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->setFieldDefs({FieldDef(QStringLiteral("cod_mem")),
                      FieldDef(QStringLiteral("dt_nasc")).withMask(QStringLiteral("!99/99/99;1;_")).inPast(),
                      FieldDef(QStringLiteral("dt_chegada")).withMask(QStringLiteral("!99/99/99;1;_"))});
    ds->open();
    ds->edit();
    const int year = QDate::currentDate().year();
    const int yy = year % 100;
    auto two = [](int y) { return QStringLiteral("%1").arg(y % 100, 2, 10, QLatin1Char('0')); };
    const struct
    {
        const char *field;
        QString typed;
        int year;
    } cases[] = {
        {"dt_nasc", QStringLiteral("15/03/60"), year / 100 * 100 + 60 > year ? year / 100 * 100 - 40 : year / 100 * 100 + 60},
        {"dt_nasc", QStringLiteral("15/03/") + two(yy), year},             // this year is still the past
        {"dt_nasc", QStringLiteral("15/03/") + two(yy + 1), year - 99},    // next year's digits: a century ago
        {"dt_nasc", QStringLiteral("15/03/") + two(yy - 1), year - 1},
        {"dt_nasc", QStringLiteral("15/03/00"), year / 100 * 100},
        // Other dates keep the window of 50 years around today.
        {"dt_chegada", QStringLiteral("15/03/") + two(yy + 10), year + 10},
        {"dt_chegada", QStringLiteral("15/03/") + two(yy + 60), year + 60 - 100},
    };
    for (const auto &c : cases) {
        db::Field f = ds->field(QString::fromLatin1(c.field));
        f.setEditText(c.typed);
        EXPECT_EQ(f.asDate().year(), c.year) << c.field << " " << c.typed.toStdString();
    }
    // pastYear is the same rule on its own: 60 means 1960 until 2060 arrives.
    EXPECT_EQ(db::pastYear(60), year >= 2060 ? 2060 : 1960);
    ds->cancel();
}

// While cached changes are pending, refresh and close throw instead of discarding them, and the
// dataset stays open. Once they are applied and committed, both succeed.
TEST_F(DatasetTest, PendingChangesAreNeverDroppedSilently)
{
    auto ds = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    ds->setCachedUpdates(true);
    ds->open();
    ds->append();
    ds->field(QStringLiteral("data")).setValue(QDate(2024, 5, 1));
    ds->field(QStringLiteral("receita")).setValue(30.0);
    ds->field(QStringLiteral("cod_mem")).setValue(2);
    ds->field(QStringLiteral("sit")).setValue(QStringLiteral("A"));
    ds->post();
    ASSERT_TRUE(ds->updatesPending());
    EXPECT_THROW(ds->refresh(), DbError);
    EXPECT_THROW(ds->close(), DbError);
    EXPECT_TRUE(ds->active());
    EXPECT_TRUE(ds->updatesPending());
    ds->applyUpdates();
    ds->commitUpdates();
    ds->refresh();
    ds->close();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM dizimo WHERE receita = 30")), 1);
}

// AllValues compares every old value in the WHERE. Dates the program's session never writes, zero
// dates and zero days, as well as NULLs, must still match their rows.
TEST_F(DatasetTest, AllValuesUpdatesFindRowsWithZeroOrPartialDates)
{
    // Rows filled outside the program may hold dates the strict session never writes.
    db::Connection lax;
    lax.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    // An empty sql_mode lets this session store '0000-00-00' and '1990-05-00', which the strict
    // session would reject.
    lax.execute(QStringLiteral("SET SESSION sql_mode = ''"));
    lax.execute(QStringLiteral("INSERT INTO membros (nomec, dt_nasc, dt_chegada) VALUES "
                               "('ZERO', '0000-00-00', '1990-05-00'), ('NULA', NULL, NULL)"));
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->setUpdateMode(Dataset::UpdateMode::AllValues);
    ds->open();
    for (const char *name : {"ZERO", "NULA"}) {
        ASSERT_TRUE(ds->locate(QStringLiteral("nomec"), QString::fromLatin1(name)));
        ds->edit();
        ds->field(QStringLiteral("cidade")).setValue(QStringLiteral("OLINDA"));
        ds->post();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM membros WHERE cidade = 'OLINDA'")), 2);
    // The other columns still guard: a row changed elsewhere is not overwritten.
    church.execute(QStringLiteral("UPDATE membros SET sexo = 'F' WHERE nomec = 'ZERO'"));
    ASSERT_TRUE(ds->locate(QStringLiteral("nomec"), QStringLiteral("ZERO")));
    ds->edit();
    ds->field(QStringLiteral("cidade")).setValue(QStringLiteral("RECIFE"));
    EXPECT_THROW(ds->post(), DbError);
}

// insert() places the new row before the current one and stays on it. disableControls nests, and
// while any hold remains, no rowsReset is emitted.
TEST_F(DatasetTest, InsertGoesBeforeTheCurrentRowAndHeldControlsHearOnce)
{
    auto ds = table(QStringLiteral("tb_dizimo"), QStringLiteral("dizimo"));
    ds->setCachedUpdates(true);
    ds->open();
    ds->moveTo(1);
    const QVariant second = ds->field(QStringLiteral("descriminacao")).value();
    ds->insert();
    ds->field(QStringLiteral("descriminacao")).setValue(QStringLiteral("SALDO ANTERIOR"));
    ds->post();
    // Inserted at row 1, the old second row moves to row 2.
    EXPECT_EQ(ds->row(), 1);
    EXPECT_EQ(ds->valueAt(1, ds->fieldIndex(QStringLiteral("descriminacao"))), QVariant(QStringLiteral("SALDO ANTERIOR")));
    EXPECT_EQ(ds->valueAt(2, ds->fieldIndex(QStringLiteral("descriminacao"))), second);
    ds->first();
    ds->insert();
    ds->field(QStringLiteral("descriminacao")).setValue(QStringLiteral("TOPO"));
    ds->post();
    EXPECT_EQ(ds->valueAt(0, ds->fieldIndex(QStringLiteral("descriminacao"))), QVariant(QStringLiteral("TOPO")));
    // Drops both inserted rows, leaving the three seeded tithes.
    ds->cancelUpdates();

    QSignalSpy resets(ds.get(), &Dataset::rowsReset);
    QSignalSpy moves(ds.get(), &Dataset::currentChanged);
    ds->disableControls();
    ds->disableControls(); // holds nest
    for (int i = 0; i < 50; ++i) {
        ds->append();
        ds->field(QStringLiteral("descriminacao")).setValue(QStringLiteral("L%1").arg(i));
        ds->post();
    }
    ds->first();
    while (!ds->eof())
        ds->next();
    // The first release leaves one hold, so nothing is told yet.
    ds->enableControls();
    EXPECT_EQ(resets.count(), 0);
    ds->enableControls();
    EXPECT_EQ(resets.count(), 1);
    // The last release emits one rowsReset and one currentChanged for all 50 appends and the walk.
    EXPECT_EQ(moves.count(), 1);
    // 3 seeded rows plus the 50 appended rows.
    EXPECT_EQ(ds->recordCount(), 53);
    ds->cancelUpdates();
}

// open and next run on a worker thread inside a db::ThreadScope, but rowsReset reaches the
// dataset's own thread only when that thread processes events. The receiver slot is direct.
TEST_F(DatasetTest, ChangesMadeOnAWorkerAreToldOnTheDatasetsThread)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    QList<QThread *> heardOn;
    QObject::connect(ds.get(), &Dataset::rowsReset, ds.get(), [&] { heardOn << QThread::currentThread(); },
                     Qt::DirectConnection);
    std::thread worker([&] {
        db::ThreadScope scope;
        ds->open();
        ds->next();
    });
    worker.join();
    // The signal was not emitted on the worker, or the direct slot would already have run there.
    EXPECT_TRUE(heardOn.isEmpty()); // nothing was told on the worker
    QCoreApplication::processEvents();
    ASSERT_EQ(heardOn.size(), 1);
    EXPECT_EQ(heardOn.first(), QThread::currentThread());
    EXPECT_EQ(ds->recordCount(), 6);
}

// Pictures: members 2 and 4 have one, the others none; dependants of 2 and 3.
class DeferredPictureTest : public DatasetTest
{
protected:
    // Member 2 gets photoA and member 4 photoB; dependants hold one picture of each, plus a NULL.
    // The hook then records every later statement into `sent`, failing none.
    void SetUp() override
    {
        DatasetTest::SetUp();
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("UPDATE membros SET foto = :a WHERE cod_mem = 2"), {{QStringLiteral("a"), photoA}});
        church.execute(QStringLiteral("UPDATE membros SET foto = :b WHERE cod_mem = 4"), {{QStringLiteral("b"), photoB}});
        church.execute(QStringLiteral("INSERT INTO dependentes (nomec, foto, cod_mem) VALUES ('DEP A', :a, 2), "
                                      "('DEP B', NULL, 2), ('DEP C', :b, 3)"),
                       {{QStringLiteral("a"), photoA}, {QStringLiteral("b"), photoB}});
        church.setFaultHook([this](const QString &sql) {
            sent << sql;
            return false;
        });
    }
    // Removes the hook before the base teardown, since it captures this and writes into `sent`.
    void TearDown() override
    {
        church.setFaultHook({});
        DatasetTest::TearDown();
    }
    // Reads a member's picture straight from the server, bypassing any dataset.
    QByteArray stored(int member)
    {
        return church.query(QStringLiteral("SELECT foto FROM membros WHERE cod_mem = %1").arg(member)).rows[0][0].toByteArray();
    }
    // The statements sent since the last call that read a picture's bytes.
    QStringList pictureReads()
    {
        // Two shapes count as picture reads: a single read starting with SELECT `foto` FROM, and a
        // batch read by an IN list of member keys. Clearing `sent` makes each call see only what
        // came since the previous one.
        QStringList reads;
        for (const QString &sql : std::as_const(sent))
            if (sql.startsWith(QLatin1String("SELECT `foto` FROM")) || sql.contains(QLatin1String("`foto` FROM `membros` WHERE `cod_mem` IN")))
                reads << sql;
        sent.clear();
        return reads;
    }

    // Drops the pictures a dataset keeps (a refresh does).
    static void forgetPictures(Dataset &ds) { ds.refresh(); }

    // 70000 bytes followed by NUL, quote, double quote, backslash, % and _, all characters that
    // need escaping in SQL. The explicit length 6 keeps the NUL.
    const QByteArray photoA = QByteArray(70000, 'a') + QByteArray("\0'\"\\%_", 6);
    const QByteArray photoB = QByteArray(300, 'b');
    QStringList sent;
};

// Every form of statement gives the same values, deferred or not; the forms a
// plan understands leave the pictures on the server.
TEST_F(DeferredPictureTest, EveryStatementFormReadsTheSameValuesAsAFullFetch)
{
    // Each statement is opened twice, fully and with deferred blobs. The deferred copy must give
    // identical columns, types, null-ness and values; `deferred` says whether any of its columns
    // should end up left on the server.
    const struct
    {
        const char *sql;
        bool deferred;
    } cases[] = {
        {"SELECT * FROM membros ORDER BY cod_mem", true},
        {"select *\n from membros where nomec like '%A%' -- a comment, FROM foto\n order by nomec desc", true},
        {"SELECT m.*, (SELECT COUNT(*) FROM dizimo d WHERE d.cod_mem = m.cod_mem) AS dizimos FROM membros m", true},
        {"SELECT nomec, foto, cod_mem, 'x, y' AS `a``b` FROM membros WHERE cod_mem > :pMin", true},
        {"SELECT `m`.`foto` AS retrato, m.cod_mem FROM `membros` `m` /* FROM */ WHERE m.cod_mem IN (2, 3, 4);", true},
        {"SELECT d.*, m.foto AS foto_membro, m.cod_mem AS titular FROM dependentes d JOIN membros m USING (cod_mem)", true},
        {"SELECT nomec, foto FROM membros", false},                   // no key to read it again by
        {"SELECT DISTINCT cod_mem, foto FROM membros", false},        // its rows would change
        {"SELECT cod_mem, foto FROM membros UNION ALL SELECT cod_dep, foto FROM dependentes", false},
        {"SELECT cod_mem, IFNULL(foto, '') AS f FROM membros", false}, // an expression
    };
    for (const auto &c : cases) {
        Dataset full(QStringLiteral("full"), &church);
        Dataset lazy(QStringLiteral("lazy"), &church);
        for (Dataset *ds : {&full, &lazy}) {
            ds->sql() << QString::fromUtf8(c.sql);
            // Bound for every case; only the statement that uses :pMin reads it.
            ds->setParam(QStringLiteral("pMin"), 1);
        }
        lazy.setDeferBlobs(true);
        full.open();
        lazy.open();
        ASSERT_EQ(lazy.recordCount(), full.recordCount()) << c.sql;
        ASSERT_EQ(lazy.columnNames(), full.columnNames()) << c.sql;
        bool anyDeferred = false;
        for (int f = 0; f < full.columnNames().size(); ++f) {
            // True once any column of the lazy dataset was left on the server.
            anyDeferred = anyDeferred || lazy.isDeferred(f);
            EXPECT_EQ(lazy.field(f).type(), full.field(f).type()) << c.sql << " " << f;
            for (int r = 0; r < full.recordCount(); ++r) {
                const QVariant want = full.valueAt(r, f);
                const QVariant got = lazy.valueAt(r, f);
                EXPECT_EQ(got.metaType(), want.metaType()) << c.sql << " " << r << "," << f;
                EXPECT_EQ(got.isNull(), want.isNull()) << c.sql << " " << r << "," << f;
                // valueAt on the lazy dataset must return the real bytes, equal to the full fetch,
                // not a placeholder.
                EXPECT_TRUE(got == want) << c.sql << " " << r << "," << f;
            }
        }
        EXPECT_EQ(anyDeferred, c.deferred) << c.sql;
    }
}

// With deferred blobs, a picture stays on the server until something asks for its value. It is
// then read by key once and kept until a refresh, while updates of other fields leave it out.
TEST_F(DeferredPictureTest, APictureIsReadOnceWhenAskedForAndWritesKeepItIntact)
{
    auto ds = table(QStringLiteral("tb_membros"), QStringLiteral("membros"));
    ds->setDeferBlobs(true);
    ds->setUpdateMode(Dataset::UpdateMode::AllValues);
    ds->setSort(QStringLiteral("nomec Desc"));
    ds->open();
    const int foto = ds->fieldIndex(QStringLiteral("foto"));
    ASSERT_TRUE(ds->isDeferred(foto));
    sent.clear();

    // Walking and sorting read nothing; asking whether there is one reads it.
    for (ds->first(); !ds->eof(); ds->next())
        EXPECT_TRUE(db::isDeferredBlob(ds->field(foto).storedValue()));
    EXPECT_TRUE(pictureReads().isEmpty());
    for (ds->first(); !ds->eof(); ds->next()) {
        const int key = int(ds->field(QStringLiteral("cod_mem")).asInteger());
        // isNull needs the real value, so it reads each row's picture: one read per row.
        EXPECT_EQ(ds->field(foto).isNull(), key != 2 && key != 4) << key;
    }
    EXPECT_EQ(pictureReads().size(), ds->recordCount());
    forgetPictures(*ds);

    // Asked for: read by key, once.
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 2));
    EXPECT_EQ(ds->field(foto).asBytes(), photoA);
    EXPECT_EQ(ds->field(foto).value(), QVariant(photoA));
    // asBytes and value on member 2 share one read.
    EXPECT_EQ(pictureReads().size(), 1);
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 3));
    EXPECT_TRUE(ds->field(foto).value().isNull());
    EXPECT_TRUE(ds->field(foto).isNull());
    // Member 3 has no picture; after one read its null is kept, so the second question reads
    // nothing.
    EXPECT_EQ(pictureReads().size(), 1); // none, and known after one read

    // Another field changed: the picture is neither read nor written, and the
    // all-values check still finds the row.
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 4));
    ds->edit();
    ds->field(QStringLiteral("cidade")).setValue(QStringLiteral("RECIFE"));
    EXPECT_TRUE(ds->modified());
    ds->post();
    EXPECT_TRUE(pictureReads().isEmpty());
    // With AllValues, neither the UPDATE's SET nor its WHERE mentions foto, so the unread picture
    // neither blocks the match nor is overwritten.
    for (const QString &sql : std::as_const(sent))
        EXPECT_FALSE(sql.contains(QLatin1String("`foto`"))) << sql.toStdString();
    EXPECT_EQ(stored(4), photoB);
    EXPECT_EQ(ds->field(foto).asBytes(), photoB);

    // A new picture, then none: stored exactly, and read back as such.
    ds->edit();
    ds->field(foto).setValue(photoA);
    ds->post();
    EXPECT_EQ(stored(4), photoA);
    ds->edit();
    // clear stores NULL on the server, not an empty blob.
    ds->field(foto).clear();
    ds->post();
    EXPECT_TRUE(church.query(QStringLiteral("SELECT foto FROM membros WHERE cod_mem = 4")).rows[0][0].isNull());
    EXPECT_TRUE(ds->field(foto).isNull());

    // Changed elsewhere: a refresh reads the new one, not a kept copy.
    church.execute(QStringLiteral("UPDATE membros SET foto = :b WHERE cod_mem = 2"), {{QStringLiteral("b"), photoB}});
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 2));
    // The refresh drops the kept bytes and stays on member 2. The new picture is read from the
    // server.
    ds->refresh();
    EXPECT_EQ(ds->field(QStringLiteral("cod_mem")).asInteger(), 2);
    EXPECT_EQ(ds->field(foto).asBytes(), photoB);

    // Deleted elsewhere before it was read: no picture, no error.
    church.execute(QStringLiteral("UPDATE membros SET foto = :a WHERE cod_mem = 6"), {{QStringLiteral("a"), photoA}});
    ds->refresh();
    // Member 6 (no tithes) is removed on the server after the refresh, while its picture is still
    // unread in the dataset.
    church.execute(QStringLiteral("DELETE FROM membros WHERE cod_mem = 6"));
    ASSERT_TRUE(ds->locate(QStringLiteral("cod_mem"), 6));
    // The row is still in the dataset. Its read finds nothing, and the picture becomes null
    // without an error.
    EXPECT_TRUE(ds->field(foto).value().isNull());
}

// Cached edits of a deferred picture are visible in the dataset before apply. cancelUpdates falls
// back to the server's bytes, and readDeferred reads a whole column in one statement.
TEST_F(DeferredPictureTest, CachedUpdatesAndReportsSeeTheSamePictures)
{
    Dataset q(QStringLiteral("zqMembros"), &church);
    q.sql() << QStringLiteral("SELECT * FROM membros ORDER BY cod_mem");
    q.setDeferBlobs(true);
    q.setCachedUpdates(true);
    q.open();
    const int foto = q.fieldIndex(QStringLiteral("foto"));
    ASSERT_TRUE(q.locate(QStringLiteral("cod_mem"), 2));
    q.edit();
    q.field(foto).setValue(photoB);
    q.post();
    EXPECT_EQ(q.field(foto).asBytes(), photoB);
    // Nothing reaches the server before applyUpdates.
    EXPECT_EQ(stored(2), photoA);
    q.cancelUpdates();
    EXPECT_EQ(q.field(foto).asBytes(), photoA); // back to the server's
    q.edit();
    q.field(foto).setValue(photoB);
    q.post();
    q.applyUpdates();
    q.commitUpdates();
    EXPECT_EQ(stored(2), photoB);

    // A report of every row reads the pictures in one statement, not one a row.
    church.execute(QStringLiteral("UPDATE membros SET foto = :a WHERE cod_mem IN (3, 5)"), {{QStringLiteral("a"), photoA}});
    q.refresh();
    sent.clear();
    // The result maps each row index to its picture, or to null for rows without one.
    const QHash<int, QVariant> all = q.readDeferred(foto);
    EXPECT_EQ(pictureReads().size(), 1);
    QHash<int, QByteArray> want;
    for (int r = 0; r < q.recordCount(); ++r)
        if (!all.value(r).isNull())
            want.insert(int(q.valueAt(r, 0).toInt()), all.value(r).toByteArray());
    // Member 2 holds the applied photoB, members 3 and 5 the photoA just set, and member 4 its
    // seeded photoB.
    EXPECT_EQ(want, (QHash<int, QByteArray>{{2, photoB}, {3, photoA}, {4, photoB}, {5, photoA}}));
}

// Columns the SELECT returns but the field list does not declare are hidden from field(name), but
// stay reachable through columnIndex and columnNames. Posting an edit leaves them as they are.
TEST_F(DatasetTest, UndeclaredColumnsStayForReportsOnly)
{
    Dataset q(QStringLiteral("zqFiliacao"), &church);
    // Gives the hidden sitacao column a value to read back and to check after the update.
    church.execute(QStringLiteral("INSERT INTO filiacao (nome_pai, sitacao, cod_mem) VALUES ('JOSE', 'VIVO', 2)"));
    q.sql() << QStringLiteral("select * from filiacao");
    q.setFieldDefs({FieldDef(QStringLiteral("cod_fil")), FieldDef(QStringLiteral("nome_pai"))});
    q.open();
    EXPECT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(q.fieldNames(), QStringList({"cod_fil", "nome_pai"}));
    EXPECT_THROW(q.field(QStringLiteral("sitacao")), DbError);
    // Hidden columns are indexed after the declared fields, so index 2 or more.
    const int hidden = q.columnIndex(QStringLiteral("sitacao"));
    ASSERT_GE(hidden, 2);
    EXPECT_EQ(q.field(hidden).asString(), QLatin1String("VIVO"));
    EXPECT_TRUE(q.columnNames().contains(QLatin1String("dt_sitaucao_mae")));
    // Editing a declared field leaves the hidden ones as they are.
    q.setUpdateTable(QStringLiteral("filiacao"));
    q.edit();
    q.field(QStringLiteral("nome_pai")).setValue(QStringLiteral("JOSÉ"));
    q.post();
    // Only nome_pai changed; the hidden sitacao kept its value on the server.
    EXPECT_EQ(church.query(QStringLiteral("SELECT nome_pai, sitacao FROM filiacao")).rows[0],
              db::Row({QStringLiteral("JOSÉ"), QStringLiteral("VIVO")}));
}

} // namespace


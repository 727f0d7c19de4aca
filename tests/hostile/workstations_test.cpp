// Two workstations on one church database: this program's screens on the
// application connection, and another program's datasets on a connection of
// their own.

#include "data/dmConexao.h"
#include "data/dmQry.h"
#include "members/cadastro.h"
#include "support/testsupport.h"
#include "ui/dbcontrols.h"

#include <QAction>
#include <QTest>

namespace {

// Two sessions on one church database: the inherited church connection seeds ANA LIMA, city
// RECIFE, with a mobile number, and `other` is a second connection whose writes the register
// screen does not see until it reads again.
class WorkstationsTest : public testsupport::ConnectedScreenTest
{
protected:
    void SetUp() override
    {
        ConnectedScreenTest::SetUp();
        // After a fatal failure in the inherited setup, seeding and the second connection are
        // skipped, and gtest does not run the test body.
        if (HasFatalFailure())
            return;
        church.execute(QStringLiteral("INSERT INTO membros (nomec, cidade, tel_cel) VALUES ('ANA LIMA', 'RECIFE', '(81)99999-0000')"));
        // Same connection parameters as the church database chosen by m_flag, so both connections
        // read and write the same membros rows.
        other.connect(m_settings.connectParams(m_settings.churchDatabase(m_flag)));
    }

    void TearDown() override
    {
        // Set by editAnaHere; the deletion test frees and nulls it itself, and deleting a null
        // pointer does nothing.
        delete fm_cad;
        fm_cad = nullptr;
        ScreenTest::TearDown();
    }

    // The member register on ANA, being edited here with a new city typed.
    void editAnaHere(db::Dataset::UpdateMode mode)
    {
        // Reopened on ANA's row alone under the update mode being tested, so the register screen
        // made next stands on her record.
        dmQ->zqMembros->close();
        dmQ->zqMembros->setUpdateMode(mode);
        dmQ->zqMembros->sql() = QStringList{QStringLiteral("SELECT * FROM membros WHERE nomec = 'ANA LIMA'")};
        dmQ->zqMembros->open();
        fm_cad = new Tfm_cad;
        fm_cad->show();
        // Edit, then the new city typed into DBEdit5: the change sits in the screen's buffer, not
        // yet posted.
        fm_cad->Editar1->trigger();
        testsupport::typeInto(fm_cad->DBEdit5, QStringLiteral("OLINDA"));
    }

    // The other program changes ANA's phone through its own register dataset.
    void otherChangesAnasPhone()
    {
        // A dataset of its own on the other connection, so its post reaches the database while the
        // screen still holds the phone it read.
        db::Dataset theirs(QStringLiteral("tb_membros"), &other);
        theirs.setTableName(QStringLiteral("membros"));
        theirs.setUpdateMode(db::Dataset::UpdateMode::AllValues);
        theirs.open();
        // A failing ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(theirs.locate(QStringLiteral("nomec"), QStringLiteral("ANA LIMA")));
        theirs.edit();
        theirs.field(QStringLiteral("tel_cel")).setValue(QStringLiteral("(81)98888-1111"));
        theirs.post();
    }

    // City and phone as stored now, read on the church connection; rows.at(0) needs ANA to exist.
    db::Row ana() { return church.query(QStringLiteral("SELECT cidade, tel_cel FROM membros WHERE nomec = 'ANA LIMA'")).rows.at(0); }

    db::Connection other;
};

// ByKey: the phone written elsewhere does not stop the save, and the stored row shows the save did
// not put back the phone it had read.
TEST_F(WorkstationsTest, TheSameMemberEditedOnBothByKeyKeepsBothChanges)
{
    editAnaHere(db::Dataset::UpdateMode::ByKey);
    otherChangesAnasPhone();
    // Cleared just before saving, so only what the save says is checked.
    messages->records.clear();
    fm_cad->Salvar1->trigger();
    EXPECT_TRUE(messages->records.isEmpty()) << messages->texts().join(u'|').toStdString();
    // The later save wins for what it changed; the earlier one's phone stays.
    EXPECT_EQ(ana(), db::Row({QStringLiteral("OLINDA"), QStringLiteral("(81)98888-1111")}));
}

// AllValues: after the other program's phone change the save is refused with one message, the
// dataset stays in Edit with OLINDA still typed, and the stored city is still RECIFE.
TEST_F(WorkstationsTest, TheSameMemberEditedOnBothByAllValuesRefusesTheLaterAndKeepsWhatWasTyped)
{
    editAnaHere(db::Dataset::UpdateMode::AllValues);
    otherChangesAnasPhone();
    messages->records.clear();
    fm_cad->Salvar1->trigger();
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_TRUE(messages->records[0].text.contains(QStringLiteral("alterado ou excluído por outro usuário")))
        << messages->records[0].text.toStdString();
    EXPECT_EQ(dmQ->zqMembros->state(), db::Dataset::State::Edit);
    EXPECT_EQ(fm_cad->DBEdit5->text(), QLatin1String("OLINDA"));
    EXPECT_EQ(ana(), db::Row({QStringLiteral("RECIFE"), QStringLiteral("(81)98888-1111")}));
    // Cancelled, the screen can read the member again and save over the new phone knowingly.
    fm_cad->Cancelar1->trigger();
    // The refresh reads the new phone, so the second save's values match the stored row and the
    // city is written.
    dmQ->zqMembros->refresh();
    fm_cad->Editar1->trigger();
    testsupport::typeInto(fm_cad->DBEdit5, QStringLiteral("OLINDA"));
    fm_cad->Salvar1->trigger();
    EXPECT_EQ(ana(), db::Row({QStringLiteral("OLINDA"), QStringLiteral("(81)98888-1111")}));
}

TEST_F(WorkstationsTest, AMemberDeletedElsewhereWhileEditedHereIsAMessageAndNothingWritten)
{
    // One round per mode; SCOPED_TRACE tags any failure with the mode's number.
    for (const auto mode : {db::Dataset::UpdateMode::ByKey, db::Dataset::UpdateMode::AllValues}) {
        SCOPED_TRACE(int(mode));
        // ANA is added only when missing: the first round finds her from SetUp, the second needs
        // her back after the first round's delete.
        church.execute(QStringLiteral("INSERT INTO membros (nomec, cidade) SELECT 'ANA LIMA', 'RECIFE' FROM DUAL "
                                      "WHERE NOT EXISTS (SELECT 1 FROM membros WHERE nomec = 'ANA LIMA')"));
        // Counted with ANA present, so once the other connection deletes her the count must be
        // before - 1.
        const int before = church.query(QStringLiteral("SELECT COUNT(*) FROM membros")).rows[0][0].toInt();
        editAnaHere(mode);
        other.execute(QStringLiteral("DELETE FROM membros WHERE nomec = 'ANA LIMA'"));
        messages->records.clear();
        fm_cad->Salvar1->trigger();
        ASSERT_EQ(messages->records.size(), 1);
        EXPECT_TRUE(messages->records[0].text.contains(QStringLiteral("excluído por outro usuário")));
        EXPECT_EQ(dmQ->zqMembros->state(), db::Dataset::State::Edit);
        EXPECT_EQ(fm_cad->DBEdit5->text(), QLatin1String("OLINDA"));
        // Nothing written: no member came back, none was added.
        EXPECT_EQ(church.query(QStringLiteral("SELECT COUNT(*) FROM membros")).rows[0][0].toInt(), before - 1);
        // Cancelled and freed each round so the next editAnaHere makes a fresh screen; the null
        // keeps TearDown's delete harmless.
        fm_cad->Cancelar1->trigger();
        delete fm_cad;
        fm_cad = nullptr;
    }
}

} // namespace

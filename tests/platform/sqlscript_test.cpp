/*
 * Checks db::splitSqlScript against a table of scripts and the statements each must yield.
 * Semicolons inside quotes, backticks and comments do not split. A DELIMITER line changes the
 * terminator, and blank or comment-only pieces yield nothing.
 */
#include "db/sqlscript.h"

#include <gtest/gtest.h>

namespace {

TEST(SqlScript, SplitsOnTheDelimiterOutsideQuotesAndComments)
{
    const struct
    {
        const char *script;
        QStringList statements;
    } cases[] = {
        {"SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"SELECT 'a;b'; SELECT \"c;\\\"d\"", {"SELECT 'a;b'", "SELECT \"c;\\\"d\""}},
        {"SELECT `x;y` FROM t", {"SELECT `x;y` FROM t"}},
        {"-- a; comment\nSELECT 1;\n# other; one\n", {"-- a; comment\nSELECT 1"}},
        {"/* a; b */ SELECT 1;", {"/* a; b */ SELECT 1"}},
        {"SELECT 'it''s; fine';", {"SELECT 'it''s; fine'"}},
        {"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//\nDELIMITER ;\nSELECT 3;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        {" ; ;\n-- only a comment\n", {}},
    };
    // Streaming the script into the failure message names the case that failed.
    for (const auto &c : cases)
        EXPECT_EQ(db::splitSqlScript(QString::fromUtf8(c.script)), c.statements) << c.script;
}

} // namespace

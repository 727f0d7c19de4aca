#pragma once

#include "app/settings.h"
#include "db/connection.h"

#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// The private test server's settings, from the file named by OVELIO_TEST_CONFIG
// (written by scripts/dbserver start), with fixed salts for the tests. Fails
// the calling test, never skips it, when the server is not configured.
Settings settings();

// Writes settings as an INI file the program and ovelio-admin read.
void writeConfig(const QString &file, const Settings &settings);

// A fresh church database for each test, dropped afterwards.
class ChurchDbTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Settings m_settings;
    QString m_flag;        // the church's flag
    db::Connection server; // the application account, no default database
    db::Connection church; // connected to the church database
};

} // namespace testsupport

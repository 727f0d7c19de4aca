#include "app/profu/profu.h"
#include "app/settings.h"

#include <gtest/gtest.h>

namespace {

Settings withSalts(const QString &salt1, const QString &salt2)
{
    Settings s;
    s.security.salt1 = salt1;
    s.security.salt2 = salt2;
    return s;
}

TEST(PasswordHash, DigestsTheFirstHalfOfTheUtf16Encoding)
{
    // Expected values computed independently (MD5 over the first N bytes of UTF-16LE).
    const struct
    {
        QString text;
        const char *hash;
    } cases[] = {
        {QStringLiteral("abc"), "70350f6027bce3713f6b76473084309b"},
        {QString(), "d41d8cd98f00b204e9800998ecf8427e"},
        {QStringLiteral("123TesteSal.abc2468"), "dbf5bf21399537baa0a30330e5ffb897"},
        {QStringLiteral("çãoéTesteSal.abc2468"), "104f1677878c1e926aae945d21bde967"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(profu::geraHash(c.text), QLatin1String(c.hash)) << c.text.toStdString();
}

TEST(PasswordHash, AppendsBothSaltsInOrder)
{
    const Settings s = withSalts(QStringLiteral("TesteSal.abc"), QStringLiteral("2468"));
    EXPECT_EQ(profu::hashSenha(QStringLiteral("123"), s), QLatin1String("dbf5bf21399537baa0a30330e5ffb897"));
    EXPECT_EQ(profu::hashSenha(QStringLiteral("SENHA123"), s), QLatin1String("22fa8a53a2b585a696f44b798439a9ff"));
    // Other salts, another hash: the salts really come from the settings.
    EXPECT_NE(profu::hashSenha(QStringLiteral("123"), withSalts(QStringLiteral("OutroSal.xyz"), QStringLiteral("2468"))),
              profu::hashSenha(QStringLiteral("123"), s));
}

TEST(PasswordHash, LongPasswordsKeepTheStoredHashesBehaviour)
{
    // Only the first half of the bytes count: a long password's tail is not digested.
    const Settings s = withSalts(QStringLiteral("TesteSal.abc"), QStringLiteral("2468"));
    EXPECT_EQ(profu::hashSenha(QString(20, u'a'), s), QLatin1String("fa4d289460fe2e335c4a5fbf61f5650a"));
}

} // namespace

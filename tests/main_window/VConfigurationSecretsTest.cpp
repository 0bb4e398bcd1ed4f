// The FTP and proxy passwords: in the keyring when there is one, else in an owner-only file.
#include "ConfigurationTestSupport.h"

namespace
{

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;

TEST_F(ConfigurationTest, WithoutKeyringPasswordsStayInAnOwnerOnlyFile)
{
    auto config = make();
    QFile(configFile()).setPermissions(ownerOnly | othersMayRead | QFileDevice::ReadUser);
    config->ftpPassword = QStringLiteral("ftp secret");
    config->proxyPassword = QStringLiteral("proxy secret");
    ASSERT_TRUE(config->save());

    const QByteArray xml = readFile(configFile());
    EXPECT_EQ(valueOf(xml, QStringLiteral("misc"), QStringLiteral("ftpPassword")),
              QStringLiteral("ftp secret"));
    EXPECT_EQ(valueOf(xml, QStringLiteral("network"), QStringLiteral("proxy_password")),
              QStringLiteral("proxy secret"));
    EXPECT_EQ(QFile(configFile()).permissions() &
                  (othersMayRead | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(keyring.writes, 0);

    auto loaded = make();
    ASSERT_TRUE(loaded->load());
    EXPECT_EQ(loaded->ftpPassword, QStringLiteral("ftp secret"));
    EXPECT_EQ(loaded->proxyPassword, QStringLiteral("proxy secret"));
}

TEST_F(ConfigurationTest, WithKeyringTheFileHoldsNoPassword)
{
    keyring.available = true;
    auto config = make();
    config->ftpPassword = QStringLiteral("ftp secret");
    config->proxyPassword = QStringLiteral("proxy secret");
    ASSERT_TRUE(config->save());

    const QByteArray xml = readFile(configFile());
    EXPECT_FALSE(xml.contains("secret"));
    EXPECT_TRUE(keysOf(xml, QStringLiteral("misc")).contains(QStringLiteral("ftpPassword")));
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("ftp secret"));
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/proxy_password")),
              QStringLiteral("proxy secret"));

    auto loaded = make();
    ASSERT_TRUE(loaded->load());
    EXPECT_EQ(loaded->ftpPassword, QStringLiteral("ftp secret"));
    EXPECT_EQ(loaded->proxyPassword, QStringLiteral("proxy secret"));

    // Unchanged passwords are not written again; a cleared one leaves the keyring.
    const int writesBefore = keyring.writes;
    loaded->proxyPassword.clear();
    ASSERT_TRUE(loaded->save());
    EXPECT_EQ(keyring.writes, writesBefore);
    EXPECT_FALSE(keyring.entries.contains(QStringLiteral("Vistrel 5/proxy_password")));
    EXPECT_TRUE(keyring.entries.contains(QStringLiteral("Vistrel 5/ftpPassword")));
}

TEST_F(ConfigurationTest, PasswordFromTheKeyringIsNotWrittenOutWhenTheKeyringGoesAway)
{
    keyring.available = true;
    keyring.entries[QStringLiteral("Vistrel 5/ftpPassword")] = QStringLiteral("from keyring");
    auto config = make();
    ASSERT_TRUE(config->load());
    ASSERT_EQ(config->ftpPassword, QStringLiteral("from keyring"));

    keyring.available = false;
    ASSERT_TRUE(config->save());
    EXPECT_FALSE(readFile(configFile()).contains("from keyring"));

    // A password changed while the keyring is away has nowhere else to go.
    config->ftpPassword = QStringLiteral("changed");
    ASSERT_TRUE(config->save());
    EXPECT_TRUE(readFile(configFile()).contains("changed"));
}

TEST_F(ConfigurationTest, OldFileWithPasswordsMovesThemIntoTheKeyring)
{
    keyring.available = true;
    auto config = loadFrom(document("<misc><ftpPassword>old ftp</ftpPassword></misc>"
                                    "<network><proxy_password>old proxy</proxy_password></network>"));
    EXPECT_EQ(config->ftpPassword, QStringLiteral("old ftp"));
    EXPECT_EQ(config->proxyPassword, QStringLiteral("old proxy"));

    ASSERT_TRUE(config->save());
    EXPECT_FALSE(readFile(configFile()).contains("old "));
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("old ftp"));
}

TEST_F(ConfigurationTest, KeyringThatRefusesKeepsThePasswordInTheFile)
{
    keyring.available = true;
    keyring.refuseWrites = true;
    auto config = make();
    config->ftpPassword = QStringLiteral("kept");
    ASSERT_TRUE(config->save());
    EXPECT_EQ(valueOf(readFile(configFile()), QStringLiteral("misc"), QStringLiteral("ftpPassword")),
              QStringLiteral("kept"));
    EXPECT_EQ(QFile(configFile()).permissions() & othersMayRead, QFileDevice::Permissions());
}

TEST_F(ConfigurationTest, StartingWithoutAFileLeavesTheKeyringAlone)
{
    keyring.available = true;
    keyring.entries[QStringLiteral("Vistrel 5/ftpPassword")] = QStringLiteral("from before");
    QFile::remove(configFile());
    auto config = make(); // writes a default file at once
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("from before"));
}

} // namespace

// The FTP and proxy passwords: in the keyring when there is one, else in an owner-only file.
#include "ConfigurationTestSupport.h"
#include "VKeychainPasswordStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <QXmlStreamReader>

namespace
{

// Permission masks for the checks below. QFile::permissions() can also report ReadUser and similar
// bits for the current user, so the tests mask the result with the group and other bits instead of
// comparing it whole.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto othersMayRead = QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The fixture's keyring starts out unavailable, and tests that need one set available to true
// themselves. With nowhere else to go, both passwords must survive a round trip through the XML,
// which makes the file's permissions matter.
TEST_F(ConfigurationTest, WithoutKeyringPasswordsStayInAnOwnerOnlyFile)
{
    auto config = make();
    // make() has already written a default file, so there is something to loosen here. Without the
    // group and other read bits set beforehand, the permission check below would pass even if
    // save() never tightened an existing file.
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
    // The fake's counter shows that the save sent nothing to the keyring, not merely that a write
    // failed.
    EXPECT_EQ(keyring.writes, 0);

    // A second context starts with no passwords in memory, so the values can only come from the
    // file.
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
    // Both test passwords contain the word "secret", so one search of the raw bytes covers both,
    // wherever in the file they might turn up.
    EXPECT_FALSE(xml.contains("secret"));
    // The element is still written, only without its text. It has to be there to carry the keyring
    // record that a later load looks for.
    EXPECT_TRUE(keysOf(xml, QStringLiteral("misc")).contains(QStringLiteral("ftpPassword")));
    // An entry's key is "Vistrel 5/" followed by the XML element name, not the member name, hence
    // proxy_password for proxyPassword. Changing either part would leave stored passwords out of
    // reach.
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("ftp secret"));
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/proxy_password")),
              QStringLiteral("proxy secret"));

    auto loaded = make();
    ASSERT_TRUE(loaded->load());
    EXPECT_EQ(loaded->ftpPassword, QStringLiteral("ftp secret"));
    EXPECT_EQ(loaded->proxyPassword, QStringLiteral("proxy secret"));

    // Unchanged passwords are not written again; a cleared one leaves the keyring.
    const int writesBefore = keyring.writes;
    // Only the proxy password changes. The FTP password is still the one just loaded, so this save
    // must remove one entry and write none; a removal does not count in keyring.writes.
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
    // The empty element with keyring="true" is what sends load() to the keyring. The password is
    // then held in memory only, which sets up the question of what save() does with it.
    auto config = loadFrom(document(R"(<misc><ftpPassword keyring="true"/></misc>)"));
    ASSERT_EQ(config->ftpPassword, QStringLiteral("from keyring"));

    // Switched off only after the load, so the context holds a password it knows came from the
    // keyring. Saving it as plain text because the store is away for a moment would leak it into
    // the file.
    keyring.available = false;
    ASSERT_TRUE(config->save());
    EXPECT_FALSE(readFile(configFile()).contains("from keyring"));

    // A password changed while the keyring is away has nowhere else to go.
    config->ftpPassword = QStringLiteral("changed");
    ASSERT_TRUE(config->save());
    EXPECT_TRUE(readFile(configFile()).contains("changed"));
}

// The keyring="true" attribute of a password element, as the file holds it.
QString keyringRecordOf(const QByteArray& xml, const QString& element)
{
    // Finds the first start element of that name, at any depth. A missing attribute gives an empty
    // string, which compares equal to QString(), so the tests read an empty result as "element
    // there, no record".
    QXmlStreamReader reader(xml);
    // atEnd() also turns true after a parse error, so malformed XML ends the loop rather than
    // hanging the test.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            return reader.attributes().value(QStringLiteral("keyring")).toString();
    }
    // A marker that differs from an empty string, so a file that lost the whole element cannot
    // pass for one that merely has no record.
    return QStringLiteral("<no element>");
}

// The keyring holds both passwords in every case, so an empty result shows that the entry was
// passed over, not that it was missing. The read count also catches a lookup whose answer was
// thrown away.
TEST_F(ConfigurationTest, KeyringIsAskedOnlyForPasswordsTheFileRecordsThere)
{
    keyring.available = true;
    keyring.entries[QStringLiteral("Vistrel 5/ftpPassword")] = QStringLiteral("ftp in keyring");
    keyring.entries[QStringLiteral("Vistrel 5/proxy_password")] = QStringLiteral("proxy in keyring");
    struct Case {
        const char* name;
        QByteArray sections;
        QString ftp, proxy;
        // Expected number of keyring lookups during one load: one for each password element marked
        // keyring="true", so 0, 1, 2 and 0 down the table.
        int reads;
    };
    // In the last case the adjacent literals join to <ftpPassword>in file</ftpPassword>. Text in
    // the element without a record is taken as the password itself, with no lookup, although the
    // keyring holds a different value.
    const Case cases[] = {
        {"no record (an older file)", "<misc><ftpPassword/></misc><network><proxy_password/></network>", "",
         "", 0},
        {"only the FTP password recorded",
         R"(<misc><ftpPassword keyring="true"/></misc><network><proxy_password/></network>)",
         "ftp in keyring", "", 1},
        {"both recorded",
         R"(<misc><ftpPassword keyring="true"/></misc><network><proxy_password keyring="true"/></network>)",
         "ftp in keyring", "proxy in keyring", 2},
        {"older file with its passwords in it",
         "<misc><ftpPassword>in "
         "file</ftpPassword></misc><network><proxy_password>p</proxy_password></network>",
         "in file", "p", 0},
    };
    for (const Case& c : cases) {
        // The fake lives as long as the test, so its counter would add up over the cases: without
        // the reset the third case would see 3 instead of 2.
        keyring.reads = 0;
        auto config = loadFrom(document(c.sections));
        EXPECT_EQ(config->ftpPassword, c.ftp) << c.name;
        EXPECT_EQ(config->proxyPassword, c.proxy) << c.name;
        EXPECT_EQ(keyring.reads, c.reads) << c.name;
    }
}

TEST_F(ConfigurationTest, SavingRecordsWhichPasswordsWentToTheKeyring)
{
    keyring.available = true;
    auto config = make();
    config->ftpPassword = QStringLiteral("ftp secret");
    ASSERT_TRUE(config->save());
    QByteArray xml = readFile(configFile());
    // Only the FTP password was set, so the two elements must differ within the same file: one
    // with the record, one without.
    EXPECT_EQ(keyringRecordOf(xml, QStringLiteral("ftpPassword")), QStringLiteral("true"));
    EXPECT_EQ(keyringRecordOf(xml, QStringLiteral("proxy_password")), QString()) << "no password, no record";

    // A keyring that refuses leaves the password in the file, unrecorded.
    keyring.refuseWrites = true;
    // The FTP password was stored before the refusal began and has not changed; only the proxy
    // password needs a write now, and that write fails.
    config->proxyPassword = QStringLiteral("proxy secret");
    ASSERT_TRUE(config->save());
    xml = readFile(configFile());
    // A record here would send the next load to a keyring that never took the password, and the
    // text in the file would be passed over.
    EXPECT_EQ(keyringRecordOf(xml, QStringLiteral("proxy_password")), QString());
    EXPECT_EQ(valueOf(xml, QStringLiteral("network"), QStringLiteral("proxy_password")),
              QStringLiteral("proxy secret"));

    // Cleared: gone from the keyring and from the record.
    config->ftpPassword.clear();
    // refuseWrites is still set, yet the entry must go: refusing affects writes, not removals.
    ASSERT_TRUE(config->save());
    EXPECT_EQ(keyringRecordOf(readFile(configFile()), QStringLiteral("ftpPassword")), QString());
    EXPECT_FALSE(keyring.entries.contains(QStringLiteral("Vistrel 5/ftpPassword")));
}

// Guards against losing a password for good: if a save without the keyring dropped the record,
// later loads would never ask for the entry again, although it is still stored.
TEST_F(ConfigurationTest, RecordOutlivesASaveWhileTheKeyringIsAway)
{
    keyring.entries[QStringLiteral("Vistrel 5/ftpPassword")] = QStringLiteral("ftp in keyring");
    auto away = loadFrom(document(R"(<misc><ftpPassword keyring="true"/></misc>)"));
    // The keyring is unavailable at this point, so the recorded password loads as empty. The save
    // that follows must not mistake this for a password the user cleared.
    EXPECT_TRUE(away->ftpPassword.isEmpty());
    ASSERT_TRUE(away->save());
    EXPECT_EQ(keyringRecordOf(readFile(configFile()), QStringLiteral("ftpPassword")), QStringLiteral("true"));

    // With the keyring back, the record kept by the previous save leads a new context to the
    // untouched entry.
    keyring.available = true;
    auto back = make();
    ASSERT_TRUE(back->load());
    EXPECT_EQ(back->ftpPassword, QStringLiteral("ftp in keyring"));
}

// Moving takes both steps: loading only reads the old plain text, and the next save stores it in
// the keyring and leaves it out of the file.
TEST_F(ConfigurationTest, OldFileWithPasswordsMovesThemIntoTheKeyring)
{
    keyring.available = true;
    auto config = loadFrom(document("<misc><ftpPassword>old ftp</ftpPassword></misc>"
                                    "<network><proxy_password>old proxy</proxy_password></network>"));
    EXPECT_EQ(config->ftpPassword, QStringLiteral("old ftp"));
    EXPECT_EQ(config->proxyPassword, QStringLiteral("old proxy"));

    ASSERT_TRUE(config->save());
    // The trailing space makes the search match the start of both "old ftp" and "old proxy".
    EXPECT_FALSE(readFile(configFile()).contains("old "));
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("old ftp"));
}

// An available keyring can still turn a write down. save() must then succeed with the password in
// the file, under the same permissions as when there is no keyring at all.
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
    // Without a file, make() takes the first-start path and saves defaults with empty passwords.
    // Those must not count as cleared ones, or deleting the settings file would also wipe the
    // stored passwords.
    QFile::remove(configFile());
    auto config = make(); // writes a default file at once
    EXPECT_EQ(keyring.entries.value(QStringLiteral("Vistrel 5/ftpPassword")), QStringLiteral("from before"));
}

// The system keyring store itself, with no keyring to reach (a bus address that leads
// nowhere): every request fails, and while it runs nothing of the caller's runs.
TEST(KeychainPasswordStore, ARequestRunsNoEventsOfTheCallerMeanwhile)
{
    // Kept so that the environment can be put back for tests that run later in the same process.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the application and the store exist, so no connection can be opened to the real
    // session bus first.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vistrel-test-bus");
    {
        // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
        // The enclosing block destroys the store and the application before the bus address is
        // restored.
        int argc = 1;
        char name[] = "vistrel_configuration_test";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        VKeychainPasswordStore store;
        int callerEvents = 0;
        // Stands for what a nested event loop would start: a queued scene edit, a dialog.
        QTimer::singleShot(0, &application, [&] { ++callerEvents; });
        EXPECT_EQ(store.read(QStringLiteral("Vistrel test"), QStringLiteral("key")), std::nullopt);
        EXPECT_FALSE(
            store.write(QStringLiteral("Vistrel test"), QStringLiteral("key"), QStringLiteral("secret")));
        store.remove(QStringLiteral("Vistrel test"), QStringLiteral("key")); // nothing there to remove
        EXPECT_EQ(callerEvents, 0) << "the caller's events ran inside a keyring request";
        // The counter check alone would also pass if the timer had never been queued. Running the
        // loop once now delivers it, which proves that it was pending during all three requests.
        QCoreApplication::processEvents();
        EXPECT_EQ(callerEvents, 1);
    }
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed rather than set to an empty string.
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

} // namespace

/*
 * Backs the plug-in tests: the fixture points the configuration at a scratch folder, copies test
 * libraries into it and installs the recording services for the length of a test. The remaining
 * helpers reach into a library by its exported C symbols, so a test can read its call log or drive
 * it from outside.
 */
#include "PluginTestSupport.h"

#include <QFile>
#include <QLibrary>

QStringList PluginTestServices::texts(const QString& kind) const
{
    QStringList found;
    for (const Message& message : messages) {
        if (message.kind == kind)
            found.append(message.title + QStringLiteral(": ") + message.text);
    }
    return found;
}

void PluginTest::SetUp()
{
    ASSERT_TRUE(scratch.isValid());
    services.config.pluginFolder = pluginFolder();
    services.config.language = QStringLiteral("german");
    VContextServices::install(&services);
}

void PluginTest::TearDown()
{
    VContextServices::install(nullptr);
}

QString PluginTest::install(const QString& name, const QString& dir)
{
    const QString target = dir.isEmpty() ? folder64() : dir;
    QDir().mkpath(target);
    const QString file = QStringLiteral("lib%1.so").arg(name);
    const QString path = QDir(target).filePath(file);
    // QFile::copy does not overwrite, so installing the same name twice into one folder fails the
    // test here.
    EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/") + file, path)) << path.toStdString();
    return path;
}

namespace
{

QFunctionPointer exported(const QString& path, const char* symbol)
{
    // Destroying a QLibrary does not unload the library, so the returned pointer stays valid after
    // this local object is gone.
    QLibrary library(path);
    return library.load() ? library.resolve(symbol) : nullptr;
}

} // namespace

QStringList PluginTest::log(const QString& path)
{
    auto function = reinterpret_cast<QStringList* (*)()>(exported(path, "testPluginLog"));
    return function ? *function() : QStringList{QStringLiteral("<no log>")};
}

void PluginTest::clearLog(const QString& path)
{
    if (auto function = reinterpret_cast<QStringList* (*)()>(exported(path, "testPluginLog")))
        function()->clear();
}

void PluginTest::setReady(const QString& path, bool ready)
{
    if (auto function = reinterpret_cast<void (*)(bool)>(exported(path, "testPluginSetReady")))
        function(ready);
}

void PluginTest::closeWindowByUser(const QString& path)
{
    if (auto function = reinterpret_cast<void (*)()>(exported(path, "testPluginCloseWindow")))
        function();
}

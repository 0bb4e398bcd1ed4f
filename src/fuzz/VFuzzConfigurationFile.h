// The body of the configuration file's fuzz target, shared with the configuration tests that
// replay its corpus. The input is the file "vistrel5.xml" in the resources that VISTREL5
// names, as the program finds it at start; a fresh configuration loads it, and what that
// configuration saves must load again.
#pragma once
#include "VConfigurationContext.h"
#include "VPasswordStore.h"
#include "fuzz/VFuzzSupport.h"

#include <QFileInfo>

namespace VFuzz
{

// No keyring: passwords stay in the file, and nothing reaches the desktop's keyring.
class NoKeyring : public VPasswordStore
{
  public:
    bool isAvailable() override { return false; }
    std::optional<QString> read(const QString&, const QString&) override { return std::nullopt; }
    bool write(const QString&, const QString&, const QString&) override { return false; }
    bool remove(const QString&, const QString&) override { return false; }
};

inline void loadConfigurationFile(const uint8_t* data, size_t size)
{
    const QString root = QString::fromLocal8Bit(qgetenv("VISTREL5"));
    if (root.isEmpty())
        abort(); // the caller names the resources
    const QString applicationFolder = root + QStringLiteral("/app");
    const QString filePath = root + QStringLiteral("/Vistrel 5/vistrel5.xml");
    if (!writeInput(filePath, data, size))
        return;
    VConfigurationContext loaded(5, applicationFolder);
    loaded.setSaveOnExit(false);
    if (!loaded.load() || !loaded.save())
        return;
    VConfigurationContext again(5, applicationFolder);
    again.setSaveOnExit(false);
    if (!again.load())
        abort(); // what the program wrote from a clean read must read
}

} // namespace VFuzz

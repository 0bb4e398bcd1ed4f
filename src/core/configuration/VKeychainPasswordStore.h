#pragma once

#include "VPasswordStore.h"

// Passwords in the desktop's Secret Service keyring. Without a running Secret Service
// (a bare session, a build machine) it reports itself unavailable and is never asked.
class VKeychainPasswordStore final : public VPasswordStore
{
  public:
    bool isAvailable() override;
    std::optional<QString> read(const QString& service, const QString& key) override;
    bool write(const QString& service, const QString& key, const QString& password) override;
    bool remove(const QString& service, const QString& key) override;

  private:
    std::optional<bool> m_available;
};

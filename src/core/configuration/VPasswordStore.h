#pragma once

#include <QString>

#include <optional>

// Where the configuration keeps passwords instead of its file: the desktop's keyring.
// The process uses one store; tests install one of their own.
class VPasswordStore
{
  public:
    virtual ~VPasswordStore();

    // True when a keyring is there to take passwords.
    virtual bool isAvailable() = 0;
    // The stored password, or nothing when there is none or it could not be read.
    virtual std::optional<QString> read(const QString& service, const QString& key) = 0;
    virtual bool write(const QString& service, const QString& key, const QString& password) = 0;
    virtual bool remove(const QString& service, const QString& key) = 0;

    // The installed store, else the system keyring.
    static VPasswordStore& current();
    // Installs a store (not owned); nullptr goes back to the system keyring.
    static void install(VPasswordStore* store);
};

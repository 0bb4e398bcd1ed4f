// ".vmtp" packages: a zip archive of one template folder's files at the archive root. Writing
// makes a fresh archive; reading stages the plain root files in a scratch folder of its own,
// and installing copies them into the store's first folder.
#pragma once
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QTemporaryDir;
class VMaterialTemplate;
class VMaterialTemplateManager;

class VMaterialTemplatePackage
{
  public:
    VMaterialTemplatePackage();
    ~VMaterialTemplatePackage();

    // Writes every file of the template's folder; an existing package at the path is replaced
    // only once the new one is complete.
    static bool write(const VMaterialTemplate& materialTemplate, const QString& packagePath);

    // What a package may unpack: an entry larger than MaxEntryBytes, or one that would take
    // the package beyond MaxPackageBytes, is skipped.
    static constexpr qint64 MaxEntryBytes = 256LL * 1024 * 1024;
    static constexpr qint64 MaxPackageBytes = 1024LL * 1024 * 1024;

    // Extracts the package's plain root files (other entries, and entries beyond the bounds,
    // are skipped with a warning); false when the archive cannot be read.
    bool extract(const QString& packagePath);
    // The same for a package on a device of the caller's (seekable; opened for reading here
    // when it is not open yet).
    bool extract(QIODevice& package);
    // The first "*.vmt" in name order; empty when the package holds none.
    QString ruleFile() const { return rule; }
    // The rule file's name without ".vmt".
    QString templateName() const;

    struct Installed {
        VMaterialTemplate* imported = nullptr; // appended to the store and made current
        QString error;                         // the user's message when nothing was imported
    };
    // Copies the staged files into the store's first folder as template name (rule file
    // NAME.vmt). With overwrite the store's template of that name (without regard to case) is
    // replaced, but only after the new one loaded.
    Installed install(VMaterialTemplateManager& store, const QString& name, bool overwrite);

  private:
    bool copyInto(const QString& folder, const QString& name) const;

    std::unique_ptr<QTemporaryDir> staging;
    QString rule;
};

// Scene packages (".vsp"): a zip archive with the comment "VISTREL.PACKAGE" holding the
// scene file first, then the image files it uses, each under its bare file name.
//
// Packages come from outside: opening refuses entries whose name is absolute, climbs with
// ".." or names a folder, extracts only into the chosen folder, stages in folders of its own
// and never replaces an existing file without asking (identical files are left alone).
// Saving writes beside the target and renames over it only once the archive is complete.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class VProgressDialog;

class VScenePackage
{
  public:
    static const char kComment[];

    // ---- saving
    struct Contents {
        QStringList files;   // the scene file, then each existing image file once
        QStringList missing; // listed files that do not exist
        QStringList clashes; // different files sharing one file name (stored under one name)
    };
    // Sorts the scene's listed files into what goes into the package.
    static Contents collect(const QString& sceneFile, const QStringList& listedFiles);
    // Writes the archive of `files` to packagePath (replacing a file there only on success).
    // False, with the reason in `error`, when nothing was written.
    static bool write(const QString& packagePath, const QStringList& files, VProgressDialog* progress,
                      QString* error);

    // ---- opening
    enum class Mode { CopyToContentFolders, SingleFolder };
    struct Folders {
        QString target; // SingleFolder: the chosen folder
        QString scene;
        QString environment;
        QString texture;
        QString environmentPatterns;
        QString texturePatterns;
    };
    // The answer to a conflict: an action of VImageCompareDialog (1 Overwrite, 2 Skip) and
    // whether it stands for the rest of the step.
    struct Decision {
        int action = 2;
        bool forAll = false;
    };
    using ConflictQuestion = std::function<Decision(const QString& existing, const QString& incoming)>;

    VScenePackage(QWidget* parent, ConflictQuestion ask);

    // Whether an entry name may be extracted: a bare file name, no folders, no "..".
    static bool isSafeEntryName(const QString& name);
    // The content folder a file of the package goes to (by its suffix), empty when it is dropped.
    static QString contentFolderFor(const QString& fileName, const Folders& folders);

    // The safe entries of the archive, in archive order; the scene entry is the last ".bip".
    // False (with a warning shown) when the archive cannot be read or holds no scene.
    bool readEntries(const QString& packagePath);
    const QStringList& entries() const { return entryNames; }
    const QString& sceneEntry() const { return sceneName; }

    // Extracts the entries and places them; the scene path to open, or empty when the
    // operation ended (a failed replacement).
    QString open(const QString& packagePath, Mode mode, const Folders& folders, VProgressDialog* progress);

  private:
    bool extractInto(const QString& packagePath, const QString& folder, VProgressDialog* progress);
    bool distribute(const QString& staging, const Folders& folders);
    // Copies the file over the destination through a temporary file beside it.
    bool replace(const QString& source, const QString& destination);
    Decision decide(const QString& existing, const QString& incoming, Decision& standing);
    void copyFailed(const QString& source, const QString& destination);
    void failedToExtract(const QString& entry, VProgressDialog* progress, int& total);

    QWidget* parent;
    ConflictQuestion ask;
    QStringList entryNames;
    QString sceneName;
};

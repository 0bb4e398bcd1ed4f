// Edits or adds one library folder: its path, read-only and default flags. A default
// folder is never read-only; a folder the user cannot write to is read-only and not default.
#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;

class VEditFolder : public QDialog
{
    Q_OBJECT

  public:
    VEditFolder(const QString& path, bool readOnly, bool isDefault, QWidget* parent = nullptr);

    QString path() const;
    bool readOnly() const;
    bool isDefault() const;

    // Whether the user may write to a folder: the file system's access check. Tests replace
    // it (a test running as root may write everywhere); nullptr restores the real one.
    static bool isWritable(const QString& path);
    static void setWritabilityProbe(std::function<bool(const QString&)> probe);

  public slots:
    void editClicked();
    void defaultClicked();
    void accept() override;

  private:
    void testWritability(const QString& path);

    QLineEdit* pathEdit = nullptr;
    QCheckBox* readOnlyBox = nullptr;
    QCheckBox* defaultBox = nullptr;
};

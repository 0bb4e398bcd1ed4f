// The library dialogs as widgets: the incompatibility notice (by the user's stored choice),
// warnings and the folder chooser.
#pragma once
#include "VLibraryUi.h"

class VConfigurationContext;

class VLibraryWidgetsUi : public VLibraryUi
{
  public:
    explicit VLibraryWidgetsUi(VConfigurationContext* configuration) : configuration(configuration) {}

    void reportIncompatibleFiles(const QStringList& paths) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    VLibraryFolder* chooseFolder(VAbstractLibrary* library, QWidget* parent,
                                 const QString& fileName) override;
    QString exportFileName(QWidget* parent) override;

  private:
    VConfigurationContext* configuration;
};

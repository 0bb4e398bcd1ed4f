// Exporting the current material template to a ".vmtp" package and importing one, with the
// file choosers and messages shown over parent.
#pragma once

class QWidget;
class VMaterialTemplate;
class VMaterialTemplateManager;
class tvkRT_api;

namespace VMaterialTemplatePackages
{
// True when a package was written; false without a current template, when the user
// cancelled or the package could not be written.
bool exportPackage(VMaterialTemplateManager* store, tvkRT_api* api, QWidget* parent);
// The imported template, appended to the store and made current; null when nothing was
// imported.
VMaterialTemplate* importPackage(VMaterialTemplateManager* store, QWidget* parent);
} // namespace VMaterialTemplatePackages

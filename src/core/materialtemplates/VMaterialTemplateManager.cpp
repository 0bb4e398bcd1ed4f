#include "VMaterialTemplateManager.h"

VMaterialTemplateManager::VMaterialTemplateManager(const FolderList& folders) : templateFolders(folders) {}

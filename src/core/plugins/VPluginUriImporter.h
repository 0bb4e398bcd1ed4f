// An importer a plug-in hands out (VPluginInterface::getValue key 9) for a model named by a
// URI on the command line. The virtual operations are part of the plug-in contract.
#pragma once
class QString;

class VPluginUriImporter
{
  public:
    virtual ~VPluginUriImporter() = default;
    // Fetches the model named by uri into a local file below temporaryFolder and writes that
    // file's path into producedFile. False when it could not.
    virtual bool import(const QString& uri, const QString& temporaryFolder, QString& producedFile) = 0;
};

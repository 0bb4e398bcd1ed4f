#pragma once

class QXmlStreamReader;
class QXmlStreamWriter;

// The settings object of the cloud-sharing plug-in, as the configuration file sees it:
// the plug-in reads and writes its own "loftbay" section.
class VCloudSettings
{
  public:
    virtual ~VCloudSettings() = default;

    // Called with the reader on the section's start element; consumes up to its end.
    virtual void readSection(QXmlStreamReader& reader) = 0;
    // Writes the whole section element.
    virtual void writeSection(QXmlStreamWriter& writer) = 0;
    // Asked after a load without errors; when it answers false, loadIncomplete() follows.
    virtual bool isLoadComplete() = 0;
    virtual void loadIncomplete() = 0;
};

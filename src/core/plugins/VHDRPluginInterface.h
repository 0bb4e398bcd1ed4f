// The interface of environment plug-ins (type 2). Its own virtual operations follow
// VPluginInterface::handleEvent in contract order; the first two hold their places only.
#pragma once
#include "VPluginInterface.h"

class VHDRPluginInterface : public VPluginInterface
{
    Q_OBJECT

  public:
    // Never called by the host.
    virtual void reservedOperation1() = 0;
    virtual void reservedOperation2() = 0;
    // Writes the plug-in's pending edits into the environment.
    virtual void commit() = 0;
    // The text to store with the scene; true when there is one.
    virtual bool pluginData(QString* data) = 0;
    // The text a scene stored, handed back after the plug-in window opened.
    virtual void setPluginData(const QString& data) = 0;

  signals:
    // A new environment image of width x height RGB floats; deleteAfter: the receiver frees data.
    void onUpdate(int width, int height, float* data, bool deleteAfter = false);
    void onFileUpdate(QString f, bool reset_environment = false);
    void onUnload();
    void enableHighlightMode();
};

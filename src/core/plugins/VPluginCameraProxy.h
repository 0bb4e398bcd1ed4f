// A camera manipulation device a plug-in hands out (VPluginInterface::getValue key 8). The
// realtime view follows its signals and tells it the camera through absoluteViewChanged, the
// first of its own virtual operations.
#pragma once
#include <QObject>

class VPluginCameraProxy : public QObject
{
    Q_OBJECT

  public slots:
    virtual void absoluteViewChanged(float posX, float posY, float posZ, float dirX, float dirY, float dirZ,
                                     float upX, float upY, float upZ) = 0;

  signals:
    void rotationTranslation(float rotX, float rotY, float rotZ, float transX, float transY, float transZ);
    void absoluteView(float posX, float posY, float posZ, float dirX, float dirY, float dirZ, float upX,
                      float upY, float upZ);
    void reset();
};

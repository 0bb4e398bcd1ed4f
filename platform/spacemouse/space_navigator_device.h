// A six-axis 3D mouse. Reports each motion as rotations and translations about the three
// axes, and the device's fit button.
#pragma once
#include <QObject>

class QWidget;

class space_navigator_device : public QObject
{
    Q_OBJECT

  public:
    // Opens the driver; the device belongs to the parent widget.
    explicit space_navigator_device(QWidget* parent);
    ~space_navigator_device() override;

    // Whether a driver was opened (no driver is built in yet: always false).
    bool isOpen() const { return open; }

  signals:
    void sensor_update(double rot_x, double rot_y, double rot_z, double trans_x, double trans_y,
                       double trans_z);
    void fit();

  private:
    bool open = false;
};

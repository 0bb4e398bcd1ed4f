// A six-axis 3D mouse. Reports each motion as rotations and translations about the three
// axes, and the device's fit button. Events come from the driver's connection, read on the
// GUI thread whenever its descriptor becomes readable. The newest device object is the
// process's current one.
#pragma once
#include <QObject>

#include <memory>

class QSocketNotifier;
class space_navigator_driver;
struct space_navigator_event;

class space_navigator_device : public QObject
{
    Q_OBJECT

  public:
    // Opens the libspnav driver; the device belongs to the window and follows its native
    // window (see eventFilter).
    explicit space_navigator_device(QObject* window);
    // The same over another driver.
    space_navigator_device(QObject* window, std::unique_ptr<space_navigator_driver> driver);
    ~space_navigator_device() override;

    // The process's current device object (null when none lives).
    static space_navigator_device* current();

    // A new native window re-opens the device for it; without one the device stays closed.
    // Never takes the event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Emits what a driver event means; true when it was a device event (motion or button).
    bool handleNativeMessage(const space_navigator_event& event);

    // Whether the device is open (its connection is up).
    bool isOpen() const { return notifier != nullptr; }

  signals:
    void sensor_update(double rot_x, double rot_y, double rot_z, double trans_x, double trans_y,
                       double trans_z);
    void fit();

  private:
    enum class Opening { Opened, NoDriver, NoDevice };
    Opening openDevice();
    void closeDevice();
    void readEvents();

    std::unique_ptr<space_navigator_driver> driver;
    QSocketNotifier* notifier = nullptr; // while open
    QObject* window;                     // not owned
    bool warnedNoDriver = false;
};

// Whether the current device object has an open device.
bool isSpaceNavigatorConnected();

#include "space_navigator_device.h"

#include "runtime/tvk_messages.h"
#include "space_navigator_driver.h"

#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <array>

namespace
{

space_navigator_device* currentDevice = nullptr;

constexpr char kApplicationName[] = "Vistrel 5";

// Buttons keep libspnav's numbers, which its interface for programs written against the
// 3Dconnexion driver passes on unchanged: 0 is a two-button device's left button, 1 its right
// one, the fit button.
constexpr int kFitButton = 1;

// Events taken per wake-up; the rest wait for the next turn of the event loop.
constexpr int kMaxEventsPerWake = 64;

// The one mapping of libspnav's axes to the values of sensor_update (rot_x, rot_y, rot_z,
// trans_x, trans_y, trans_z). libspnav reports translation x, y, z and rotation about x, y, z
// in the 3Dconnexion driver's frame and scale (its interface for programs written against that
// driver passes them on unchanged). A rotation count is 1/256 and a translation count 1/8192 of
// the view's unit, and the view takes translation y the other way round.
std::array<double, 6> sensorValues(const space_navigator_event& motion)
{
    constexpr double rotationUnit = 1.0 / 256.0;     // 0.00390625
    constexpr double translationUnit = 1.0 / 8192.0; // 0.0001220703125
    return {motion.rx * rotationUnit,   motion.ry * rotationUnit,    motion.rz * rotationUnit,
            motion.x * translationUnit, -motion.y * translationUnit, motion.z * translationUnit};
}

bool hasNativeWindow(QObject* window)
{
    if (auto* widget = qobject_cast<QWidget*>(window))
        return widget->internalWinId() != 0;
    if (auto* native = qobject_cast<QWindow*>(window))
        return native->handle() != nullptr;
    return false;
}

} // namespace

space_navigator_device::space_navigator_device(QObject* window)
    : space_navigator_device(window, make_libspnav_driver())
{
}

space_navigator_device::space_navigator_device(QObject* window,
                                               std::unique_ptr<space_navigator_driver> driver)
    : QObject(window), driver(std::move(driver)), window(window)
{
    currentDevice = this;
    // Without a driver the device stays inert and the view works without it.
    if (openDevice() == Opening::NoDriver)
        return;
    if (window)
        window->installEventFilter(this);
}

space_navigator_device::~space_navigator_device()
{
    closeDevice();
    if (currentDevice == this)
        currentDevice = nullptr;
}

space_navigator_device* space_navigator_device::current()
{
    return currentDevice;
}

bool isSpaceNavigatorConnected()
{
    return currentDevice && currentDevice->isOpen();
}

space_navigator_device::Opening space_navigator_device::openDevice()
{
    if (!driver->open(kApplicationName)) {
        if (!warnedNoDriver)
            tvk_warning("3D mouse: no spacenavd connection\n");
        warnedNoDriver = true;
        return Opening::NoDriver;
    }
    const int fd = driver->fd();
    if (fd < 0) {
        driver->close();
        tvk_warning("Error connecting to device\n");
        return Opening::NoDevice;
    }
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &space_navigator_device::readEvents);
    tvk_info("Connected to 3d mouse\n");
    return Opening::Opened;
}

void space_navigator_device::closeDevice()
{
    if (notifier) {
        // It may be the one whose signal is being handled.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
    driver->close();
}

bool space_navigator_device::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::WinIdChange) {
        closeDevice();
        if (hasNativeWindow(window))
            openDevice();
    }
    return false;
}

void space_navigator_device::readEvents()
{
    // A receiver may close the device, or delete it, while it handles an event.
    const QPointer<space_navigator_device> alive(this);
    space_navigator_event event;
    for (int taken = 0; taken < kMaxEventsPerWake && alive && notifier; ++taken) {
        switch (driver->poll(event)) {
        case space_navigator_poll::Idle:
            return;
        case space_navigator_poll::Disconnected:
            // A dead descriptor stays readable: it must not be watched any more.
            closeDevice();
            return;
        case space_navigator_poll::Event:
            handleNativeMessage(event);
            break;
        }
    }
}

bool space_navigator_device::handleNativeMessage(const space_navigator_event& event)
{
    switch (event.type) {
    case space_navigator_event::Motion: {
        const std::array<double, 6> v = sensorValues(event);
        emit sensor_update(v[0], v[1], v[2], v[3], v[4], v[5]);
        return true;
    }
    case space_navigator_event::Button:
        // Releases and the other buttons are taken and mean nothing.
        if (event.pressed && event.button == kFitButton)
            emit fit();
        return true;
    case space_navigator_event::Other:
        break;
    }
    return false;
}

#include "space_navigator_device.h"

#include <QWidget>

space_navigator_device::space_navigator_device(QWidget* parent) : QObject(parent) {}

space_navigator_device::~space_navigator_device() = default;

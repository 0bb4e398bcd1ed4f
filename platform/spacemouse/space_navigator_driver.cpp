/*
 * Gives the driver interface's virtual destructor its one definition.
 */
#include "space_navigator_driver.h"

space_navigator_driver::~space_navigator_driver() = default;

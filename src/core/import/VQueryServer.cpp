#include "VQueryServer.h"

VQueryServer::VQueryServer() = default;

void VQueryServer::stop()
{
    running = false;
}

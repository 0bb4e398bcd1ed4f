/*
 * Defines the virtual destructor through which queued packets are deleted.
 */
#include "Packet.h"

Packet::~Packet() = default;

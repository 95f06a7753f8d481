#include "processor/ClientPrivateState.h"

#include "processor/StateTreeReader.h"

bool ClientPrivateState::readBypass (const void* data, size_t numBytes)
{
    return static_cast<bool> (StateTreeReader::read (data, numBytes).getProperty ("Bypass", false));
}

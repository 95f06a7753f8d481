#include "processor/ClientPrivateState.h"

#include "processor/StateTreeReader.h"

bool ClientPrivateState::readBypass (const void* data, size_t numBytes)
{
    const auto tree = StateTreeReader::read (data, numBytes);

    // By reference: a damaged tree may hold a huge array here, and a missing property
    // reads as void, which is false.
    return static_cast<bool> (tree.getProperty ("Bypass"));
}

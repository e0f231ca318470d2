// Opens a named shared block from a second process: "<name> <expected size>".
// Exits 0 when it sees the host's bytes at the expected size (asking for
// less), having written "peer" into the block; 1 otherwise.

#include "util/files/SharedMemory.h"

#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    tarvo::SharedMemory block(juce::String(argv[1]), 16);
    if (block.getData() == nullptr || block.getSize() != std::stoi(argv[2]) ||
        std::strcmp(static_cast<const char*>(block.getData()), "host") != 0)
        return 1;
    std::memcpy(block.getData(), "peer", 5);
    return 0;
}

#pragma once

#include <JuceHeader.h>

// Counts the live instances of the processor; when the last one has freed its buffers, hands the allocator's free
// pages back to the system.
//
// The engine's buffers are large (the spring's spectra, the delay lines and rings: tens of MB per instance) and the
// allocator keeps what they leave free: once a large block has been freed, glibc serves blocks of that size from its
// heaps instead of fresh mappings, and free space inside a heap stays resident. Without the trim a host that releases
// every instance keeps their memory, and resident memory even grows as it goes on allocating around the holes.
// Declared first in its owner, so it goes last, after every other member has freed its storage.
class ReleasedMemoryReturn
{
public:
    ReleasedMemoryReturn() noexcept;
    ~ReleasedMemoryReturn();

    // Instances of the owner alive in this process.
    static int getLiveCount() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE(ReleasedMemoryReturn)
};

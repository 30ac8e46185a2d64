#pragma once

#include "FloatModeTally.h"

#include <memory>
#include <string>

namespace bench
{
// A minimal LV2 host, enough to run another instrument beside ours for a CPU comparison: one plug-in instance, its
// control inputs at their defaults, audio inputs silent, the first two audio outputs kept, MIDI in through an atom
// sequence or an old-style event port, and worker jobs run on the calling thread after each block. The plug-in runs
// with denormals flushed (FTZ and DAZ), as our processor runs itself.
class Lv2Host
{
public:
    // Null when LV2 support was not built in, or the plug-in is not installed or cannot be instantiated.
    static std::unique_ptr<Lv2Host> load(const std::string& uri, double sampleRate, int blockSize);

    virtual ~Lv2Host() = default;

    // Queued for the start of the next block.
    virtual void noteOn(int channel, int key, int velocity) = 0;

    // One block of blockSize frames.
    virtual void run() = 0;

    virtual const float* output(int channel) const = 0;

    // The mode each run found just before and just after the plug-in's own run call.
    virtual const FloatModeTally& floatMode() const = 0;
};
} // namespace bench

#pragma once

#include <cstdint>

namespace orvane
{
// Reshaping settings of an impulse response. Negative gain, stretch and trim values stand for their neutral values
// (1, 0.5, 0 and 1); the fade values are those of FadeSettings.
struct ImpulseResponseSettings
{
    float gain = -1.0f;
    float stretch = -1.0f;
    float trimStart = -1.0f;
    float trimEnd = -1.0f;
    float fadeIn = -1.0f;
    float fadeInShape = -1.0f;
    float fadeOut = -1.0f;
    float fadeOutShape = -1.0f;
    bool reverse = false;
    bool invert = false;
    bool eqEnabled = false;
    std::int32_t eqType = -1;
    float eqCutoff = 20000.0f;
    float eqResonance = 0.707f;
    bool onsetEnabled = false;
    std::int32_t onsetLength = 100;
    float onsetCutoff = 20000.0f;
};
} // namespace orvane

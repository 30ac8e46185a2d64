#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <array>
#include <cmath>

// Moves the chain of effect units to a new order without a click. Each unit keeps its state (delay lines, reverb
// tails) across the change, so switching its input from one source to another would put a step into it, which it
// plays at once and again in every repeat. Instead every unit's input and the chain's output fade out together in the
// old order; the order changes when all of them are silent, and they fade back in with the new order. Real-time safe.
class EffectOrderFade
{
public:
    using Order = std::array<int, 4>;

    static constexpr double kFadeSeconds = 0.003; // each way

    // Steady in the given order, no fade pending.
    void reset(double sampleRate, const Order& order) noexcept
    {
        fadeSamples = std::max(1, static_cast<int>(std::lround(sampleRate * kFadeSeconds)));
        position = fadeSamples;
        state = State::steady;
        current = order;
    }

    // The order the chain runs in now.
    const Order& getOrder() const noexcept { return current; }

    // Before each run of the chain: the number of samples (1..maxSamples) it may now run in getOrder(). A request for
    // another order starts the fade out; the switch happens at the call after the signals reached silence.
    int nextRun(const Order& requested, int maxSamples) noexcept
    {
        if (requested != current && state != State::fadingOut)
            state = State::fadingOut;

        if (state == State::fadingOut && position == 0)
        {
            current = requested;
            state = State::fadingIn;
        }

        return state == State::fadingOut ? std::min(maxSamples, position) : maxSamples;
    }

    // The fade's gain over the current run, applied to a unit's input or to the chain's output.
    void applyGain(float* left, float* right, int numSamples) const noexcept
    {
        if (state == State::steady)
            return;

        const int step = state == State::fadingOut ? -1 : 1;
        for (int i = 0; i < numSamples; ++i)
        {
            const int p = std::clamp(position + step * (i + 1), 0, fadeSamples);
            if (p == fadeSamples)
                return; // faded in: the rest of the run passes unchanged
            // Raised cosine from 0 (silent) to 1.
            const auto gain = static_cast<float>(
                0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * p / static_cast<double>(fadeSamples)));
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    // After each run: the fade moves on by the run's length.
    void advance(int numSamples) noexcept
    {
        if (state == State::steady)
            return;

        position = std::clamp(position + (state == State::fadingOut ? -numSamples : numSamples), 0, fadeSamples);
        if (state == State::fadingIn && position == fadeSamples)
            state = State::steady;
    }

private:
    enum class State
    {
        steady,
        fadingOut,
        fadingIn
    };

    int fadeSamples = 1;
    int position = 1; // gain index: 0 silent, fadeSamples full
    State state = State::steady;
    Order current{{0, 1, 2, 3}};
};

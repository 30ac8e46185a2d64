#pragma once

#include "dsp/LinearRamp.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvane
{
// Table-driven low-frequency oscillator: five 1024-point waveforms (sine, triangle, saw, square and a two-level random
// step redrawn every cycle) read with linear interpolation, smoothed by a 100 Hz one-pole and scaled by a depth that
// glides over 10 ms. Three readers deliver the value as bipolar, unipolar or centred output.
class WavetableLfo
{
public:
    enum Table : std::int32_t
    {
        sineTable = 0,
        triangleTable = 1,
        sawTable = 2,
        squareTable = 3,
        randomTable = 4
    };

    static constexpr int kTableSize = 1024;
    static constexpr int kNumTables = 5;

    WavetableLfo();

    void prepare(double newSampleRate) noexcept;

    void setRate(float rateHz) noexcept;
    void setRateUnclamped(float rateHz) noexcept;
    void setTempoSync(float bpm, float cyclesPerBar, bool force) noexcept;
    void setDepth(float newDepth) noexcept { depthRamp.setTarget(newDepth); }

    void fillTable(int table) noexcept;
    // Every oscillator draws its own seed at construction; this replaces it (for repeatable tests) and redraws the
    // random table. prepare keeps the sequence going.
    void setRandomSeed(juce::int64 seed) noexcept;
    void retrigger(int reads) noexcept;

    float getNextBipolar(int waveform) noexcept
    {
        const float y = static_cast<float>(read(waveform, holdPosition(), false));
        lastOutput = y;
        return y * depthRamp.getNext();
    }

    float getNextUnipolar(int waveform) noexcept
    {
        const float y = static_cast<float>((read(waveform, holdPosition(), false) + 1.0) * 0.5);
        lastOutput = y * depthRamp.getNext();
        return lastOutput;
    }

    float getNextCentred(int waveform) noexcept;

    void advanceBy(int waveform, int reads) noexcept;
    float nextStepIndex() noexcept;
    float advanceCycle(float length) noexcept;

    float getRate() const noexcept { return rate; }
    float getPhase() const noexcept { return phase; }
    float getLastOutput() const noexcept { return lastOutput; }
    float getTableIncrement() const noexcept { return tableIncrement; }
    const float* getTable(int table) const noexcept { return tables[table]; }

private:
    // The position of a bipolar or unipolar read: the start index once the hold countdown has run out.
    float holdPosition() noexcept
    {
        if (holdCountdown == 0)
        {
            holdCountdown = -1;
            return static_cast<float>(startIndex);
        }
        if (holdCountdown > 0)
            --holdCountdown;
        return phase;
    }

    // One table read at position p, smoothed; returns the smoother state.
    double read(int waveform, float p, bool centred) noexcept
    {
        moveTo(waveform, p);
        return smooth(tableValue(waveform, centred, true));
    }

    // Wraps the read position into the table, refilling the random table at each wrap, and advances the phase.
    void moveTo(int waveform, float p) noexcept
    {
        if (p >= static_cast<float>(kTableSize))
        {
            p -= static_cast<float>(kTableSize);
            if (p >= static_cast<float>(kTableSize)) // a rate at or above the call rate
                p = 0.0f;
            if (waveform == randomTable)
                fillTable(randomTable);
        }
        if (!(p >= 0.0f)) // a negative or undefined rate
            p = 0.0f;

        index = static_cast<std::int32_t>(p);
        fraction = p - static_cast<float>(index);
        phase = p + tableIncrement;
    }

    double smooth(float x) noexcept
    {
        smootherState = smootherState * b1 + static_cast<double>(x) * a0;
        return smootherState;
    }

    float lerp(int table) const noexcept
    {
        const float* t = tables[table];
        return (1.0f - fraction) * t[index] + fraction * t[index + 1];
    }

    float tableValue(int waveform, bool centred, bool interpolateInvertedSaw) const noexcept
    {
        switch (waveform)
        {
            case 0:
                return lerp(sineTable);
            case 1:
                return lerp(triangleTable);
            case 2:
            case 6:
                return lerp(sawTable);
            case 3:
            case 5:
                return lerp(squareTable);
            case 4:
                return tables[randomTable][index];
            case 7:
                return interpolateInvertedSaw ? -lerp(sawTable) : -tables[sawTable][index];
            case 8:
                return -lerp(triangleTable);
            case 9:
                return centred ? lastOutput : -lerp(sawTable);
            default:
                return lastOutput;
        }
    }

    void updateIncrements() noexcept;

    double a0 = 0.9408354887059224;
    double b1 = 0.059164511294077585;
    double smootherState = 0.0;
    double normalisedCutoff = 0.45;
    float phase = 0.0f;
    float lastOutput = 0.0f;
    float cycleLength = 226800.0f;
    std::int32_t startIndex = 0;
    float restLevel = 0.0f;
    float rate = 1.0f;
    double sampleRate = 44100.0;
    float tableIncrement = static_cast<float>(kTableSize / 44100.0);
    float stepIncrement = static_cast<float>(600.0 / 44100.0);
    float cycleIncrement = static_cast<float>(226800.0 / 44100.0);
    LinearRamp depthRamp;
    float tables[kNumTables][kTableSize + 1]; // one guard point each for the interpolation
    std::int32_t index = 0;
    float fraction = 0.0f;
    float rateCopy = 1.0f;
    float tempo = 120.123f;
    float cyclesPerBar = 1.0f;
    juce::Random random; // JUCE's random seeding: a seed of its own per oscillator
    std::int32_t holdCountdown = 0;
};
} // namespace orvane

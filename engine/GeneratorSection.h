#pragma once

#include <cstdint>

// One section of the divide-down tone generator: twelve top-octave oscillators whose binary divider chains drive 128
// square-wave slots. Slot levels follow one-pole envelopes; every square-wave edge is written as a band-limited impulse
// into a ring and a leaky integrator turns the impulse train back into square waves. Times are fixed point: a time is
// a uint32 whose top bits are the ring position, the next eight bits a fractional phase (one of 256 impulse rows).
class GeneratorSection
{
public:
    static constexpr int kNumSlots = 128;
    static constexpr int kNumOscillators = 12;
    static constexpr int kNumRegisters = 4;
    static constexpr int kRenderSamples = 16;
    static constexpr int kImpulseTaps = 16;
    static constexpr int kImpulsePhases = 256;
    static constexpr int kBaseRingSamples = 256;
    // The ring and the time unit scale together so that eight half periods of the lowest chain stay below 2^31 units:
    // up to this rate a sample is 2^24 units and the ring holds 256 samples; each doubling above it halves the unit.
    static constexpr float kFinestTimeBaseMaxRateHz = 80000.0f;
    static constexpr int kMaxTimeScaleSteps = 3;
    static constexpr int kMaxRingSamples = kBaseRingSamples << kMaxTimeScaleSteps;

    struct Oscillator
    {
        std::int32_t dividerCounter = 0;
        std::int32_t halfPeriod = 0x1000000;
        std::uint32_t nextEdge = 0;
        std::int32_t dividerMask = 255;
    };

    GeneratorSection();

    // Sets the rate the section renders at; re-tunes from the stored reference pitch and cents and recomputes the
    // envelope coefficients. A change of time scale (above 80 kHz) restarts the ring and the block clock.
    void setSampleRate(float newSampleRateHz) noexcept;
    void setReferencePitch(float referencePitchHz) noexcept;
    void setEnvelopeTimes(float attackSeconds, float releaseSeconds, float killSeconds) noexcept;

    // Slots at or above the top key are silent; lowering it clears their envelopes and targets.
    void setTopKey(std::int32_t newTopKey) noexcept;

    // Makes this section's oscillators, top key and block clock those of another, keeping the two phase-locked.
    void copyTimingFrom(const GeneratorSection& other) noexcept;

    void render(float* output) noexcept;
    void stepEnvelopes() noexcept;
    void stepOscillator(int index) noexcept;

    // Slot levels: the integer sum of key level x register level over the keys held; the envelope target is that sum
    // x 2^-28 x the held keys' gain.
    void addToLevel(int slot, std::int32_t delta) noexcept;
    void clearLevels(bool clearEnvelopes) noexcept;
    void lowerEnvelopesToTargets() noexcept;

    // Per slot, what a change of its envelope moves its oscillator's next edge group by (see setHeldGain). It depends
    // only on the oscillators' half periods and divider counters, so sections that share their timing share it.
    struct EdgeWeights
    {
        // Slot s lies at s + kEdgeWeightPad, so that every row of twelve slots that one chain step of all oscillators
        // covers (127 - 12k down to 116 - 12k) starts four-aligned, the lowest, partial row included.
        static constexpr int kEdgeWeightPad = 4;
        alignas(16) float perSlot[kEdgeWeightPad + kNumSlots];
    };

    void computeEdgeWeights(EdgeWeights& weights) const noexcept;

    // The gain of the keys held. A change scales the targets and the part of every envelope that belongs to keys held
    // (up to its target); what lies above the target, the release tails of keys let go, keeps the gain it had. The
    // square waves change size about their middle, so no offset is left behind. The weights must come from this
    // section's oscillators as they stand, or from those of a section phase-locked to it.
    void setHeldGain(float gain, const EdgeWeights& weights) noexcept;
    float getHeldGain() const noexcept { return heldGain; }

    std::int32_t getRegister(int index) const noexcept { return registers[index]; }
    void setRegister(int index, std::int32_t registerLevel) noexcept { registers[index] = registerLevel; }

    std::int32_t getCountdown() const noexcept { return countdown; }
    void setCountdown(std::int32_t renders) noexcept { countdown = renders; }

    float getCents(int index) const noexcept { return cents[index]; }
    void setCents(int index, float value) noexcept { cents[index] = value; }
    float getBaseCents(int index) const noexcept { return baseCents[index]; }
    void setBaseCents(int index, float value) noexcept { baseCents[index] = value; }

    float getEnvelope(int slot) const noexcept { return envelope[slot]; }
    float getTarget(int slot) const noexcept { return target[slot]; }
    std::int32_t getLevel(int slot) const noexcept { return level[slot]; }
    std::int32_t getTopKey() const noexcept { return topKey; }
    float getAttackTime() const noexcept { return attackTimeSeconds; }
    float getReleaseTime() const noexcept { return releaseTimeSeconds; }
    float getKillTime() const noexcept { return killTimeSeconds; }
    float getReferencePitch() const noexcept { return referencePitchHz; }
    float getSampleRate() const noexcept { return sampleRateHz; }
    const Oscillator& getOscillator(int index) const noexcept { return oscillators[index]; }
    std::uint32_t getBlockTime() const noexcept { return blockTime; }
    int getTimeShift() const noexcept { return timeShift; }

    // 1 - 0.1^(1 / (rate / 16 * t + 1)): applied once per 16 samples it covers 90 % of the distance in t seconds.
    static float envelopeCoefficient(float timeSeconds, float sampleRateHz) noexcept;

    // Row r holds the 16-tap impulse for a fractional position r / 256 of a sample, centred on tap 7 + r / 256.
    static const float* impulseRow(int row) noexcept;

private:
    void insertImpulse(std::uint32_t time, float weight) noexcept;
    float targetOf(std::int32_t slotLevel) const noexcept;

    alignas(16) float ring[kMaxRingSamples + kImpulseTaps] = {};
    alignas(16) float envelope[kNumSlots] = {};
    alignas(16) float target[kNumSlots] = {};
    alignas(16) std::int32_t level[kNumSlots] = {};
    std::int32_t registers[kNumRegisters] = {};
    Oscillator oscillators[kNumOscillators];
    std::uint32_t blockTime = 0;
    std::int32_t sweepIndex = 0;
    std::int32_t countdown = 0;
    float integrator = 0.0f;
    float attackTimeSeconds = 0.01f, attackCoefficient = 0.0f;
    float releaseTimeSeconds = 0.2f, releaseCoefficient = 0.0f;
    float killTimeSeconds = 0.05f, killCoefficient = 0.0f;
    float referencePitchHz = 440.0f;
    float sampleRateHz = 44100.0f;
    std::int32_t topKey = 0;
    float cents[kNumOscillators] = {};
    float baseCents[kNumOscillators] = {};

    float heldGain = 1.0f;
    // Per oscillator: the offset its next edge group adds so that level changes made by the held gain since its last
    // group leave each square wave centred where it was.
    float edgeCorrection[kNumOscillators] = {};

    int timeShift = 24; // time units per sample = 2^timeShift
    int ringSamples = kBaseRingSamples;
};

#pragma once

#include "engine/GeneratorSection.h"
#include "engine/PolyphonyGain.h"

#include <cstdint>

// One row of the tone generator's parameter table; only the range is read.
struct ToneGeneratorParameter
{
    const char* identifier;
    const char* label;
    float minimum;
    float maximum;
};

// Rows of the tone generator's parameter table, by index.
enum ToneGeneratorRow : unsigned int
{
    kRowMix1 = 0,
    kRowMix2,
    kRowMix4,
    kRowMix8,
    kRowOrgan,
    kRowString8,
    kRowString4,
    kRowMode,
    kRowPolyAttack,
    kRowPolyRelease,
    kRowStringAttack,
    kRowStringRelease,
    kRowKillRelease,
    kRowVelocity,
    kRowMaster,
    kNumToneGeneratorRows
};

inline constexpr ToneGeneratorParameter ToneGeneratorParameterTable[kNumToneGeneratorRows] = {
    {"MIX1", "1", 0.0f, 1.0f},
    {"MIX2", "2", 0.0f, 1.0f},
    {"MIX4", "4", 0.0f, 1.0f},
    {"MIX8", "8", 0.0f, 1.0f},
    {"ORGAN", "organ", 0.0f, 1.0f},
    {"STRING8", "strings 8", 0.0f, 1.0f},
    {"STRING4", "strings 4", 0.0f, 1.0f},
    {"MODE", "string mode", 0.0f, 2.0f},
    {"PATTACK", "poly attack", 1.0f, 1000.0f},
    {"PRELEASE", "poly release", 1.0f, 5000.0f},
    {"MATTACK", "string att.", 1.0f, 5000.0f},
    {"MRELEASE", "string rel.", 1.0f, 5000.0f},
    {"FRELEASE", "kill release", 1.0f, 1000.0f},
    {"VELOCITY", "velocity", 0.0f, 1.0f},
    {"MASTER", "tune", 420.0f, 480.0f},
};

// Limits a value to its row's range; rows past the table give 0 and a NaN passes unchanged.
float clampToParameterRange(unsigned int row, float value) noexcept;

// Divide-down organ and string-ensemble tone generator: three phase-locked sections (organ, 8-foot strings, 4-foot
// strings) fed by 128 key gates through four footage registers each. Renders exactly 16 samples per call.
class DivideDownGenerator
{
public:
    static constexpr int kNumSections = 3;
    static constexpr int kNumKeys = 128;
    static constexpr int kRenderSamples = GeneratorSection::kRenderSamples;
    static constexpr std::int32_t kUnityRegisterLevel = 8192;
    static constexpr std::int32_t kMaxRegisterLevel = 32768;

    enum SectionMask : int
    {
        kOrganMask = 1,
        kStrings8Mask = 2,
        kStrings4Mask = 4,
        kAllSectionsMask = 7,
        kStringsRampMask = 8
    };

    DivideDownGenerator();

    void setSampleRate(float sampleRateHz) noexcept;
    // Tunes the organ section from its own cents; the string sections take over its oscillators and stay phase-locked.
    void setPitch(float referencePitchHz) noexcept;

    void noteOn(int key, int velocity) noexcept;
    void noteOff(int key) noexcept;
    void setSustainPedal(bool down) noexcept;
    void allNotesOff(bool clearEnvelopes) noexcept;

    void setRegisterLevel(int registerIndex, int registerLevel, int sectionMask) noexcept;
    void setVelocitySensitivity(float sensitivity) noexcept;
    void setMode(int newMode) noexcept;
    // Bits 0-2 select sections (attack, release, kill); bit 3 the strings ramp (attack and release only).
    void setEnvelopeTimes(int mask, float attackSeconds, float releaseSeconds, float killSeconds) noexcept;

    // Each render first moves the held keys' gain on by 16 samples of its glide towards the law's value for the keys
    // held now; keys let go keep the gain they had.
    void render(float* organ, float* strings8, float* strings4) noexcept;

    GeneratorSection& getSection(int index) noexcept { return sections[index]; }
    const GeneratorSection& getSection(int index) const noexcept { return sections[index]; }
    std::int32_t getKeyLevel(int key) const noexcept { return keyLevel[key & (kNumKeys - 1)]; }
    bool isSustained(int key) const noexcept { return sustained[key & (kNumKeys - 1)]; }
    bool isPedalDown() const noexcept { return pedalDown; }
    std::int32_t getHeldKeys() const noexcept { return heldKeys; }
    std::int32_t getMode() const noexcept { return mode; }
    bool areAllReleased() const noexcept { return allReleased; }
    const PolyphonyGain& getPolyphonyGain() const noexcept { return polyphonyGain; }
    float getStringsRamp() const noexcept { return stringsRamp; }
    float getRampAttackTime() const noexcept { return rampAttackTimeSeconds; }
    float getRampReleaseTime() const noexcept { return rampReleaseTimeSeconds; }

private:
    void addKeyContributions(int key, std::int32_t sign) noexcept;
    void updateRampCoefficients() noexcept;
    void applyHeldGain(float gain) noexcept;

    GeneratorSection sections[kNumSections];
    std::int32_t keyLevel[kNumKeys] = {};
    bool sustained[kNumKeys] = {};
    bool pedalDown = false;
    std::int32_t velocityScale = 0;
    std::int32_t velocityOffset = 10000;
    std::int32_t heldKeys = 0;
    std::int32_t mode = 0;
    bool allReleased = false;
    float stringsRamp = 0.0f;
    float rampAttackTimeSeconds = 0.1f, rampAttackCoefficient = 0.0f;
    float rampReleaseTimeSeconds = 0.8f, rampReleaseCoefficient = 0.0f;
    float sampleRateHz = 44100.0f;
    PolyphonyGain polyphonyGain;
};

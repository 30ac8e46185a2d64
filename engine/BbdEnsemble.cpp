/*
 * Runs organ and strings through input gain, a pan matrix that builds left and right sends, two
 * input filters, four clock-modulated lines with added noise, a dry add through the same pan law,
 * a two-stage tone stack with a high shelf, an output high-pass and the output gain. The setters
 * only move smoother targets or redesign filters, and the smoothers glide once reset has prepared
 * them. prepare must come before process: it stores the rate that the tone stack and input filters
 * are designed for, then calls reset. The noise level crosses threads through an atomic that is
 * read at every block start and in reset.
 */
#include "engine/BbdEnsemble.h"

#include <cmath>

namespace
{
// One LFO's waveform and its rate before setRate's multiplier; the constructor and setRate read
// the table by LFO index.
struct LfoSetting
{
    int waveform;
    float baseRateHz;
};

// Two slow triangles sweep the lines; two fast sines add the shimmer of mode I and II.
using Lfo = orvane::MultiChannelLfo<float>;
constexpr std::array<LfoSetting, 4> kLfoSettings{{{Lfo::triangle, 0.29850748f}, // 3.35 s
                                                  {Lfo::sine, 9.523809f},       // 105 ms
                                                  {Lfo::triangle, 0.36363637f}, // 2.75 s
                                                  {Lfo::sine, 11.764706f}}};    // 85 ms
constexpr float kLfoSymmetry = 0.5f;

// Glide time handed to every smoother's prepare in reset.
constexpr double kGlideSeconds = 0.05;
// While the tone glides, the tone stack is redesigned this often; at 48 kHz that is 3000 redesigns
// a second.
constexpr int kToneChunkSamples = 16;

// The lines run in chunks of this many samples, their modulation and signals staged on the stack.
constexpr int kLineChunkSamples = 64;

constexpr float kOrganDryCutoffHz = 2340.5137f;
constexpr float kStringsDryCutoffHz = 1854.9528f;
constexpr float kOutputHighPassHz = 60.0f;
constexpr float kOutputHighPassQ = 0.70710677f;
constexpr float kToneShelfHz = 7800.0f;
constexpr float kToneShelfMaxDb = 8.0f;

// Tone stack: a 100 kOhm pot with an audio taper feeding two RC networks.
constexpr double kPotOhms = 100000.0;
constexpr double kTaperBase = 5.444444444444445;
// kTaperScale is kTaperBase less one, so the taper reaches exactly 1 at t = 1.
constexpr double kTaperScale = 4.444444444444445;

// Hold mix and cutoff scale that setLineVoicing passes to the lines, bright or dark.
constexpr float kBrightHoldMix = 0.5f, kDarkHoldMix = 0.25f;

// Lines 0 and 2 follow a slow unit LFO; lines 1 and 3 a fast one weighted by the modulation mix (0.063 in mode I,
// 0.0001 in mode II, 0.345 before the levels are set) less the slow one: with a mix of up to 1 no line's modulation
// falls below -2, so the lines' memory need hold no longer than the delay at -2.
constexpr float kLowestLineModulation = -2.0f;
constexpr float kBrightCutoffScale = 1.1f, kDarkCutoffScale = 0.75f;

// Pan positions run 0..2, and the ceiling caps the side that would go above 1: at p = 1.5 (pan
// 0.5) the far side gets 0.5, and the near side gets 1 without boost or 1.5 with it.
float panGain(float ceiling, float pan) noexcept
{
    return juce::jmin(ceiling, pan);
}
} // namespace

BbdEnsemble::BbdEnsemble()
{
    // Each LFO takes its waveform and base rate from kLfoSettings at the same index.
    for (size_t k = 0; k < lfos.size(); ++k)
    {
        lfos[k].setWaveform(kLfoSettings[k].waveform);
        lfos[k].setSymmetry(kLfoSymmetry);
        lfos[k].setFrequency(kLfoSettings[k].baseRateHz);
    }

    organDryFilter.setType(orvane::OnePoleTPTFilter<float>::lowPass);
    stringsDryFilter.setType(orvane::OnePoleTPTFilter<float>::lowPass);
    outputHighPass.setType(orvane::StateVariableTPTFilter6<float>::highPass);
    outputHighPass.setResonance(kOutputHighPassQ);
    toneShelf.setMode(orvane::MultiModeSVF<float>::highShelf);

    outputGain.setInvertGain(true);

    organPanBoost = stringsPanBoost = true;
    organEnsemble = stringsEnsemble = true;

    // The starting targets match both ensembles on: full send, no dry, pans centred at 1, and
    // input and output gain at 0.5.
    organSend.setTargetValue(1.0f, -1);
    stringsSend.setTargetValue(1.0f, -1);
    organDry.setTargetValue(0.0f, -1);
    stringsDry.setTargetValue(0.0f, -1);
    tone.setTargetValue(0.5f, -1);
    noiseLevel.setTargetValue(0.0f, -1);
    organInputGain.setTargetValue(0.5f, -1);
    stringsInputGain.setTargetValue(0.5f, -1);
    outputGain.setTargetValue(0.5f, -1);
    organPanIn.setTargetValue(1.0f, -1);
    stringsPanIn.setTargetValue(1.0f, -1);
    organPanOut.setTargetValue(1.0f, -1);
    stringsPanOut.setTargetValue(1.0f, -1);

    // Designs for the default 44.1 kHz rate; prepare redesigns at the real one.
    updateToneStack();
}

void BbdEnsemble::prepare(int maximumBlockSize, int numChannels, double newSampleRate)
{
    juce::ignoreUnused(numChannels);
    // Stored first because updateToneStack, designInputFilters and reset all read sampleRate.
    sampleRate = newSampleRate;

    for (auto& lfo : lfos)
        lfo.prepare(newSampleRate, maximumBlockSize, 2);
    lines.prepare(newSampleRate, kLowestLineModulation);

    organDryFilter.prepare(newSampleRate, maximumBlockSize, 1);
    stringsDryFilter.prepare(newSampleRate, maximumBlockSize, 1);
    outputHighPass.prepare(newSampleRate, maximumBlockSize, 2);
    toneFilterA.prepare(newSampleRate, maximumBlockSize, 2);
    toneFilterB.prepare(newSampleRate, maximumBlockSize, 2);
    toneShelf.prepare(newSampleRate, maximumBlockSize, 2);
    inputFilterA.prepare(newSampleRate, maximumBlockSize, 2);
    inputFilterB.prepare(newSampleRate, maximumBlockSize, 2);

    // Cutoffs stay below the Nyquist frequency at low rates.
    const float highestCutoffHz = ((float)newSampleRate - 1.0f) * 0.5f;
    // At a 4 kHz rate the ceiling is 1999.5 Hz, so the organ dry cutoff drops from 2340.5 Hz while
    // the strings' 1855 Hz stays.
    organDryFilter.setCutoffFrequency(juce::jmin(highestCutoffHz, kOrganDryCutoffHz));
    stringsDryFilter.setCutoffFrequency(juce::jmin(highestCutoffHz, kStringsDryCutoffHz));
    outputHighPass.setCutoffFrequency(kOutputHighPassHz);
    toneShelf.setCutoffFrequency(juce::jmin(highestCutoffHz, kToneShelfHz));

    updateToneStack();
    designInputFilters();
    // Runs last, so filter states and smoothers start from the new designs.
    reset();
}

void BbdEnsemble::reset()
{
    lines.reset();
    for (auto& lfo : lfos)
        lfo.reset(0.0);

    organDryFilter.reset();
    stringsDryFilter.reset();
    outputHighPass.reset();
    toneFilterA.reset(0.0f);
    toneFilterB.reset(0.0f);
    toneShelf.reset();
    inputFilterA.reset(0.0f);
    inputFilterB.reset(0.0f);

    applyPendingNoiseLevel();

    // sampleRate starts at 44100, so only a prepare with a rate of zero or below skips this.
    if (sampleRate > 0.0)
    {
        for (auto* smoother : {&organInputGain, &stringsInputGain, &tone, &organSend, &stringsSend, &organDry,
                               &stringsDry, &modulationMix, &organPanIn, &stringsPanIn, &organPanOut, &stringsPanOut})
            smoother->prepare(1, sampleRate, kGlideSeconds);

        noiseLevel.prepare(2, sampleRate, kGlideSeconds);
        outputGain.prepare(2, sampleRate, kGlideSeconds);
    }
}

double BbdEnsemble::clockFrequencyFor(float modulation) const noexcept
{
    return lines.clockFrequencyFor(modulation);
}

void BbdEnsemble::process(juce::dsp::AudioBlock<float> organ, juce::dsp::AudioBlock<float> strings,
                          juce::dsp::AudioBlock<float> output) noexcept
{
    // All three blocks are cut to the organ block's length (and to the shortest, should another one be shorter): no
    // filter or gain ramp runs over samples that are never heard, and nothing is read or written past a block's end.
    const auto n = juce::jmin(organ.getNumSamples(), strings.getNumSamples(), output.getNumSamples());
    const int numSamples = (int)n;
    organ = organ.getSubBlock(0, n);
    strings = strings.getSubBlock(0, n);
    output = output.getSubBlock(0, n);

    applyPendingNoiseLevel();

    // Input gain scales the parts before they split into send and dry.
    organInputGain.applyGain(organ);
    stringsInputGain.applyGain(strings);

    auto* left = output.getChannelPointer(0);
    auto* right = output.getChannelPointer(1);
    // The send path starts as copies of each part's channel 0; the part blocks go on to become the
    // dry path.
    juce::FloatVectorOperations::copy(left, organ.getChannelPointer(0), numSamples);
    juce::FloatVectorOperations::copy(right, strings.getChannelPointer(0), numSamples);

    organSend.applyGain(output.getSingleChannelBlock(0));
    stringsSend.applyGain(output.getSingleChannelBlock(1));

    // Send pan: the organ send sits in the left channel and the strings send in the right until this step.
    {
        // When neither pan glides, the targets serve the whole block and the smoothers are not
        // stepped.
        const bool moving = organPanIn.isSmoothing(0) || stringsPanIn.isSmoothing(0);
        const float organCeiling = organPanBoost ? 2.0f : 1.0f;
        const float stringsCeiling = stringsPanBoost ? 2.0f : 1.0f;
        float p = organPanIn.getTargetValue(0);
        float q = stringsPanIn.getTargetValue(0);

        for (int i = 0; i < numSamples; ++i)
        {
            if (moving)
            {
                p = organPanIn.getNextValue(0);
                q = stringsPanIn.getNextValue(0);
            }

            const float o = left[i], s = right[i];
            // Organ hard left (p = 0) goes into left at min(ceiling, 2), which is 1 or 2, and into
            // right at 0; with both parts centred (p = q = 1) each part reaches both sides at gain
            // 1.
            left[i] = panGain(organCeiling, 2.0f - p) * o + panGain(stringsCeiling, 2.0f - q) * s;
            right[i] = panGain(organCeiling, p) * o + panGain(stringsCeiling, q) * s;
        }
    }

    // The dry path is filtered and scaled in place after the copy, so the sends carry the
    // unfiltered parts; while an ensemble is on, its dry gain heads for 0.
    organDryFilter.process(organ);
    stringsDryFilter.process(strings);
    organDry.applyGain(organ);
    stringsDry.applyGain(strings);

    // Both sends pass the two filters designed in designInputFilters before they reach the lines.
    inputFilterA.process(output);
    inputFilterB.process(output);

    // A 150-sample block runs as chunks of 64, 64 and 22.
    for (int start = 0; start < numSamples; start += kLineChunkSamples)
    {
        const int length = juce::jmin(kLineChunkSamples, numSamples - start);
        // Laid out per sample, with line k of sample i at kNumLines * i + k.
        alignas(16) float modulation[kLineChunkSamples * kNumLines];
        alignas(16) float lineInput[kLineChunkSamples * kNumLines];
        alignas(16) float lineOutput[kLineChunkSamples * kNumLines];

        // One row per LFO, each filled for the chunk's length through a one-channel block that
        // wraps the row.
        alignas(16) float sweeps[kNumLines][kLineChunkSamples];
        for (size_t k = 0; k < lfos.size(); ++k)
        {
            float* channel = sweeps[k];
            lfos[k].process(juce::dsp::AudioBlock<float>(&channel, 1, (size_t)length));
        }

        for (int i = 0; i < length; ++i)
        {
            const float w0 = sweeps[0][i], w1 = sweeps[1][i], w2 = sweeps[2][i], w3 = sweeps[3][i];
            // The mode's modulation mix glides one step per sample.
            const float m = modulationMix.getNextValue(0);

            // Lines 1 and 3 run against the slow sweep of lines 0 and 2, with the fast LFOs mixed in by the mode.
            float* u = modulation + kNumLines * i;
            u[0] = w0;
            u[1] = w1 * m - w0;
            u[2] = w2;
            u[3] = w3 * m - w2;

            // Lines 0 and 1 carry the left send, lines 2 and 3 the right one.
            const float r1 = random.nextFloat();
            const float a1 = noiseLevel.getNextValue(0);
            const float r2 = random.nextFloat();
            const float a2 = noiseLevel.getNextValue(0);
            float* in = lineInput + kNumLines * i;
            in[0] = in[1] = (2.0f * r1 - 1.0f) * a1 + left[start + i];
            in[2] = in[3] = (2.0f * r2 - 1.0f) * a2 + right[start + i];
        }

        // Modulation and input go in with the interleaved layout, and the output comes back in the
        // same layout.
        lines.process(modulation, lineInput, lineOutput, length);

        for (int i = 0; i < length; ++i)
        {
            const float* y = lineOutput + kNumLines * i;
            // Each side's two lines sum into the send's place in the output.
            left[start + i] = y[0] + y[1];
            right[start + i] = y[2] + y[3];
        }
    }

    // Dry add with the same pan law.
    {
        // The Out smoothers get the same targets as the In ones but glide on their own, because
        // the send loop has already stepped the In ones through this block.
        const bool moving = organPanOut.isSmoothing(0) || stringsPanOut.isSmoothing(0);
        const float organCeiling = organPanBoost ? 2.0f : 1.0f;
        const float stringsCeiling = stringsPanBoost ? 2.0f : 1.0f;
        const float* o = organ.getChannelPointer(0);
        const float* s = strings.getChannelPointer(0);
        float p = organPanOut.getTargetValue(0);
        float q = stringsPanOut.getTargetValue(0);

        for (int i = 0; i < numSamples; ++i)
        {
            if (moving)
            {
                p = organPanOut.getNextValue(0);
                q = stringsPanOut.getNextValue(0);
            }

            // Adds the dry parts, which fall silent once an ensemble's dry gain has reached 0.
            left[i] += panGain(organCeiling, 2.0f - p) * o[i] + panGain(stringsCeiling, 2.0f - q) * s[i];
            right[i] += panGain(organCeiling, p) * o[i] + panGain(stringsCeiling, q) * s[i];
        }
    }

    // Tone stack, redesigned every 16 samples while the tone glides.
    {
        // While the tone glides, the block is cut into 16-sample chunks (100 samples give six of
        // 16 and one of 4); otherwise one chunk spans it. If the glide ends mid-block, the
        // remaining chunks only filter, with no redesign.
        const size_t chunkLength = tone.isSmoothing(0) ? (size_t)kToneChunkSamples : n;

        for (size_t start = 0; start < n; start += chunkLength)
        {
            const size_t length = juce::jmin(chunkLength, n - start);

            if (tone.isSmoothing(0))
            {
                // Skipping length - 1 steps and letting updateToneStack take the last leaves the
                // smoother exactly length steps further on, with the design made from the chunk's
                // final value.
                tone.skip((int)length - 1, -1);
                updateToneStack();
            }

            auto chunk = output.getSubBlock(start, length);
            toneFilterA.process(chunk);
            toneFilterB.process(chunk);
            toneShelf.process(chunk);
        }
    }

    outputHighPass.process(output);
    outputGain.applyGain(output);
}

void BbdEnsemble::setTone(float newTone) noexcept
{
    // Clamped to 0..1; the immediate redesign reads the tone smoother, which also steps it once.
    tone.setTargetValue(juce::jlimit(0.0f, 1.0f, newTone), -1);
    updateToneStack();
}

void BbdEnsemble::setMode(bool modeII) noexcept
{
    // Stored as 1 or 2 so that setModeLevels can pick the level of the current mode.
    mode = modeII ? 2 : 1;
    modulationMix.setTargetValue(modeII ? modeIILevel : modeILevel, -1);
}

void BbdEnsemble::setModeLevels(float modeI, float modeII) noexcept
{
    modeILevel = modeI;
    modeIILevel = modeII;
    modulationMix.setTargetValue(mode == 2 ? modeIILevel : modeILevel, -1);
}

void BbdEnsemble::setOrganEnsemble(bool on) noexcept
{
    organEnsemble = on;
    // Send and dry move in opposite directions, so switching crossfades over the glide.
    organSend.setTargetValue(on ? 1.0f : 0.0f, -1);
    organDry.setTargetValue(on ? 0.0f : 1.0f, -1);
}

void BbdEnsemble::setStringsEnsemble(bool on) noexcept
{
    stringsEnsemble = on;
    stringsSend.setTargetValue(on ? 1.0f : 0.0f, -1);
    stringsDry.setTargetValue(on ? 0.0f : 1.0f, -1);
}

void BbdEnsemble::setStages(int newStages) noexcept
{
    lines.setStages(newStages);
}

void BbdEnsemble::setLineVoicing(bool bright) noexcept
{
    lines.setHoldMix(bright ? kBrightHoldMix : kDarkHoldMix);
    lines.setCutoffScale(bright ? kBrightCutoffScale : kDarkCutoffScale);
}

void BbdEnsemble::setRate(float multiplier) noexcept
{
    for (size_t k = 0; k < lfos.size(); ++k)
        lfos[k].setFrequency(multiplier * kLfoSettings[k].baseRateHz);
}

void BbdEnsemble::setInputLevel(float level) noexcept
{
    // The same level reaches both input gains and the output gain.
    organInputGain.setTargetValue(level, -1);
    stringsInputGain.setTargetValue(level, -1);
    outputGain.setTargetValue(level, -1);
}

void BbdEnsemble::setOrganPan(bool boost, float pan) noexcept
{
    // Equals pan + 1, so -1 maps to 0, 0 to 1 and +1 to 2, the range panGain works with.
    const float value = (pan + 1.0f) * 2.0f * 0.5f;
    // The send pan and the dry-add pan both follow this one setting.
    organPanOut.setTargetValue(value, -1);
    organPanIn.setTargetValue(value, -1);
    organPanBoost = boost;
}

void BbdEnsemble::setStringsPan(bool boost, float pan) noexcept
{
    const float value = (pan + 1.0f) * 2.0f * 0.5f;
    stringsPanOut.setTargetValue(value, -1);
    stringsPanIn.setTargetValue(value, -1);
    stringsPanBoost = boost;
}

void BbdEnsemble::setNoiseLevel(float level) noexcept
{
    // Relaxed order is enough for a lone float that is only read and does not publish other data.
    pendingNoiseLevel.store(level, std::memory_order_relaxed);
}

void BbdEnsemble::applyPendingNoiseLevel() noexcept
{
    noiseLevel.setTargetValue(pendingNoiseLevel.load(std::memory_order_relaxed), -1);
}

void BbdEnsemble::updateToneStack() noexcept
{
    // getNextValue steps the smoother, so every call here moves the tone on by one sample.
    const float t = tone.getNextValue(0);
    // The shelf rises from 0 dB at t = 0 to 8 dB (a gain of about 2.51) at t = 1.
    toneShelf.setGain(juce::Decibels::decibelsToGain(kToneShelfMaxDb * t));

    // Audio-taper pot: p(0) = 0, p(0.5) = 0.3, p(1) = 1, splitting 100 kOhm into Rb (wiper to top) and Ra.
    const double taper = (std::pow(kTaperBase, (double)t) - 1.0) / kTaperScale;
    // Rb and Ra always sum to 100 kOhm; t = 0.5 gives Rb = 30 kOhm and Ra = 70 kOhm.
    const double rb = kPotOhms * taper;
    const double ra = kPotOhms * (1.0 - taper);
    const double period = 1.0 / sampleRate;

    // First stage: H(s) = (-47000 - 0.00047 Rb s) / (33000 + 0.495 s), bilinear transform without prewarping.
    {
        const double n1 = 0.00047 * rb;
        const double a0 = 33000.0 * period + 2.0 * 0.495;
        // s is replaced by 2/T (1 - z^-1)/(1 + z^-1) and both sides are multiplied by T (1 +
        // z^-1), giving {b0, b1, 1, a1} divided by the z^0 denominator term; at DC the stage gains
        // -47000 / 33000, about -1.42.
        toneFilterA.setCoefficients({(float)((-47000.0 * period - 2.0 * n1) / a0),
                                     (float)((-47000.0 * period + 2.0 * n1) / a0), 1.0f,
                                     (float)((33000.0 * period - 2.0 * 0.495) / a0)});
    }

    // Second stage: H(s) = (100000 + N1 s) / (147000 + D1 s + D2 s^2).
    {
        const double n1 = 2.5 + 0.000025 * ra;
        const double d1 = 48.175 + 0.00003675 * ra + 0.00147 * rb;
        const double d2 = 2.5e-18 * (4.7e9 * (ra + rb) + 147000.0 * ra * rb);
        const double t2 = period * period;
        const double a0 = t2 * 147000.0 + 2.0 * period * d1 + 4.0 * d2;
        // The same transform at second order, with T^2 (1 + z^-1)^2, laid out as {b0, b1, b2, 1,
        // a1, a2}; its DC gain is 100000 / 147000, about 0.68, for any pot setting.
        toneFilterB.setCoefficients(
            {(float)((t2 * 100000.0 + 2.0 * period * n1) / a0), (float)(2.0 * t2 * 100000.0 / a0),
             (float)((t2 * 100000.0 - 2.0 * period * n1) / a0), 1.0f, (float)((2.0 * t2 * 147000.0 - 8.0 * d2) / a0),
             (float)((t2 * 147000.0 - 2.0 * period * d1 + 4.0 * d2) / a0)});
    }
}

void BbdEnsemble::designInputFilters() noexcept
{
    const double period = 1.0 / sampleRate;

    // H(s) = 1.88e11 s / (2.70204e14 + 3.78488e9 s): rising 6 dB per octave up to about 11.4 kHz.
    {
        constexpr double numerator = 1.88e11, den0 = 2.70204e14, den1 = 3784879999.9999995;
        const double a0 = den0 * period + 2.0 * den1;
        // Above the corner the gain levels off at 1.88e11 / 3.785e9, about 49.7.
        inputFilterA.setCoefficients({(float)(2.0 * numerator / a0), (float)(-2.0 * numerator / a0), 1.0f,
                                      (float)((den0 * period - 2.0 * den1) / a0)});
    }

    // H(s) = 1 / (1 + A1 s + A2 s^2), transformed at third order with a zero s^3 term.
    {
        constexpr double a1 = 0.00101782, a2 = 1.5031104e-8;
        const double t2 = period * period, t3 = t2 * period;
        const double d = t3 + 2.0 * t2 * a1 + 4.0 * period * a2;
        // The numerator T^3 (1 + z^-1)^3 gives the 1, 3, 3, 1 pattern; the coefficient sums make
        // the DC gain exactly 1.
        inputFilterB.setCoefficients({(float)(t3 / d), (float)(3.0 * t3 / d), (float)(3.0 * t3 / d), (float)(t3 / d),
                                      1.0f, (float)((3.0 * t3 + 2.0 * t2 * a1 - 4.0 * period * a2) / d),
                                      (float)((3.0 * t3 - 2.0 * t2 * a1 - 4.0 * period * a2) / d),
                                      (float)((t3 - 2.0 * t2 * a1 + 4.0 * period * a2) / d)});
    }
}

/*
 * Renders the ensemble under one fixed script and compares sampled output against stored tables,
 * once at 512 stages with dark voicing and once at 256 stages with bright voicing.
 * `renderReference` seeds the noise, sets every level and pan before `prepare` and the tone after
 * it. It then feeds continuous sines in a repeating pattern of odd block sizes and copies each
 * block's stereo output to its absolute position. The test walks the two configurations in order
 * and takes tables left then right for each. So `kReference` row order (0–1 for 512 dark, 2–3 for
 * 256 bright) must follow that loop order.
 */
#include "engine/BbdEnsemble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// A fixed render of the ensemble (both sections through the lines, noise, a tone glide, a mode change, odd block
// sizes) checked against samples of a render made with four scalar BbdLines: any change to the line law, the
// modulation or the filters shows here; float rounding does not.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlockSize = 256;
// 24000 samples is half a second at 48 kHz, giving 96 compared samples per channel.
constexpr int kTotalSamples = 24000;
constexpr int kStride = 250; // every 250th sample is compared

struct Render
{
    std::vector<float> left, right;
};

Render renderReference(int stages, bool bright)
{
    BbdEnsemble ensemble;
    // A fixed seed makes the noise repeat from run to run. Changing it changes every table.
    ensemble.setRandomSeed(41);
    ensemble.setStages(stages);
    ensemble.setLineVoicing(bright);
    ensemble.setModeLevels(0.063095726f, 0.0001f);
    ensemble.setMode(false);
    ensemble.setInputLevel(0.5011872f);
    ensemble.setOrganPan(true, -0.3f);
    ensemble.setStringsPan(false, 0.4f);
    ensemble.setNoiseLevel(1.0e-3f);
    // `prepare` gets the largest block size the script uses (256), so no block exceeds it.
    ensemble.prepare(kMaxBlockSize, 2, kSampleRate);
    // The tone is set after preparation, as the engine does.
    ensemble.setTone(0.2f);

    Render result{std::vector<float>(kTotalSamples), std::vector<float>(kTotalSamples)};
    // The buffers are sized once for the largest block. Each block then works on a sub-block of
    // the current length.
    juce::AudioBuffer<float> organ(1, kMaxBlockSize), strings(1, kMaxBlockSize), output(2, kMaxBlockSize);
    // One cycle of these sizes covers 663 samples. It includes a single-sample block and a block
    // of exactly the maximum size, and the cycle repeats until the total is reached.
    const int blockSizes[] = {61, 256, 1, 17, 128, 200};

    for (int start = 0, block = 0; start < kTotalSamples; ++block)
    {
        // `std::min` trims the final block so the render ends exactly at 24000 samples.
        const int length = std::min(blockSizes[block % 6], kTotalSamples - start);
        for (int i = 0; i < length; ++i)
        {
            // Time comes from the absolute sample index, so each sine stays continuous across
            // block boundaries whatever the block sizes.
            const double t = (double)(start + i) / kSampleRate;
            // A 440 Hz tone at 0.4 feeds the organ and a 1234.5 Hz tone at 0.3 feeds the strings,
            // so both sections carry signal.
            organ.setSample(0, i, (float)(0.4 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
            strings.setSample(0, i, (float)(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 1234.5 * t)));
        }
        output.clear();

        if (start >= kTotalSamples / 2 && start - length < kTotalSamples / 2)
        {
            ensemble.setMode(true);
            ensemble.setTone(0.9f);
            ensemble.setStringsEnsemble(false);
        }

        // All three blocks are cut to the same length, which is the number of samples processed.
        ensemble.process(juce::dsp::AudioBlock<float>(organ).getSubBlock(0, (size_t)length),
                         juce::dsp::AudioBlock<float>(strings).getSubBlock(0, (size_t)length),
                         juce::dsp::AudioBlock<float>(output).getSubBlock(0, (size_t)length));
        // Each channel lands at `start`, so after the loop `result` holds one continuous
        // 24000-sample render.
        std::copy_n(output.getReadPointer(0), length, result.left.begin() + start);
        std::copy_n(output.getReadPointer(1), length, result.right.begin() + start);
        start += length;
    }
    return result;
}
// Every 250th sample of the left and right outputs, at 512 stages dark and at 256 stages bright.
const std::array<std::array<float, kTotalSamples / kStride>, 4> kReference{{
    {{-0.128676057f,  0.146287903f,   0.0239501894f,  -0.170049801f,  0.0763686746f,   0.135164499f,   -0.185702875f,
      -0.0155760841f, 0.159554526f,   -0.0254199542f, -0.155509189f,  0.097272031f,    0.0584265739f,  -0.0498257615f,
      -0.0561224781f, 0.0668366477f,  -0.0258944314f, 0.0394545794f,  -0.0052449163f,  -0.129525438f,  0.196509689f,
      -0.0718411505f, -0.0470808409f, 0.0102076177f,  0.0888673589f,  -0.0890671909f,  -0.0347676463f, 0.140082598f,
      -0.116659231f,  0.0146768196f,  0.0152204866f,  0.0912132114f,  -0.180892199f,   0.0122992164f,  0.25688538f,
      -0.179329038f,  -0.183349952f,  0.262568623f,   0.101175301f,   -0.348814577f,   0.0965545923f,  0.280456811f,
      -0.211583421f,  -0.197241664f,  0.359994501f,   -0.0528762862f, -0.294180244f,   0.228813574f,   0.163153768f,
      -0.31252721f,   -0.0323861204f, 0.391731322f,   -0.212833956f,  -0.281254768f,   0.346083224f,   0.115349948f,
      -0.331364274f,  -0.0856032968f, 0.467396885f,   -0.197737336f,  -0.352840722f,   0.408026665f,   0.061970707f,
      -0.370234728f,  0.0732661411f,  0.414066762f,   -0.404573917f,  -0.0964786932f,  0.42475602f,    -0.134136006f,
      -0.335012078f,  0.248442039f,   0.283808768f,   -0.425901234f,  -0.0516897328f,  0.4027372f,     -0.0942342952f,
      -0.372566849f,  0.295179844f,   0.154894024f,   -0.306003094f,  -0.00799127109f, 0.284859717f,   -0.116426766f,
      -0.289503545f,  0.381700605f,   -0.0279169697f, -0.290215194f,  0.126417547f,    0.264380872f,   -0.288130254f,
      -0.130142689f,  0.384526819f,   -0.134593561f,  -0.173172116f,  0.10427665f}},
    {{-0.054846473f,  0.0600894056f,  0.0303084943f,   -0.112185791f,   0.0580647029f,  0.0764739066f,  -0.119375385f,
      0.018486321f,   0.0626746416f,  -0.020047728f,   -0.0315081924f,  0.0302146208f,  -0.072469227f,  0.146463424f,
      -0.120169915f,  0.0417780913f,  -0.0245011616f,  0.0365480408f,   0.0170556642f,  -0.117919728f,  0.170617446f,
      -0.1438981f,    0.105368905f,   -0.103399374f,   0.126800403f,    -0.105553262f,  -0.0457314178f, 0.198151663f,
      -0.117045343f,  -0.101129577f,  0.113274507f,    0.0998488739f,   -0.196623936f,  0.0341546945f,  0.133832082f,
      -0.0557085276f, -0.147932291f,  0.189972445f,    -0.00919345487f, -0.160668239f,  0.094060488f,   0.108011506f,
      -0.092739448f,  -0.194021702f,  0.321356922f,    -0.0446813107f,  -0.273240417f,  0.209323496f,   0.0561526194f,
      -0.0806109384f, -0.1696347f,    0.316300064f,    -0.140174106f,   -0.152770534f,  0.205840692f,   0.0121694049f,
      -0.145515963f,  -0.0523798801f, 0.302491754f,    -0.193906933f,   -0.137054533f,  0.187038764f,   0.104258455f,
      -0.283313483f,  0.123964749f,   0.105998002f,    -0.100157335f,   -0.0817781314f, 0.147934124f,   0.031308528f,
      -0.249916986f,  0.221218988f,   -0.00131252035f, -0.0820151418f,  -0.0756634772f, 0.164918453f,   0.0244202353f,
      -0.236594602f,  0.195467085f,   -0.0199822932f,  -0.0511002392f,  0.00939351786f, 0.0260433536f,  0.0164019056f,
      -0.100403227f,  0.136376336f,   -0.0730816275f,  0.00137263315f,  -0.0188530646f, 0.0700731799f,  -0.0365927443f,
      -0.0207546707f, -0.0115010906f, 0.062044546f,    -0.0200019032f,  -0.0265392493f}},
    {{-0.138759479f,  0.148161411f,   0.0359344259f,  -0.170685619f,  0.054827746f,   0.157929212f,   -0.188482553f,
      -0.028661713f,  0.161522433f,   -0.0121147512f, -0.165715858f,  0.0886653438f,  0.0684220791f,  -0.0511949435f,
      -0.0577188171f, 0.0604474507f,  -0.0106201312f, 0.0163174905f,  0.0185480099f,  -0.140268132f,  0.185886919f,
      -0.0524257496f, -0.060250856f,  0.0191658251f,  0.0707297325f,  -0.0589876547f, -0.0603798851f, 0.15190722f,
      -0.115402617f,  0.0118362242f,  0.0146463215f,  0.0840760767f,  -0.154914886f,  -0.023552388f,  0.267552733f,
      -0.158794805f,  -0.198806152f,  0.241096839f,   0.129433975f,   -0.34383598f,   0.0640929788f,  0.292329937f,
      -0.189932376f,  -0.21603851f,   0.341063201f,   -0.0149304746f, -0.30678761f,   0.20632489f,    0.184314415f,
      -0.298332006f,  -0.0612037443f, 0.388089448f,   -0.165889755f,  -0.317168176f,  0.33718425f,    0.137764141f,
      -0.319777042f,  -0.113479629f,  0.455262035f,   -0.141146109f,  -0.394318193f,  0.396289855f,   0.0926230252f,
      -0.367916703f,  0.0381126963f,  0.42688179f,    -0.365939438f,  -0.152674735f,  0.440581948f,   -0.113392688f,
      -0.339605868f,  0.212677002f,   0.315731376f,   -0.406094402f,  -0.0943544507f, 0.405739844f,   -0.0584895834f,
      -0.387738675f,  0.262333989f,   0.197381169f,   -0.313860506f,  -0.0228241943f, 0.280816376f,   -0.0818374753f,
      -0.315974712f,  0.367743999f,   0.0117365904f,  -0.309705198f,  0.112081632f,   0.272096068f,   -0.25713104f,
      -0.173408955f,  0.390728235f,   -0.103368863f,  -0.201314494f,  0.109206133f}},
    {{-0.0749106184f, 0.060887631f,    0.0344894417f,  -0.105632842f,   0.0373823605f,   0.101673961f,   -0.131755814f,
      0.018445231f,   0.061493326f,    -0.0102795949f, -0.0475027189f,  0.0461653024f,   -0.0829282179f, 0.142126083f,
      -0.0978478715f, 0.0132358121f,   0.00656269118f, 0.000675135525f, 0.0551895015f,   -0.144509569f,  0.183288038f,
      -0.146395206f,  0.100446224f,    -0.0893127769f, 0.100127071f,    -0.0652417317f,  -0.0845349431f, 0.213761106f,
      -0.108129174f,  -0.107971512f,   0.0985936448f,  0.115736797f,    -0.193000376f,   0.016986331f,   0.138883904f,
      -0.0473403372f, -0.151921138f,   0.173624665f,   0.0145992516f,   -0.16789791f,    0.0855717137f,  0.109273478f,
      -0.0765565634f, -0.201489672f,   0.288656741f,   0.0138370153f,   -0.310491323f,   0.209605351f,   0.0637389943f,
      -0.0740610361f, -0.172756702f,   0.291302025f,   -0.0892971084f,  -0.199946955f,   0.227389306f,   0.00170546724f,
      -0.122600771f,  -0.0818791687f,  0.305850983f,   -0.164699703f,   -0.161413059f,   0.17842114f,    0.122739084f,
      -0.274414867f,  0.0870709717f,   0.141863227f,   -0.11712724f,    -0.0699444562f,  0.123574451f,   0.0653026924f,
      -0.266541243f,  0.210117415f,    0.0219590217f,  -0.0972403064f,  -0.0621454529f,  0.134054586f,   0.0647059828f,
      -0.254032761f,  0.179574981f,    0.00861787237f, -0.0718290582f,  0.0203453861f,   0.0145147899f,  0.031243369f,
      -0.114789665f,  0.138483003f,    -0.0625678748f, -0.0126375016f,  -0.00816286355f, 0.0584348105f,  -0.0233666413f,
      -0.031057287f,  -0.00582245272f, 0.0497656912f,  0.0024000525f,   -0.052064769f}},
}};
} // namespace

TEST(BbdEnsembleRender, MatchesTheReferenceRenderWithinFloatRounding)
{
    // Peaks are near 0.5; a float's spacing there is 6e-8. The filters' recursions let rounding differences grow a
    // little; a changed law moves samples by orders of magnitude more.
    constexpr float kTolerance = 2.0e-6f;

    // The table index runs 0 to 3 across both configurations: left then right for 512 stages, then
    // left then right for 256 stages.
    size_t table = 0;
    // The pair order must match the row order of `kReference`.
    for (auto [stages, bright] : {std::pair{512, false}, std::pair{256, true}})
    {
        const auto render = renderReference(stages, bright);
        for (const auto* channel : {&render.left, &render.right})
        {
            // The post-increment advances the index for the next channel, so the message below
            // prints `table - 1`.
            const auto& reference = kReference[table++];
            // Entry k is compared with sample (k+1)·250−1. The first compared sample is 249 and
            // the last is 23999, the final sample of the render. `ASSERT_NEAR` stops at the first
            // mismatch, so only one failure is reported.
            for (size_t k = 0; k < reference.size(); ++k)
                ASSERT_NEAR((*channel)[(k + 1) * kStride - 1], reference[k], kTolerance)
                    << "stages " << stages << ", table " << table - 1 << ", sample " << (k + 1) * kStride - 1;
        }
    }
}

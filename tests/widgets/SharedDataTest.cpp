/*
 * Tests a shared image cache that decodes embedded artwork into numbered slots and re-renders
 * every slot with a brightness and contrast pass. A pass runs either at once in the caller (no
 * callback) or on a background thread that runs the callback when done. The helpers rebuild by
 * hand what a slot must hold: decodeResource decodes the resource, expectedSlot applies
 * SharedData::applyBrightnessContrast the same way, and samePixels compares byte for byte. The
 * tests check name lookup, shared ownership through getInstance, the formula on known pixels,
 * decoding only on first read, merging of requests made during a pass, readers that never get a
 * half-made image, and a destructor that waits for the thread. SharedDataPassTest shares one cache
 * among its tests.
 */
#include "widgets/SharedData.h"

#include "BinaryData.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Two minutes, in milliseconds, for every wait on a callback or on the thread.
constexpr int kWaitMs = 120000; // generous: a pass takes seconds under a sanitiser

// Decodes the slot straight from the embedded resources, bypassing the cache, as the reference to
// compare against. When no data is found it returns a null image instead of decoding.
juce::Image decodeResource(int slot)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(SharedData::getResourceName(slot), size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)) : juce::Image();
}

// Two null images are equal, but null and non-null are not. Otherwise bounds and format must
// match, and then each row's width times pixelStride bytes are compared. Rows are compared one at
// a time because lineStride can be longer than the pixel bytes.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();

    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    const size_t rowBytes = static_cast<size_t>(da.width * da.pixelStride);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp(da.getLinePointer(y), db.getLinePointer(y), rowBytes) != 0)
            return false;

    return true;
}

// Each red, green and blue value c becomes max(c - 5, 0): the slider's fixed darkening at contrast 0.
juce::Image darkenedBy5(const juce::Image& source)
{
    // Works on a copy, so the source image is left unchanged. Alpha is copied as it is.
    juce::Image copy = source.createCopy();
    juce::Image::BitmapData pixels(copy, juce::Image::BitmapData::readWrite);
    // Clamps at zero: 200 becomes 195, and 3 becomes 0 rather than wrapping around.
    const auto down = [](juce::uint8 v) { return static_cast<juce::uint8>(v < 5 ? 0 : v - 5); };

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour(x, y);
            pixels.setPixelColour(x, y,
                                  juce::Colour(down(c.getRed()), down(c.getGreen()), down(c.getBlue()), c.getAlpha()));
        }

    return copy;
}

// What a pass with these values must leave in a slot.
juce::Image expectedSlot(int slot, float brightness, float contrast)
{
    // Always starts from freshly decoded artwork, never from what the cache holds now.
    juce::Image image = decodeResource(slot);

    if (slot == SharedData::kSliderSlot)
    {
        // The slider's own darkening uses the pass's contrast and a fixed offset of -4.48 steps: with brightness
        // -0.035, applyBrightnessContrast's offset 128 * B is exactly that.
        image = SharedData::applyBrightnessContrast(image, -0.035f, contrast);
    }

    // When both values are 0 the pass is skipped, and the two beige button slots never get it. So
    // expectedSlot(kSliderSlot, 0, 0) is only the slider's own darkening.
    if ((brightness != 0.0f || contrast != 0.0f) && slot != SharedData::kBeigeOnSlot &&
        slot != SharedData::kBeigeOffSlot)
        image = SharedData::applyBrightnessContrast(image, brightness, contrast);

    return image;
}

// The slot with the fewest pixels, to keep the checks that re-render often fast.
int smallestSlot()
{
    // Slots that fail to decode are skipped. Ties keep the lower slot because the comparison is
    // strict, and if no slot decodes the result is 0.
    int best = 0, bestPixels = std::numeric_limits<int>::max();
    for (int slot = 0; slot < SharedData::kNumImages; ++slot)
    {
        const auto image = decodeResource(slot);
        if (image.isValid() && image.getWidth() * image.getHeight() < bestPixels)
        {
            best = slot;
            bestPixels = image.getWidth() * image.getHeight();
        }
    }
    return best;
}

// Records how many times a callback ran, the name of the thread it ran on, and signals done. done
// is manual-reset, so once signalled every later wait returns at once. threadName stays empty when
// the callback runs on a thread that getCurrentThread does not know.
struct CallbackLog
{
    std::atomic<int> calls{0};
    juce::String threadName;
    juce::WaitableEvent done{true};

    std::function<void()> callback()
    {
        // Captures this, so the log must stay alive until its callback can no longer run. Each
        // test keeps its logs until it has waited on done or destroyed the cache.
        return [this]
        {
            if (auto* thread = juce::Thread::getCurrentThread())
                threadName = thread->getThreadName();
            ++calls;
            done.signal();
        };
    }
};

//======================================================================================================================
TEST(SharedDataTest, EveryResourceHasASlotAndNamesResolve)
{
    for (int slot = 0; slot < SharedData::kNumImages; ++slot)
    {
        const juce::String name(SharedData::getResourceName(slot));
        EXPECT_TRUE(decodeResource(slot).isValid()) << name;
        EXPECT_EQ(SharedData::getSlotForName(name), slot);
        EXPECT_EQ(SharedData::getSlotForName(name.dropLastCharacters(4)), slot);
    }

    EXPECT_EQ(SharedData::getSlotForName("background"), 0);
    EXPECT_EQ(SharedData::getSlotForName("tiny_knob_png"), 40);
    EXPECT_EQ(SharedData::getSlotForName("lock_png"), -1);
    EXPECT_EQ(SharedData::getResourceName(SharedData::kNumImages), nullptr);
    EXPECT_EQ(SharedData::getResourceName(-1), nullptr);
}

TEST(SharedDataTest, OwnersShareOneCacheAndTheLastOneFreesIt)
{
    // Watches without owning, so expired() shows exactly when the last owner has let go.
    std::weak_ptr<SharedData> watch;

    {
        auto first = SharedData::getInstance();
        auto second = SharedData::getInstance();
        EXPECT_EQ(first, second);
        watch = first;

        // Change the shared images, then let the first owner go: the second still sees the same cache.
        first->requestUpdate(0.5f, 0.0f, {});
        first.reset();
        ASSERT_FALSE(watch.expired());
        EXPECT_FLOAT_EQ(second->getBrightness(), 0.5f);
        EXPECT_TRUE(samePixels(second->getImage(2), expectedSlot(2, 0.5f, 0.0f)));
    }

    // Both owners have left the block, so the cache itself has been freed.
    EXPECT_TRUE(watch.expired());

    // A new owner builds a new cache, decoded afresh: every slot as decoded, only the slider darkened by 5 steps.
    auto next = SharedData::getInstance();
    EXPECT_FLOAT_EQ(next->getBrightness(), 0.0f);
    EXPECT_FLOAT_EQ(next->getContrast(), 0.0f);

    for (int slot = 0; slot < SharedData::kNumImages; ++slot)
    {
        const auto decoded = decodeResource(slot);
        // darkenedBy5 matches the slider's darkening because the formula truncates: 200 - 4.48 =
        // 195.52 becomes 195.
        const auto expected = slot == SharedData::kSliderSlot ? darkenedBy5(decoded) : decoded;
        EXPECT_TRUE(samePixels(next->getImage(slot), expected)) << SharedData::getResourceName(slot);
    }

    EXPECT_TRUE(next->getImage(SharedData::kNumImages).isNull());
    EXPECT_TRUE(next->getImage("no_such_png").isNull());
}

// Contrast 0 leaves values as they are (factor 1). Positive contrast gives a factor above 1 and
// negative contrast a factor below 1.
TEST(SharedDataTest, ContrastFactor)
{
    EXPECT_FLOAT_EQ(SharedData::contrastFactor(0.0f), 1.0f);
    EXPECT_NEAR(SharedData::contrastFactor(0.5f), 1.48222f, 1.0e-5);
    EXPECT_NEAR(SharedData::contrastFactor(-0.5f), 0.67384f, 1.0e-5);
}

TEST(SharedDataTest, BrightnessContrastFormulaOnKnownPixels)
{
    struct Case
    {
        int channel;
        float brightness, contrast;
        int expected;
    };

    // The law is jlimit(0, 255, int((c - 128) * contrastFactor(C) + 128 + 128 * B)). Some cases
    // traced through it: 100 at B 0.5 gives 100 + 64 = 164; 200 at B 0.5 gives 264, clamped to
    // 255; 10 at B -0.5 gives -54, clamped to 0; 50 at C 0.5 gives -78 * 1.48222 + 128 = 12.39,
    // which truncates to 12.
    const Case cases[] = {
        {200, 0.0f, 0.0f, 200},   {0, 0.0f, 0.0f, 0},     {255, 0.0f, 0.0f, 255},  {1, 0.0f, 0.0f, 1},
        {200, 0.5f, 0.0f, 255},   {100, 0.5f, 0.0f, 164}, {10, -0.5f, 0.0f, 0},    {200, 0.0f, 0.5f, 234},
        {191, 0.0f, 0.5f, 221},   {50, 0.0f, 0.5f, 12},   {200, 0.0f, -0.5f, 176}, {128, 0.25f, 0.3f, 160},
        {64, -0.25f, -0.25f, 43}, {30, 0.1f, -0.4f, 69},
    };

    for (const auto format : {juce::Image::ARGB, juce::Image::RGB})
        for (const auto& c : cases)
        {
            // The channel in red, green and blue in turn, the other two at 128, fully opaque.
            juce::Image source(format, 3, 1, true);
            const auto v = static_cast<juce::uint8>(c.channel);
            source.setPixelAt(0, 0, juce::Colour(v, 128, 128));
            source.setPixelAt(1, 0, juce::Colour(128, v, 128));
            source.setPixelAt(2, 0, juce::Colour(128, 128, v));
            // A copy taken before the call, used to show the source was not written to.
            const auto before = source.createCopy();

            const auto result = SharedData::applyBrightnessContrast(source, c.brightness, c.contrast);
            const auto what =
                juce::String(c.channel) + " B=" + juce::String(c.brightness) + " C=" + juce::String(c.contrast);

            EXPECT_EQ(result.getPixelAt(0, 0).getRed(), c.expected) << what;
            EXPECT_EQ(result.getPixelAt(1, 0).getGreen(), c.expected) << what;
            EXPECT_EQ(result.getPixelAt(2, 0).getBlue(), c.expected) << what;
            EXPECT_EQ(result.getPixelAt(0, 0).getAlpha(), 255) << what;
            EXPECT_TRUE(samePixels(source, before)) << "source changed: " << what;
        }

    // Alpha is left as it is, for a translucent pixel too; a null image gives a null image.
    juce::Image translucent(juce::Image::ARGB, 1, 1, true);
    translucent.setPixelAt(0, 0, juce::Colour(static_cast<juce::uint8>(200), 100, 50, static_cast<juce::uint8>(128)));
    const auto in = translucent.getPixelAt(0, 0);
    const auto out = SharedData::applyBrightnessContrast(translucent, 0.3f, 0.2f).getPixelAt(0, 0);
    const auto law = [](int c) {
        return juce::jlimit(0, 255, static_cast<int>((c - 128.0f) * SharedData::contrastFactor(0.2f) + 128.0f + 38.4f));
    };
    EXPECT_EQ(out.getAlpha(), 128);
    EXPECT_NEAR(out.getRed(), law(in.getRed()), 2); // premultiplied storage rounds by a step or so
    EXPECT_NEAR(out.getGreen(), law(in.getGreen()), 2);
    EXPECT_NEAR(out.getBlue(), law(in.getBlue()), 2);

    // A fully transparent black pixel stays all zero, even with both brightness and contrast
    // raised.
    juce::Image clear(juce::Image::ARGB, 1, 1, true);
    EXPECT_EQ(SharedData::applyBrightnessContrast(clear, 0.5f, 0.5f).getPixelAt(0, 0).getARGB(), 0u);
    EXPECT_TRUE(SharedData::applyBrightnessContrast(juce::Image(), 0.3f, 0.2f).isNull());
}

// Decoding all the artwork takes a good part of a second, so the tests of passes share one cache; each test checks
// only what its own requests leave behind.
class SharedDataPassTest : public ::testing::Test
{
protected:
    // Built with make_unique rather than getInstance, so this suite's cache is separate from the
    // shared instance and lasts for the whole suite.
    static void SetUpTestSuite() { cache = std::make_unique<SharedData>(); }
    static void TearDownTestSuite() { cache.reset(); }

    static std::unique_ptr<SharedData> cache;
};

std::unique_ptr<SharedData> SharedDataPassTest::cache;

TEST_F(SharedDataPassTest, PassAdjustsEverySlotButTheBeigeButtons)
{
    cache->requestUpdate(0.5f, 0.0f, {});

    for (int slot = 0; slot < SharedData::kNumImages; ++slot)
        EXPECT_TRUE(samePixels(cache->getImage(slot), expectedSlot(slot, 0.5f, 0.0f)))
            << SharedData::getResourceName(slot);

    // Even at brightness 0.5 the beige buttons stay as decoded.
    EXPECT_TRUE(samePixels(cache->getImage(SharedData::kBeigeOnSlot), decodeResource(SharedData::kBeigeOnSlot)));
    EXPECT_TRUE(samePixels(cache->getImage(SharedData::kBeigeOffSlot), decodeResource(SharedData::kBeigeOffSlot)));

    // The slider carries the contrast twice: in its darkening and in the pass.
    cache->requestUpdate(0.0f, 0.5f, {});
    EXPECT_TRUE(
        samePixels(cache->getImage(SharedData::kSliderSlot), expectedSlot(SharedData::kSliderSlot, 0.0f, 0.5f)));
    // A name without its last four characters reads the same slot as 14.
    EXPECT_TRUE(samePixels(cache->getImage("knob_bare"), expectedSlot(14, 0.0f, 0.5f)));

    // Brightness 0 and contrast 0 bring back the decoded artwork, the slider darkened by 5 steps.
    cache->requestUpdate(0.0f, 0.0f, {});
    for (int slot = 0; slot < SharedData::kNumImages; ++slot)
    {
        const auto decoded = decodeResource(slot);
        const auto expected = slot == SharedData::kSliderSlot ? darkenedBy5(decoded) : decoded;
        EXPECT_TRUE(samePixels(cache->getImage(slot), expected)) << SharedData::getResourceName(slot);
    }
}

TEST_F(SharedDataPassTest, RequestWithCallbackRunsOnTheGraphicUpdateThread)
{
    CallbackLog log;

    cache->requestUpdate(0.2f, -0.1f, log.callback());
    // Waits first for the callback and then for the thread to finish, so the next request starts
    // from an idle thread.
    ASSERT_TRUE(log.done.wait(kWaitMs));
    EXPECT_TRUE(cache->waitForThreadToExit(kWaitMs));

    EXPECT_EQ(log.calls.load(), 1);
    EXPECT_EQ(log.threadName, "KAV-41GraphicUpdate");
    EXPECT_TRUE(samePixels(cache->getImage(3), expectedSlot(3, 0.2f, -0.1f)));

    // The thread runs again for the next request.
    CallbackLog again;
    cache->requestUpdate(0.0f, 0.0f, again.callback());
    ASSERT_TRUE(again.done.wait(kWaitMs));
    EXPECT_TRUE(cache->waitForThreadToExit(kWaitMs));
    EXPECT_EQ(again.calls.load(), 1);
    // The first log is still at one call: a later pass does not run an earlier callback again.
    EXPECT_EQ(log.calls.load(), 1);
    EXPECT_TRUE(samePixels(cache->getImage(3), decodeResource(3)));
}

TEST_F(SharedDataPassTest, RequestsDuringAPassEndWithTheLastValuesAndEachCallbackAtMostOnce)
{
    const int slot = smallestSlot();

    struct Request
    {
        float brightness, contrast;
        bool direct;
    };

    // Threaded and direct requests are mixed. The last request is threaded, so waiting on the last
    // log waits for the final pass.
    const Request requests[] = {
        {0.1f, 0.0f, false}, {0.2f, 0.1f, false}, {-0.3f, 0.4f, true},  {0.4f, -0.2f, false},
        {0.0f, 0.0f, false}, {0.3f, 0.3f, true},  {-0.1f, 0.2f, false},
    };
    const Request& last = requests[std::size(requests) - 1];

    // Each log sits behind its own pointer, so its address stays fixed when the vector grows and
    // the callbacks' captured this stays valid.
    std::vector<std::unique_ptr<CallbackLog>> logs;
    for (const auto& r : requests)
    {
        logs.push_back(std::make_unique<CallbackLog>());
        // A direct request passes an empty function, so its log is never called. A request
        // replaced by a later one may have its callback dropped, which is why the check below only
        // says at most once.
        cache->requestUpdate(r.brightness, r.contrast, r.direct ? std::function<void()>() : logs.back()->callback());
    }

    ASSERT_TRUE(logs.back()->done.wait(kWaitMs));
    EXPECT_TRUE(cache->waitForThreadToExit(kWaitMs));

    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_LE(logs[i]->calls.load(), 1) << i;
        if (logs[i]->calls.load() == 1)
        {
            EXPECT_EQ(logs[i]->threadName, "KAV-41GraphicUpdate") << i;
        }
    }

    // Whatever passes were skipped, the stored values and the pixels are those of the last
    // request.
    EXPECT_FLOAT_EQ(cache->getBrightness(), last.brightness);
    EXPECT_FLOAT_EQ(cache->getContrast(), last.contrast);
    EXPECT_TRUE(samePixels(cache->getImage(slot), expectedSlot(slot, last.brightness, last.contrast)));
    EXPECT_TRUE(samePixels(cache->getImage(0), expectedSlot(0, last.brightness, last.contrast)));
}

TEST_F(SharedDataPassTest, DirectRequestAfterAThreadedOneIsNotUndone)
{
    CallbackLog log;

    cache->requestUpdate(0.4f, 0.4f, log.callback());
    // This direct request comes later, so the threaded pass of 0.4, 0.4 must not write over it
    // when it finishes.
    cache->requestUpdate(-0.2f, 0.1f, {}); // runs here, while the thread's pass may still be going

    ASSERT_TRUE(log.done.wait(kWaitMs));
    EXPECT_TRUE(cache->waitForThreadToExit(kWaitMs));
    EXPECT_EQ(log.calls.load(), 1);

    // Four sample slots must all show the direct request's look.
    for (int slot : {0, 1, 9, 20})
        EXPECT_TRUE(samePixels(cache->getImage(slot), expectedSlot(slot, -0.2f, 0.1f))) << slot;
}

TEST_F(SharedDataPassTest, ReadersAlwaysSeeWholeImagesOfOnePass)
{
    const int slot = smallestSlot();

    const std::pair<float, float> values[] = {{0.0f, 0.0f}, {0.3f, 0.0f}, {-0.2f, 0.4f}, {0.1f, -0.3f}};
    std::vector<juce::Image> candidates;
    for (const auto& v : values)
        candidates.push_back(expectedSlot(slot, v.first, v.second));

    // Whatever an earlier request left in the slot also counts as a whole image.
    const juce::Image heldBefore = cache->getImage(slot);
    const juce::Image heldCopy = heldBefore.createCopy();
    candidates.push_back(heldCopy);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, torn{0};

    // Keeps reading until stop is set. A read that matches none of the candidates counts as torn.
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                const auto image = cache->getImage(slot);
                bool matches = false;
                for (const auto& candidate : candidates)
                    matches = matches || samePixels(image, candidate);
                if (!matches)
                    ++torn;
                ++reads;
            }
        });

    // Three threaded requests. The second is followed at once by a direct request back to 0, 0,
    // which runs while that pass may still be going.
    for (size_t i = 1; i < std::size(values); ++i)
    {
        CallbackLog log;
        cache->requestUpdate(values[i].first, values[i].second, log.callback());
        if (i == 2)
            cache->requestUpdate(values[0].first, values[0].second, {});
        EXPECT_TRUE(log.done.wait(kWaitMs));
    }

    EXPECT_TRUE(cache->waitForThreadToExit(kWaitMs));
    // Stopped only after the thread has finished, so the reader also sees the final images.
    stop = true;
    reader.join();

    // At least one read must have happened, so a torn count of zero means something.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);

    // An image fetched before the passes is still valid and unchanged.
    EXPECT_TRUE(samePixels(heldBefore, heldCopy));
}

TEST(SharedDataTest, ArtworkIsDecodedOnlyWhenFirstReadWithTheLatestValues)
{
    const int slot = smallestSlot();
    // Constructed directly, not through getInstance, so it starts with nothing decoded.
    SharedData cache;
    EXPECT_FALSE(cache.hasDecodedImages());

    // A request without a callback is kept for the first read, not rendered ahead of it.
    cache.requestUpdate(0.3f, 0.1f, {});
    EXPECT_FALSE(cache.hasDecodedImages());
    EXPECT_FLOAT_EQ(cache.getBrightness(), 0.3f);

    // The first read decodes and applies the values stored by the earlier request.
    EXPECT_TRUE(samePixels(cache.getImage(slot), expectedSlot(slot, 0.3f, 0.1f)));
    EXPECT_TRUE(cache.hasDecodedImages());

    // Names and slots outside the table read nothing and decode nothing.
    SharedData untouched;
    EXPECT_TRUE(untouched.getImage(SharedData::kNumImages).isNull());
    EXPECT_TRUE(untouched.getImage("no_such_png").isNull());
    EXPECT_FALSE(untouched.hasDecodedImages());

    // A read after a later direct request sees that request's images, whichever slot it asks for.
    cache.requestUpdate(-0.2f, 0.0f, {});
    EXPECT_TRUE(
        samePixels(cache.getImage(SharedData::kSliderSlot), expectedSlot(SharedData::kSliderSlot, -0.2f, 0.0f)));
    EXPECT_TRUE(samePixels(cache.getImage(slot), expectedSlot(slot, -0.2f, 0.0f)));
}

TEST(SharedDataTest, ConcurrentFirstReadsDecodeOnceAndSeeWholeImages)
{
    const int slot = smallestSlot();
    const juce::Image firstLook = expectedSlot(slot, 0.0f, 0.0f);
    const juce::Image requestedLook = expectedSlot(slot, 0.25f, -0.2f);
    constexpr int kReaders = 4;

    SharedData cache;
    CallbackLog log;
    // ready acts as a starting gate. Each reader adds one and spins until the count reaches
    // kReaders + 1; the main thread waits for all readers, adds the last one to release them
    // together, then makes the threaded request at once.
    std::atomic<int> ready{0}, mismatches{0};
    std::vector<std::thread> readers;

    // Readers race for the first decode while a threaded request re-renders; each sees one look or the other, whole.
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back(
            [&]
            {
                ++ready;
                while (ready.load() < kReaders + 1)
                    std::this_thread::yield();

                for (int read = 0; read < 3; ++read)
                {
                    const auto image = cache.getImage(slot);
                    if (!samePixels(image, firstLook) && !samePixels(image, requestedLook))
                        ++mismatches;
                }
            });

    while (ready.load() < kReaders)
        std::this_thread::yield();
    ++ready;
    cache.requestUpdate(0.25f, -0.2f, log.callback());

    for (auto& reader : readers)
        reader.join();

    // The readers have finished, but the pass they raced with may not have, so this waits for its
    // callback and for the thread.
    ASSERT_TRUE(log.done.wait(kWaitMs));
    EXPECT_TRUE(cache.waitForThreadToExit(kWaitMs));
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(log.calls.load(), 1);
    EXPECT_TRUE(samePixels(cache.getImage(slot), requestedLook));
}

TEST(SharedDataTest, DestroyingTheCacheDuringAPassDropsItsCallbacks)
{
    CallbackLog log;

    {
        // Two threaded requests, with the cache destroyed at the end of the block while a pass may
        // still be running.
        SharedData cache;
        cache.requestUpdate(0.3f, 0.3f, log.callback());
        cache.requestUpdate(0.1f, 0.1f, log.callback());
    }

    // The destructor waited for the thread: no callback runs after it.
    const int calls = log.calls.load();
    juce::Thread::sleep(50);
    EXPECT_EQ(log.calls.load(), calls);
}
} // namespace

/*
 * Keeps one process-wide set of decoded embedded images, adjusted for brightness and contrast,
 * alive while any caller holds getInstance's shared_ptr. Each requestUpdate bumps
 * requestedGeneration. With a callback, it queues the callback and ensures the worker thread runs,
 * which renders and then calls the queued callbacks on that thread. Without one, it raises
 * readableGeneration so the next getImage renders on the reader's thread. Both paths build a full
 * set in renderAndInstall, which is installed only if its generation is newer than
 * installedGeneration.
 */
#include "widgets/SharedData.h"

#include "BinaryData.h"

namespace
{
constexpr const char* kThreadName = "KAV-41GraphicUpdate";

// Fixed darkening of the slider artwork, in channel steps, used in place of the brightness offset.
constexpr float kSliderOffset = -4.48f;

// Indexed by slot: loadSharedImages decodes each name into the slot of the same index and
// getSlotForName searches this array, so slot constants such as kSliderSlot are indices into it.
constexpr std::array<const char*, SharedData::kNumImages> kResourceNames{"background_png",
                                                                         "slider_png",
                                                                         "volume_knob_png",
                                                                         "smaller_knob_png",
                                                                         "tiny_knob_2_png",
                                                                         "yellow_on_png",
                                                                         "yellow_off_png",
                                                                         "blue_on_png",
                                                                         "blue_off_png",
                                                                         "beige_on_png",
                                                                         "beige_off_png",
                                                                         "_3way_switch_1_png",
                                                                         "_2way_on1_png",
                                                                         "_2way_off1_png",
                                                                         "knob_bare_png",
                                                                         "button_on_png",
                                                                         "button_off_png",
                                                                         "knob_small_tuning_png",
                                                                         "knob_small_tuning2_png",
                                                                         "switchtuning_on_png",
                                                                         "switchtuning_off_png",
                                                                         "indent_png",
                                                                         "phaser_png",
                                                                         "echo_png",
                                                                         "overdrive_png",
                                                                         "spring_png",
                                                                         "phase_knob_png",
                                                                         "overdrive_knob_png",
                                                                         "tone_knob_png",
                                                                         "echo_knob_png",
                                                                         "spring_knob_png",
                                                                         "stomp_on_png",
                                                                         "stomp_off_png",
                                                                         "fx_on_png",
                                                                         "fx_off_png",
                                                                         "sync_on_png",
                                                                         "sync_off_png",
                                                                         "keys_on_png",
                                                                         "keys_off_png",
                                                                         "wheel_png",
                                                                         "tiny_knob_png"};

// Truncates into 0..255: 300 gives 255, 17.9 gives 17 and -3 gives 0. NaN also yields 0, because
// both comparisons fail.
juce::uint8 clampChannel(float v)
{
    if (v > 255.0f)
        return 255;

    if (v > 0.0f)
        return static_cast<juce::uint8>(static_cast<int>(v));

    return 0;
}

// (c - 128) * factor + 128 + offset on red, green and blue of every pixel of a copy, read as non-premultiplied ARGB;
// alpha stays. The law depends only on the channel value, so it is tabulated once per image.
juce::Image adjustedCopy(const juce::Image& source, float factor, float offset)
{
    if (!source.isValid())
        return {};

    // With factor 1.2 and offset 0, c = 200 gives 72 × 1.2 + 128 = 214.4, stored as 214, and c = 0
    // gives -25.6, stored as 0.
    std::array<juce::uint8, 256> table{};
    for (size_t c = 0; c < table.size(); ++c)
        table[c] = clampChannel((static_cast<float>(c) - 128.0f) * factor + 128.0f + offset);

    juce::Image copy = source.createCopy();
    juce::Image::BitmapData pixels(copy, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            juce::uint8* const p = pixels.getPixelPointer(x, y);

            // ARGB pixels are premultiplied, so the table is applied to unpremultiplied values and
            // the result is premultiplied again. Otherwise the table would act on colours already
            // scaled by alpha.
            if (pixels.pixelFormat == juce::Image::ARGB)
            {
                auto& argb = *reinterpret_cast<juce::PixelARGB*>(p);
                const juce::uint8 alpha = argb.getAlpha();

                // A fully transparent pixel reads as black and is written back as (0, 0, 0, 0).
                if (alpha == 0)
                {
                    argb.setARGB(0, 0, 0, 0);
                    continue;
                }

                argb.unpremultiply();
                argb.setARGB(alpha, table[argb.getRed()], table[argb.getGreen()], table[argb.getBlue()]);
                argb.premultiply();
            }
            else if (pixels.pixelFormat == juce::Image::RGB)
            {
                auto& rgb = *reinterpret_cast<juce::PixelRGB*>(p);
                rgb.setARGB(255, table[rgb.getRed()], table[rgb.getGreen()], table[rgb.getBlue()]);
            }
            else
            {
                const juce::Colour c = pixels.getPixelColour(x, y);
                pixels.setPixelColour(
                    x, y, juce::Colour(table[c.getRed()], table[c.getGreen()], table[c.getBlue()], c.getAlpha()));
            }
        }
    }

    return copy;
}
} // namespace

SharedData::SharedData()
    : juce::Thread(kThreadName)
{
}

// stopThread(-1) waits with no time limit for run() to return, so no pass outlives the object.
SharedData::~SharedData()
{
    // A running pass gives up between images once asked to exit; its callbacks are dropped with the cache.
    stopThread(-1);
}

// A weak_ptr holds the instance, so it lives only while some caller keeps a shared_ptr. After the
// last one is released, the next call builds a fresh cache with nothing installed. The spin lock
// stops two simultaneous first calls from creating two instances.
std::shared_ptr<SharedData> SharedData::getInstance()
{
    static juce::SpinLock instanceLock;
    static std::weak_ptr<SharedData> liveInstance;

    const juce::SpinLock::ScopedLockType lock(instanceLock);
    auto instance = liveInstance.lock();

    if (instance == nullptr)
    {
        instance = std::make_shared<SharedData>();
        liveInstance = instance;
    }

    return instance;
}

void SharedData::requestUpdate(float newBrightness, float newContrast, std::function<void()> callback)
{
    // One lock covers the settings, the generation counter, the callback queue and
    // threadPassActive, so run() sees them change together.
    const juce::ScopedLock lock(requestLock);
    brightness = newBrightness;
    contrast = newContrast;
    const std::uint64_t generation = ++requestedGeneration;

    if (callback)
    {
        pendingCallbacks.push_back(std::move(callback));

        // Only a request that finds no pass active starts the thread. Later ones just queue, and
        // run() picks them up before it clears the flag under this same lock.
        if (!threadPassActive)
        {
            threadPassActive = true;
            // A thread that has just decided to end (it takes this lock to do so) may still be winding down.
            waitForThreadToExit(-1);
            startThread(juce::Thread::Priority::normal);
        }

        return;
    }

    // Rendered by the next read, or by a threaded pass running now, whichever comes first.
    readableGeneration.store(generation);
}

// The lock-free check keeps getImage cheap once the images are up to date, and readerRenderLock
// lets concurrent readers render only once. The pass uses the newest requested settings, which can
// be newer than readableGeneration when a callback request is queued; the worker then skips that
// generation.
void SharedData::renderIfReadsNeedIt() const
{
    if (installedGeneration.load() >= readableGeneration.load())
        return;

    const juce::ScopedLock renderLock(readerRenderLock);

    // Another reader may have rendered while this one waited.
    if (installedGeneration.load() >= readableGeneration.load())
        return;

    float passBrightness = 0.0f, passContrast = 0.0f;
    std::uint64_t generation = 0;
    {
        const juce::ScopedLock lock(requestLock);
        passBrightness = brightness;
        passContrast = contrast;
        generation = requestedGeneration;
    }

    renderAndInstall(passBrightness, passContrast, generation);
}

juce::Image SharedData::getImage(int slot) const
{
    // Out-of-range slots, including -1 from an unknown name, return an empty image without
    // rendering.
    if (slot < 0 || slot >= kNumImages)
        return {};

    renderIfReadsNeedIt();

    const juce::SpinLock::ScopedLockType lock(imageLock);
    return images[static_cast<size_t>(slot)];
}

juce::Image SharedData::getImage(const juce::String& resourceName) const
{
    return getImage(getSlotForName(resourceName));
}

int SharedData::getSlotForName(const juce::String& resourceName)
{
    // A missing _png suffix is appended, so a bare name and the full name find the same slot.
    // Unknown names give -1.
    const juce::String fullName = resourceName.endsWith("_png") ? resourceName : resourceName + "_png";

    for (int slot = 0; slot < kNumImages; ++slot)
        if (fullName == kResourceNames[static_cast<size_t>(slot)])
            return slot;

    return -1;
}

const char* SharedData::getResourceName(int slot)
{
    return (slot >= 0 && slot < kNumImages) ? kResourceNames[static_cast<size_t>(slot)] : nullptr;
}

bool SharedData::hasDecodedImages() const noexcept
{
    return installedGeneration.load() > 0;
}

float SharedData::getBrightness() const
{
    const juce::ScopedLock lock(requestLock);
    return brightness;
}

float SharedData::getContrast() const
{
    const juce::ScopedLock lock(requestLock);
    return contrast;
}

// Contrast c maps to (100c + 255) · 259 / ((259 - 100c) · 255): c = 0 gives 1, c = 1 gives about
// 2.27 and c = -1 gives about 0.44.
float SharedData::contrastFactor(float contrastValue)
{
    return (100.0f * contrastValue + 255.0f) * 259.0f / ((259.0f - 100.0f * contrastValue) * 255.0f);
}

juce::Image SharedData::applyBrightnessContrast(const juce::Image& image, float brightnessValue, float contrastValue)
{
    // Brightness b becomes an offset of 128 · b per channel; for example, b = 0.1 adds 12.8 before
    // truncation.
    return adjustedCopy(image, contrastFactor(contrastValue), 128.0f * brightnessValue);
}

// Each slot is decoded from its embedded resource, and a missing resource leaves an empty image,
// which the adjustment steps return empty. The slider art is then always darkened by
// kSliderOffset, even when both settings are 0: with contrast 0, a channel of 100 becomes 95.52,
// stored as 95.
bool SharedData::loadSharedImages(ImageSet& decoded, float contrastValue) const
{
    for (int slot = 0; slot < kNumImages; ++slot)
    {
        if (shouldAbandonPass())
            return false;

        int size = 0;

        if (const char* data = BinaryData::getNamedResource(kResourceNames[static_cast<size_t>(slot)], size))
            decoded[static_cast<size_t>(slot)] = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
    }

    decoded[kSliderSlot] = adjustedCopy(decoded[kSliderSlot], contrastFactor(contrastValue), kSliderOffset);
    return true;
}

// Only the worker thread abandons a pass; a reader rendering on its own thread always finishes,
// since getImage waits for the result.
bool SharedData::shouldAbandonPass() const
{
    return juce::Thread::getCurrentThread() == this && threadShouldExit();
}

bool SharedData::renderAndInstall(float passBrightness, float passContrast, std::uint64_t generation) const
{
    ImageSet fresh;

    if (!loadSharedImages(fresh, passContrast))
        return false;

    // With both settings at 0, the decoded images are installed unadjusted, apart from the slider
    // art.
    if (passBrightness != 0.0f || passContrast != 0.0f)
    {
        for (int slot = 0; slot < kNumImages; ++slot)
        {
            if (shouldAbandonPass())
                return false;

            // kBeigeOnSlot and kBeigeOffSlot are never adjusted, whatever the settings.
            if (slot != kBeigeOnSlot && slot != kBeigeOffSlot)
                fresh[static_cast<size_t>(slot)] =
                    applyBrightnessContrast(fresh[static_cast<size_t>(slot)], passBrightness, passContrast);
        }
    }

    {
        const juce::SpinLock::ScopedLockType lock(imageLock);

        // A pass overtaken by a newer install is discarded: if a reader installs generation 7
        // while the worker is still rendering 6, the worker's set is dropped and 7 stays.
        if (generation > installedGeneration.load())
        {
            images.swap(fresh);
            installedGeneration.store(generation);
        }
    }

    // The replaced images (or the unused new ones) are released here, outside the lock.
    return true;
}

// Each turn snapshots the settings and takes every queued callback, renders unless that generation
// is already installed, then calls those callbacks on this thread. A render fails only after a
// request to exit, and that ends the thread.
void SharedData::run()
{
    for (;;)
    {
        float passBrightness = 0.0f, passContrast = 0.0f;
        std::uint64_t generation = 0;
        std::vector<std::function<void()>> callbacks;

        {
            const juce::ScopedLock lock(requestLock);
            passBrightness = brightness;
            passContrast = contrast;
            generation = requestedGeneration;
            callbacks.swap(pendingCallbacks);
        }

        // A read on another thread may already have installed these values or newer ones.
        if (installedGeneration.load() < generation && !renderAndInstall(passBrightness, passContrast, generation))
            return;

        for (auto& callback : callbacks)
        {
            if (threadShouldExit())
                return;

            callback();
        }

        const juce::ScopedLock lock(requestLock);

        // The thread ends only when nothing is queued and the newest request is installed. A
        // request without a callback made during the pass leaves requestedGeneration ahead, so the
        // loop runs again. Clearing threadPassActive under requestLock lets the next callback
        // request restart the thread.
        if (pendingCallbacks.empty() && installedGeneration.load() >= requestedGeneration)
        {
            threadPassActive = false;
            return;
        }
    }
}

#pragma once

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The process-wide cache of the editor artwork.

    The embedded PNG artwork is decoded once per cache and shared by every processor and editor of the process. It is
    decoded when first asked for, not when the cache is made: a processor that never shows an editor (a host scanning,
    a session's many instances) never pays for it. A brightness or contrast request re-renders all images, either on
    the cache's own thread (requests that carry a completion callback) or on the caller's thread (requests without
    one), there before the next image is read, so that a request nobody reads after costs nothing.

    A pass builds its images aside and installs all of them at once under a short lock, so a reader always gets whole
    images of one pass; images once installed are never written again, and a handle fetched earlier stays valid for as
    long as it is held. Requests are numbered: a pass installs its images only when nothing newer has been installed,
    and the thread keeps running passes until the newest request is applied. Every callback is called once, on the
    cache's thread, after images at least as new as its own request are in place; callbacks still waiting when the cache
    is destroyed are dropped. */
class SharedData : public juce::Thread
{
public:
    static constexpr int kNumImages = 41;

    /** Slots keeping their decoded look whatever the brightness and contrast (the beige button artwork). */
    static constexpr int kBeigeOnSlot = 9;
    static constexpr int kBeigeOffSlot = 10;
    static constexpr int kSliderSlot = 1;

    SharedData();
    ~SharedData() override;

    /** Joins the live cache of the process, or creates (and decodes) a new one when none is alive. The cache lives
        while at least one returned pointer does. */
    static std::shared_ptr<SharedData> getInstance();

    /** Stores the values (each -0.5 to 0.5) and re-renders the artwork with them. With a callback the pass runs on the
        cache's thread, which then calls the callback; without one it runs on the calling thread of the next read
        (getImage), so every read after the request returns its images. */
    void requestUpdate(float newBrightness, float newContrast, std::function<void()> callback);

    /** The current image of a slot (a null image for a slot outside 0..kNumImages-1). The first read of a cache
        decodes the artwork on the calling thread, as does the first read after a request without a callback;
        otherwise it returns at once the newest whole pass, while a threaded pass may still be rendering. */
    juce::Image getImage(int slot) const;

    /** The current image of a resource, by its name with or without the "_png" ending ("background", "slider_png"). */
    juce::Image getImage(const juce::String& resourceName) const;

    /** The slot of a resource name (with or without the "_png" ending), or -1. */
    static int getSlotForName(const juce::String& resourceName);

    /** The embedded resource decoded into a slot, or nullptr for a slot outside the range. */
    static const char* getResourceName(int slot);

    /** True once the artwork has been decoded (by a read or by a threaded pass). */
    bool hasDecodedImages() const noexcept;

    /** Brightness and contrast of the last request. */
    float getBrightness() const;
    float getContrast() const;

    /** An adjusted copy: every red, green and blue value c becomes (c - 128) * F + 128 + 128 * brightness, clamped to
        0..255 and truncated; alpha stays. The source is not changed. */
    static juce::Image applyBrightnessContrast(const juce::Image& image, float brightness, float contrast);

    /** The contrast factor F = (100 C + 255) * 259 / ((259 - 100 C) * 255). */
    static float contrastFactor(float contrast);

private:
    using ImageSet = std::array<juce::Image, kNumImages>;

    void run() override;

    /** Decodes every slot and darkens the slider with the given contrast's factor. Returns false, with the set
        incomplete, when the pass is given up because the cache's thread is being stopped. */
    bool loadSharedImages(ImageSet& decoded, float contrast) const;

    /** Renders one pass and installs it unless something newer is installed. Returns false when the pass was given up
        because the cache's thread is being stopped. */
    bool renderAndInstall(float passBrightness, float passContrast, std::uint64_t generation) const;

    bool shouldAbandonPass() const;

    /** Renders on the calling thread when a read must see newer images than are installed. */
    void renderIfReadsNeedIt() const;

    // Decoded on first read, so a const read may install images.
    mutable juce::SpinLock imageLock;
    mutable ImageSet images;
    mutable std::atomic<std::uint64_t> installedGeneration{0}; // 0: nothing decoded yet

    // The newest request a read must see: the cache's first look, then each request without a callback.
    std::atomic<std::uint64_t> readableGeneration{1};
    juce::CriticalSection readerRenderLock; // one reader renders, the others wait for its images

    juce::CriticalSection requestLock;
    float brightness = 0.0f;
    float contrast = 0.0f;
    std::uint64_t requestedGeneration = 1; // the first look: brightness and contrast 0
    std::vector<std::function<void()>> pendingCallbacks;
    bool threadPassActive = false;

    JUCE_DECLARE_NON_COPYABLE(SharedData)
};

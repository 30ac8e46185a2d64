// A brightness or contrast change re-renders the artwork on the cache's thread and then rebuilds the window's
// controls. The window may be closed, and its processor destroyed, while that runs.

#include "EditorTestSupport.h"

#include <chrono>
#include <thread>

namespace kav41test
{
namespace
{
constexpr int kPassWaitMs = 60000;

// Waits (without running the message loop) until the cache's thread has finished every requested pass.
bool waitForCacheThread(SharedData& cache)
{
    for (int waited = 0; waited < kPassWaitMs; waited += 5)
    {
        if (!cache.isThreadRunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Pumps messages until the condition holds or the time is up.
template <typename Condition> bool pumpUntil(Condition condition)
{
    for (int waited = 0; waited < kPassWaitMs && !condition(); waited += 10)
        pumpMessages(10);
    return condition();
}

class ArtworkUpdate : public EditorTest
{
protected:
    void TearDown() override
    {
        // Leave the shared cache with neutral artwork for the other tests.
        images()->requestUpdate(0.0f, 0.0f, nullptr);
    }
};

TEST_F(ArtworkUpdate, TheWindowRebuildsOnTheMessageThreadWhenTheArtworkIsReady)
{
    KV41Processor processor;
    KV41Editor editor(processor);
    auto& window = editor.getWindow();

    window.requestArtworkUpdate(0.2f, 0.1f);
    ASSERT_TRUE(pumpUntil([&window] { return window.getArtworkRebuildCount() == 1; }));
    EXPECT_FLOAT_EQ(processor.sharedData->getBrightness(), 0.2f);
}

TEST_F(ArtworkUpdate, TwoWindowsRequestingAtOnceAreBothRebuilt)
{
    KV41Processor first, second;
    KV41Editor firstEditor(first), secondEditor(second);

    firstEditor.getWindow().requestArtworkUpdate(0.1f, 0.0f);
    secondEditor.getWindow().requestArtworkUpdate(0.3f, 0.0f);

    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return firstEditor.getWindow().getArtworkRebuildCount() == 1 &&
                   secondEditor.getWindow().getArtworkRebuildCount() == 1;
        }));
    EXPECT_FLOAT_EQ(first.sharedData->getBrightness(), 0.3f) << "the newest request is what the cache shows";
}

TEST_F(ArtworkUpdate, ClosingTheEditorDuringTheRenderTouchesNoDeadWindow)
{
    KV41Processor processor;
    auto editor = std::make_unique<KV41Editor>(processor);
    editor->getWindow().requestArtworkUpdate(-0.2f, 0.2f);

    // The cache's thread finishes its pass and its callback while the message thread is busy: it never waits for it.
    ASSERT_TRUE(waitForCacheThread(*processor.sharedData));
    editor.reset();
    pumpMessages(50); // the rebuild message finds no window

    editor = std::make_unique<KV41Editor>(processor);
    editor->getWindow().requestArtworkUpdate(-0.1f, 0.1f);
    editor.reset(); // closed while the cache renders
    ASSERT_TRUE(waitForCacheThread(*processor.sharedData));
    pumpMessages(50);

    // A new editor of the same instance still works and rebuilds on its own request.
    KV41Editor reopened(processor);
    reopened.getWindow().requestArtworkUpdate(0.0f, 0.0f);
    EXPECT_TRUE(pumpUntil([&reopened] { return reopened.getWindow().getArtworkRebuildCount() == 1; }));
}

TEST_F(ArtworkUpdate, DestroyingTheLastProcessorDuringTheRenderDoesNotDeadlock)
{
    images().reset(); // the processor below holds the only share of the cache
    {
        auto processor = std::make_unique<KV41Processor>();
        auto editor = std::make_unique<KV41Editor>(*processor);
        editor->getWindow().requestArtworkUpdate(0.25f, -0.25f);

        // The host deletes the editor, then the processor, on the message thread while the cache's thread runs.
        const auto started = std::chrono::steady_clock::now();
        editor.reset();
        processor.reset();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, std::chrono::seconds(30));
        pumpMessages(50);
    }
    images() = SharedData::getInstance();
}
} // namespace
} // namespace kav41test

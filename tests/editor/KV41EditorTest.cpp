// The editor frame: scale from width, the stored window size, the deferred "WindowSize" save and the corner reset.

#include "EditorTestSupport.h"

namespace kav41test
{
namespace
{
// Adds a reader for the WindowSize key that the editor saves into the product settings file.
class KV41EditorFrame : public EditorTest
{
protected:
    // Returns -1 when the file is absent or unparsable, or when the key is missing, so any
    // expected scale fails to match.
    double savedWindowSize()
    {
        auto xml = readProductSettings();
        return xml != nullptr ? xml->getDoubleAttribute("WindowSize", -1.0) : -1.0;
    }
};

TEST_F(KV41EditorFrame, ScaleFollowsTheWidthWithinHalfAndDouble)
{
    struct Case
    {
        int width;
        double scale;
    };
    // These pairs fit width / 1100 held between 0.5 and 2.0. For example 825 gives 0.75, 300 is
    // raised to 0.5 and 5000 is lowered to 2.0.
    const Case cases[] = {{300, 0.5}, {550, 0.5}, {825, 0.75}, {1100, 1.0}, {1650, 1.5}, {2200, 2.0}, {5000, 2.0}};

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(KV41Editor::scaleForWidth(c.width), c.scale) << c.width;
}

TEST_F(KV41EditorFrame, OpensAtTheStoredWindowSizeAndScalesTheWholeWindow)
{
    // The stored scale is written before the processor is built, so the processor reads 0.75 when
    // it starts. That gives 1100 x 0.75 = 825 and 715 x 0.75 = 536.25, which becomes 536.
    writeProductSettings("WindowSize=\"0.75\"");
    KV41Processor processor;
    KV41Editor editor(processor);

    EXPECT_EQ(editor.getWidth(), 825);
    EXPECT_EQ(editor.getHeight(), 536);
    auto& window = editor.getWindow();
    // The inner window keeps the design size at the origin and is shrunk only by its transform, so
    // its children keep their design coordinates.
    EXPECT_EQ(window.getWidth(), 1100);
    EXPECT_EQ(window.getHeight(), 715);
    EXPECT_EQ(window.getBounds().getPosition(), juce::Point<int>());
    EXPECT_EQ(window.getTransform(), juce::AffineTransform::scale(0.75f));
    // Mapping through the 0.75 transform gives a height of 536.25, hence the tolerance of 1.
    const auto shown = editor.getLocalArea(&window, window.getLocalBounds());
    EXPECT_EQ(shown.getWidth(), 825);
    EXPECT_NEAR(shown.getHeight(), 536, 1);
}

TEST_F(KV41EditorFrame, ResizeLimitsAndAspectRatio)
{
    KV41Processor processor;
    KV41Editor editor(processor);
    auto* constrainer = editor.getConstrainer();

    ASSERT_NE(constrainer, nullptr);
    // The limits are half and double the design size: 550 x 357 (357.5 cut down) and 2200 x 1430.
    // The aspect ratio is locked to 1100 : 715.
    EXPECT_EQ(constrainer->getMinimumWidth(), 550);
    EXPECT_EQ(constrainer->getMinimumHeight(), 357);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2200);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1430);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1100.0 / 715.0);
    EXPECT_TRUE(editor.isResizable());
    EXPECT_NE(editor.resizableCorner, nullptr);
}

TEST_F(KV41EditorFrame, ResizeSavesTheScaleOnceAfterTheDelayAndOnlyThatKey)
{
    // The processor reads MIDIchannel -1 here. The file is then rewritten before the save happens.
    writeProductSettings("WindowSize=\"1\" MIDIchannel=\"-1\"");
    KV41Processor processor;
    KV41Editor editor(processor);
    ASSERT_TRUE(editor.isSavePending()); // armed by the opening

    // Another instance changes a setting after this processor read the file.
    writeProductSettings("WindowSize=\"1\" MIDIchannel=\"7\" BBDNoise=\"0\"");

    // Until the timer fires the file still holds 1.0, which shows that the save waits rather than
    // happening on each resize.
    editor.setSize(1650, 1072);
    editor.setSize(1375, 893); // a continuous drag: the first resize's timer stays
    EXPECT_TRUE(editor.isSavePending());
    EXPECT_DOUBLE_EQ(savedWindowSize(), 1.0);

    // Calling timerCallback directly runs the pending save without waiting for the delay.
    editor.timerCallback();

    EXPECT_FALSE(editor.isSavePending());
    // 1375 / 1100 = 1.25, so the last size of the drag is saved and the earlier 1650 is not.
    EXPECT_DOUBLE_EQ(processor.windowSize, 1.25);
    auto xml = readProductSettings();
    ASSERT_NE(xml, nullptr);
    EXPECT_DOUBLE_EQ(xml->getDoubleAttribute("WindowSize"), 1.25);
    // The save merges WindowSize into the file as it is now, so the values another instance wrote
    // (MIDIchannel 7, BBDNoise 0) stay in place.
    EXPECT_EQ(xml->getIntAttribute("MIDIchannel"), 7) << "a newer setting of another instance was overwritten";
    EXPECT_EQ(xml->getIntAttribute("BBDNoise"), 0);
    EXPECT_FALSE(xml->hasAttribute("GlobalTuning")) << "keys the editor did not change are not written";

    // The next editor of a new instance opens at the saved size.
    KV41Processor second;
    KV41Editor reopened(second);
    // The new processor reads the saved 1.25, so the editor opens 1.25 x 1100 = 1375 wide.
    EXPECT_EQ(reopened.getWidth(), 1375);
}

TEST_F(KV41EditorFrame, OpeningWithoutResizeWritesNothing)
{
    writeProductSettings("WindowSize=\"0.75\"");
    KV41Processor processor;
    KV41Editor editor(processor);

    writeProductSettings("WindowSize=\"1.5\""); // another instance was resized meanwhile
    // The save armed when the editor opened fires here. Because nothing was resized, the 0.75 this
    // editor read must not replace the 1.5 now on disk.
    editor.timerCallback();

    EXPECT_DOUBLE_EQ(savedWindowSize(), 1.5);
}

TEST_F(KV41EditorFrame, CornerDoubleClickResetsToDesignSizeAndSaves)
{
    writeProductSettings("WindowSize=\"0.75\"");
    KV41Processor processor;
    KV41Editor editor(processor);
    editor.setSize(1650, 1072);
    ASSERT_TRUE(editor.isSavePending());
    auto& corner = *editor.resizableCorner;

    // A single click on the corner and a double click elsewhere change nothing.
    editor.mouseDown(mouseEventAt(corner, {2.0f, 2.0f}, {2.0f, 2.0f}, 1));
    // A click count of 2 on the window rather than the corner starts no reset.
    editor.mouseDown(mouseEventAt(editor.getWindow(), {500.0f, 300.0f}, {500.0f, 300.0f}, 2));
    EXPECT_TRUE(editor.isSavePending());

    // A double click on the corner only marks the reset as pending. The timer performs it.
    editor.mouseDown(mouseEventAt(corner, {2.0f, 2.0f}, {2.0f, 2.0f}, 2));
    EXPECT_TRUE(editor.isResetPending());

    // One tick applies the reset: design size, scale 1.0, the file set to 1.0, and both pending
    // flags cleared.
    editor.timerCallback();

    EXPECT_FALSE(editor.isResetPending());
    EXPECT_FALSE(editor.isSavePending()) << "the reset's own resize arms no second save";
    EXPECT_EQ(editor.getWidth(), 1100);
    EXPECT_EQ(editor.getHeight(), 715);
    EXPECT_DOUBLE_EQ(processor.windowSize, 1.0);
    EXPECT_EQ(editor.getWindow().getTransform(), juce::AffineTransform::scale(1.0f));
    EXPECT_DOUBLE_EQ(savedWindowSize(), 1.0);
}

TEST_F(KV41EditorFrame, ReopenedEditorKeepsTheInstanceScale)
{
    KV41Processor processor;
    {
        KV41Editor editor(processor);
        // 880 / 1100 = 0.8, the transform the reopened editor must show. The editor is destroyed
        // at the end of this block before any timer tick.
        editor.setSize(880, 572);
    }
    KV41Editor reopened(processor);
    EXPECT_EQ(reopened.getWidth(), 880);
    EXPECT_EQ(reopened.getWindow().getTransform(), juce::AffineTransform::scale(0.8f));
}
} // namespace
} // namespace kav41test

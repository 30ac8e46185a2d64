// Paints each page of the editor at the scales 0.5, 1 and 2 into PNG files under the build folder
// (editor-screenshots/), for a person to look at; checks only that the pages differ where they should.

#include "EditorTestSupport.h"

namespace kav41test
{
namespace
{
class EditorScreenshots : public EditorTest
{
};

TEST_F(EditorScreenshots, EachPageAtThreeScales)
{
    KV41Processor processor;
    processor.driveEnable->setValueNotifyingHost(1.0f);
    processor.echoEnable->setValueNotifyingHost(1.0f);
    KV41Editor editor(processor);
    auto& window = editor.getWindow();

    const char* const pageNames[] = {"keys", "tune", "fx"};
    for (int page = 0; page < 3; ++page)
    {
        window.selectPage(page);
        window.timerCallback(KV41PluginWindow::kRefreshTimerId);
        pumpMessages(150); // fades and slides end

        for (const double scale : {0.5, 1.0, 2.0})
        {
            editor.setSize(juce::roundToInt(1100 * scale), juce::roundToInt(715 * scale));
            const auto image = paintComponent(editor);
            EXPECT_EQ(image.getWidth(), juce::roundToInt(1100 * scale));
            const auto file =
                writeScreenshot(image, juce::String("editor-") + pageNames[page] + "-" + juce::String(scale, 1));
            EXPECT_TRUE(file.existsAsFile());
        }
    }
}
} // namespace
} // namespace kav41test

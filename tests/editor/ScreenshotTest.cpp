// Each page of the editor in a real window on the X display at the scales 0.5, 1 and 2, pictured as the X server shows
// it and written as PNG files under the build folder (editor-screenshots/) for a person to look at. Checks that the
// window has the scaled size, shows what the editor paints, and that the pages differ.

#include "EditorTestSupport.h"

#include "support/RealWindow.h"

namespace kav41test
{
namespace
{
class EditorScreenshots : public EditorTest
{
};

TEST_F(EditorScreenshots, EachPageAtThreeScalesInARealWindow)
{
    if (!hasXDisplay())
        GTEST_SKIP() << "needs an X display";

    KV41Processor processor;
    processor.driveEnable->setValueNotifyingHost(1.0f);
    processor.echoEnable->setValueNotifyingHost(1.0f);
    KV41Editor editor(processor);
    auto& window = editor.getWindow();
    showOnScreen(editor, {20, 20});

    const char* const pageNames[] = {"keys", "tune", "fx"};
    std::array<juce::Image, 3> pagesAtDesignSize;

    for (const double scale : {0.5, 1.0, 2.0})
    {
        editor.setSize(juce::roundToInt(1100 * scale), juce::roundToInt(715 * scale));

        for (int page = 0; page < 3; ++page)
        {
            window.selectPage(page);
            window.timerCallback(KV41PluginWindow::kRefreshTimerId);
            pumpMessages(150); // fades and slides end

            const auto shown = captureOnScreen(editor);
            ASSERT_TRUE(shown.isValid());
            EXPECT_EQ(shown.getWidth(), juce::roundToInt(1100 * scale));
            EXPECT_EQ(shown.getHeight(), juce::roundToInt(715 * scale));
            const auto file = writePng(shown, "editor-screenshots",
                                       juce::String("editor-") + pageNames[page] + "-" + juce::String(scale, 1));
            EXPECT_TRUE(file.existsAsFile());

            const auto painted = paintComponent(editor).convertedToFormat(juce::Image::RGB);
            EXPECT_GT(kav41test::matchingPixelShare(shown, painted.convertedToFormat(juce::Image::ARGB)), 0.97)
                << pageNames[page] << " at " << scale;

            if (scale == 1.0)
                pagesAtDesignSize[(size_t)page] = shown;
        }
    }

    EXPECT_LT(kav41test::matchingPixelShare(pagesAtDesignSize[0], pagesAtDesignSize[1]), 0.95);
    EXPECT_LT(kav41test::matchingPixelShare(pagesAtDesignSize[0], pagesAtDesignSize[2]), 0.95);
    EXPECT_LT(kav41test::matchingPixelShare(pagesAtDesignSize[1], pagesAtDesignSize[2]), 0.95);
    editor.removeFromDesktop();
}
} // namespace
} // namespace kav41test

// The options menu as the window builds it: its items and ticks, and what choosing each one does to the settings
// files, the editor, the artwork and the clipboard. Items are found by their captions and their actions run as the
// menu would run them.

#include "OptionsMenuSupport.h"

#include "support/SignalAnalysis.h"
#include "widgets/PopupMenuLauncher.h"
#include "widgets/RealtimeModifiers.h"

#include <cmath>

namespace kav41test
{
namespace
{
// Captions of the thirteen Brightness and Contrast steps in menu order; the caption at index i
// belongs with the value at index i of kStepValues, and stepsDescription and the rerender test
// depend on that pairing.
const juce::StringArray kStepCaptions{"-30%", "-25%", "-20%", "-15%", "-10%", "-5%", "0%",
                                      "+5%",  "+10%", "+15%", "+20%", "+25%", "+30%"};
// The float behind each caption; the tests compare these with exact equality, so a step written to
// the settings file and read back has to come back as this same float.
const std::array<float, 13> kStepValues{-0.3f, -0.25f, -0.2f, -0.15f, -0.1f, -0.05f, 0.0f,
                                        0.05f, 0.1f,   0.15f, 0.2f,   0.25f, 0.3f};

// Builds the expected text of a step submenu in describeMenu's braces layout and marks with "*"
// the step whose value exactly equals ticked. For example, 0.25f gives "{-30% | ... | +25%* |
// +30%}", while a value between steps such as 0.33f marks none.
juce::String stepsDescription(float ticked)
{
    juce::StringArray steps;
    for (size_t i = 0; i < kStepValues.size(); ++i)
        steps.add(kStepCaptions[(int)i] + (kStepValues[i] == ticked ? "*" : ""));
    return "{" + steps.joinIntoString(" | ") + "}";
}

TEST_F(OptionsMenu, OutsideAStandaloneAppTheMenuStartsWithBbdNoiseAndTicksTheCurrentState)
{
    // The expected text puts "--" for separators and Name>{...} for submenus; the defaults are BBD
    // Noise and Notifications on, Window Size 100%, and both display submenus at 0%.
    const juce::String expected =
        "BBD Noise* | -- | State>{Copy State | Paste State} | -- | Notifications* | Left-Handed Mouse | -- | "
        "GUI Acceleration | Display>{Brightness>" +
        stepsDescription(0.0f) + " | Contrast>" + stepsDescription(0.0f) +
        " | -- | Reset} | Window Size>{75% | 100%* | 125%} | -- | About";
    EXPECT_EQ(describeMenu(menu(), itemWithMarks, SubmenuLayout::inBraces).joinIntoString(" | "), expected);

    // Ticks are taken when the menu is built.
    processor.bbdNoise = false;
    processor.leftHandedMouse = true;
    processor.brightness = 0.25f;
    processor.contrast = -0.05f;
    // Notifications and GUI Acceleration are read from the maker-wide file rather than the
    // processor, so they are changed there; VT-pn1="0" clears the Notifications tick and
    // VT-AccelerateGUI="1" sets the acceleration tick.
    writeMakerSettings("VT-pn1=\"0\" VT-AccelerateGUI=\"1\"");
    // The rebuild is what picks up the changes above; Window Size still ticks 100% because nothing
    // touched it.
    window().initMorePopupMenu();
    EXPECT_EQ(describeMenu(menu(), itemWithMarks, SubmenuLayout::inBraces).joinIntoString(" | "),
              "BBD Noise | -- | State>{Copy State | Paste State} | -- | Notifications | Left-Handed Mouse* | -- | "
              "GUI Acceleration* | Display>{Brightness>" +
                  stepsDescription(0.25f) + " | Contrast>" + stepsDescription(-0.05f) +
                  " | -- | Reset} | Window Size>{75% | 100%* | 125%} | -- | About");
}

// One menu item and where choosing it lands: makerWide selects the maker file over the product
// file, key is the attribute name and written is the value expected in it.
struct KeyCase
{
    std::vector<const char*> path;
    bool makerWide;
    const char* key;
    double written;
};

TEST_F(OptionsMenu, EveryItemWritesItsKeyAndKeepsWhatOthersWroteMeanwhile)
{
    // Brightness and contrast expect the float step widened to double, because the attribute is
    // narrowed back to float before comparing; 0.05f as a double is not exactly 0.05.
    const std::vector<KeyCase> cases{
        {{"BBD Noise"}, false, "BBDNoise", 0.0},
        {{"Notifications"}, true, "VT-pn1", 0.0},
        {{"Left-Handed Mouse"}, true, "VT-LHMouse", 1.0},
        {{"GUI Acceleration"}, true, "VT-AccelerateGUI", 1.0},
        {{"Display", "Brightness", "+5%"}, false, "Brightness", (double)0.05f},
        {{"Display", "Contrast", "+15%"}, false, "Contrast", (double)0.15f},
        {{"Window Size", "75%"}, false, "WindowSize", 0.75},
        {{"Window Size", "125%"}, false, "WindowSize", 1.25},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::StringArray(c.path.data(), (int)c.path.size()).joinIntoString("/").toStdString());
        // Each case starts from a new editor on a processor that has reread both files, so the
        // expected value is what choosing produces from the defaults; for example, BBD Noise
        // starts on, so choosing it writes 0.
        reopen();

        // Another instance, or another product of the maker, writes a key after this window read the files.
        writeProductSettings("Unrelated=\"7\"");
        writeMakerSettings("Unrelated=\"8\"");

        choose(c.path);

        const auto product = readProductSettings();
        const auto maker = readMakerSettings();
        ASSERT_NE(product, nullptr);
        ASSERT_NE(maker, nullptr);
        const auto& written = c.makerWide ? *maker : *product;
        ASSERT_TRUE(written.hasAttribute(c.key));
        // Read back as the processor reads it.
        EXPECT_EQ((float)written.getDoubleAttribute(c.key), (float)c.written);
        // Both unrelated keys written after the reopen must survive, so the item has to merge its
        // key into what is on disk rather than write back what it read when the editor opened.
        EXPECT_EQ(product->getIntAttribute("Unrelated"), 7);
        EXPECT_EQ(maker->getIntAttribute("Unrelated"), 8);
        // A display step starts an artwork pass; it is let finish before the next reopen resets
        // the editor.
        pumpUntilArtworkSettles();
    }
}

TEST_F(OptionsMenu, FlagsToggleBackAndTheirTicksFollow)
{
    // Each flag is chosen twice with a rebuild after each choice, since ticks are only read when
    // the menu is built; the second choice must restore the original tick.
    for (const char* item : {"BBD Noise", "Notifications", "Left-Handed Mouse", "GUI Acceleration"})
    {
        SCOPED_TRACE(item);
        const bool before = findItem(menu(), {item})->isTicked;

        choose({item});
        window().initMorePopupMenu();
        EXPECT_NE(findItem(menu(), {item})->isTicked, before);

        choose({item});
        window().initMorePopupMenu();
        EXPECT_EQ(findItem(menu(), {item})->isTicked, before);
    }
}

TEST_F(OptionsMenu, BbdNoiseIsHeardOnlyWhileItIsOn)
{
    // No inputs and two outputs: the blocks carry only what the instrument produces on its own
    // with no note held.
    processor.setPlayConfigDetails(0, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    // Runs 200 blocks of 512 samples at 48 kHz, about 2.1 s, with an empty MIDI buffer, and
    // returns the RMS of the left channel of the last block only.
    const auto silenceLevel = [this]
    {
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        double level = 0.0;
        for (int i = 0; i < 200; ++i) // about two seconds: the noise level glides, the filters settle
        {
            processor.processBlock(block, midi);
            level = rms(block.getReadPointer(0), block.getNumSamples());
        }
        return level;
    };

    ASSERT_TRUE(processor.bbdNoise);
    const double withNoise = silenceLevel();
    // The -140 dB bound only tells the noise apart from silence; it sits far below the hiss level
    // given in the message.
    EXPECT_GT(gainToDb(withNoise), -140.0) << "the BBD lines hiss at about -90 dB with no note held";

    choose({"BBD Noise"});
    EXPECT_FALSE(processor.bbdNoise);
    // Switching the noise off must cut the level to under 1% of the noisy level, at least 40 dB
    // down.
    EXPECT_LT(silenceLevel(), withNoise * 0.01);

    choose({"BBD Noise"});
    // Switching it on again must bring back at least half the earlier level, within about 6 dB.
    EXPECT_GT(silenceLevel(), withNoise * 0.5);
}

// A Window Size caption with the editor size and scale it should give; the sizes are the 1100×715
// design size times the scale with the fraction dropped, e.g. 715 × 1.25 = 893.75 gives 893.
struct SizeCase
{
    const char* caption;
    int width, height;
    double scale;
};

TEST_F(OptionsMenu, WindowSizesGiveTheEditorItsSizeAndSaveItAtOnce)
{
    // 100% comes last so the fixture ends at the default size, and every case moves away from the
    // size before it.
    for (const auto& c :
         {SizeCase{"75%", 825, 536, 0.75}, SizeCase{"125%", 1375, 893, 1.25}, SizeCase{"100%", 1100, 715, 1.0}})
    {
        SCOPED_TRACE(c.caption);
        choose({"Window Size", c.caption});

        EXPECT_EQ(editor->getWidth(), c.width);
        EXPECT_EQ(editor->getHeight(), c.height);
        // The scale lives in the window's transform (its x factor); the window keeps its design
        // size and only the editor's bounds change.
        EXPECT_FLOAT_EQ(window().getTransform().mat00, (float)c.scale);
        EXPECT_EQ(window().getWidth(), 1100) << "the window keeps its design size and is scaled";
        EXPECT_EQ(readProductSettings()->getDoubleAttribute("WindowSize"), c.scale);
        EXPECT_FALSE(editor->isSavePending()) << "the choice is saved at once, not again 1500 ms later";

        window().initMorePopupMenu();
        EXPECT_TRUE(findItem(menu(), {"Window Size", c.caption})->isTicked);
    }
}

TEST_F(OptionsMenu, TheWindowSizeTickFollowsAFreeResize)
{
    // Pairs of window size and the caption expected to be ticked. Ticks cover ranges rather than
    // exact values: 0.9 still ticks 75%, 0.99 and 1.01 tick 100%, and 1.02 ticks 125%. For 0.4 and
    // 2.5 the empty caption means no item is ticked.
    const std::vector<std::pair<double, const char*>> cases{
        {0.5, "75%"},   {0.9, "75%"},  {0.99, "100%"}, {1.005, "100%"}, {1.01, "100%"},
        {1.02, "125%"}, {1.6, "125%"}, {2.0, "125%"},  {0.4, ""},       {2.5, ""}};
    for (const auto& [size, ticked] : cases)
    {
        SCOPED_TRACE(size);
        processor.windowSize = size;
        window().initMorePopupMenu();
        for (const char* caption : {"75%", "100%", "125%"})
            EXPECT_EQ(findItem(menu(), {"Window Size", caption})->isTicked, juce::String(caption) == ticked) << caption;
    }

    // A resize by the user's drag sets the size the ticks read.
    editor->setSize(990, 643);
    // 990 is 0.9 of the 1100 design width (715 × 0.9 = 643.5 gives 643), which the cases above
    // show ticks 75%.
    window().initMorePopupMenu();
    EXPECT_TRUE(findItem(menu(), {"Window Size", "75%"})->isTicked);
}

TEST_F(OptionsMenu, AStepReadBackFromTheSettingsFileTicksAgain)
{
    // Every step's value survives the file (EveryStepRerendersTheArtworkBehindTheLoadingOverlay); here a new instance
    // reads two of them and ticks them.
    choose({"Display", "Brightness", "+15%"});
    choose({"Display", "Contrast", "-5%"});
    pumpUntilArtworkSettles();

    // The second processor and editor are built after the writes, so their values and ticks can
    // only come from what the first one saved.
    KV41Processor reread;
    KV41Editor rereadEditor(reread);
    EXPECT_EQ(reread.brightness, 0.15f);
    EXPECT_EQ(reread.contrast, -0.05f);
    EXPECT_TRUE(findItem(rereadEditor.getWindow().optionsMenu, {"Display", "Brightness", "+15%"})->isTicked);
    EXPECT_TRUE(findItem(rereadEditor.getWindow().optionsMenu, {"Display", "Contrast", "-5%"})->isTicked);
}

TEST_F(OptionsMenu, AValueBetweenTheStepsTicksNoneAndAnyStepReplacesIt)
{
    // 0.33 and -0.07 both lie between steps, so no caption in either submenu may be ticked.
    writeProductSettings("Brightness=\"0.33\" Contrast=\"-0.07\"");
    reopen();
    ASSERT_FLOAT_EQ(processor.brightness, 0.33f);
    pumpUntilArtworkSettles();

    for (const char* submenu : {"Brightness", "Contrast"})
        for (const auto& caption : kStepCaptions)
            EXPECT_FALSE(findItem(menu(), {"Display", submenu, caption.toRawUTF8()})->isTicked) << caption;

    // A step replaces the in-between value exactly, and the rebuilt menu ticks it.
    choose({"Display", "Brightness", "-10%"});
    EXPECT_EQ(processor.brightness, -0.1f);
    window().initMorePopupMenu();
    EXPECT_TRUE(findItem(menu(), {"Display", "Brightness", "-10%"})->isTicked);
    pumpUntilArtworkSettles();
}

TEST_F(OptionsMenu, ResetSetsBrightnessAndContrastToZero)
{
    choose({"Display", "Brightness", "+20%"});
    pumpUntilArtworkSettles();
    // Another instance changed the contrast in the file; this one never did.
    writeProductSettings("Brightness=\"0.2\" Contrast=\"0.3\"");

    // Reset writes zero for both keys, even the contrast this instance never changed, overriding
    // the 0.3 the other instance wrote.
    choose({"Display", "Reset"});
    EXPECT_EQ(processor.brightness, 0.0f);
    EXPECT_EQ(processor.contrast, 0.0f);
    EXPECT_EQ(readProductSettings()->getDoubleAttribute("Brightness", -1.0), 0.0);
    EXPECT_EQ(readProductSettings()->getDoubleAttribute("Contrast", -1.0), 0.0);
    // The shared data the artwork is drawn from only reads zero after the pass, so the wait comes
    // first.
    ASSERT_TRUE(pumpUntilArtworkSettles());
    EXPECT_EQ(processor.sharedData->getBrightness(), 0.0f);
    EXPECT_EQ(processor.sharedData->getContrast(), 0.0f);
}

// Mean and spread of the background artwork's luminance.
std::pair<double, double> luminanceStatistics(const juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0, sumOfSquares = 0.0;
    int count = 0;
    // Samples every third pixel in each direction, about a ninth of the image, which is enough to
    // compare one step's mean and spread with the next.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
        {
            const auto colour = pixels.getPixelColour(x, y);
            // Rec. 601 luma weights on 0–255 channel values, so luminance runs from 0 to 255.
            const double luminance = 0.299 * colour.getRed() + 0.587 * colour.getGreen() + 0.114 * colour.getBlue();
            sum += luminance;
            sumOfSquares += luminance * luminance;
            ++count;
        }
    const double mean = sum / count;
    // The spread is the population standard deviation, taken as the square root of the mean of the
    // squares minus the squared mean.
    return {mean, std::sqrt(sumOfSquares / count - mean * mean)};
}

TEST_F(OptionsMenu, EveryStepRerendersTheArtworkBehindTheLoadingOverlay)
{
    for (const char* submenu : {"Brightness", "Contrast"})
    {
        // Starts below any possible mean or spread, so the first step's measurement passes.
        double previous = -1.0;
        for (const auto& caption : kStepCaptions)
        {
            SCOPED_TRACE(juce::String(submenu) + " " + caption);
            // The count taken before choosing lets the wait below tell this step's rebuild apart
            // from an earlier one.
            const int rebuilds = window().getArtworkRebuildCount();

            choose({"Display", submenu, caption.toRawUTF8()});
            // The processor reads the file's value back as the same float.
            const float step = kStepValues[(size_t)kStepCaptions.indexOf(caption)];
            EXPECT_EQ((float)readProductSettings()->getDoubleAttribute(submenu), step);
            EXPECT_EQ(juce::String(submenu) == "Brightness" ? processor.brightness : processor.contrast, step);
            // These are checked right after the choice, before any message is pumped: the overlay
            // is showing, its timer runs, and it covers the whole window.
            EXPECT_TRUE(window().loadingOverlay.isVisible());
            EXPECT_TRUE(window().loadingOverlay.isTimerRunning());
            EXPECT_EQ(window().loadingOverlay.getBounds(), window().getLocalBounds());

            ASSERT_TRUE(pumpUntil([&] { return window().getArtworkRebuildCount() > rebuilds; }, kSlowWaitMs));
            EXPECT_FALSE(window().loadingOverlay.isVisible());
            EXPECT_FALSE(window().loadingOverlay.isTimerRunning());

            // Brighter steps lift the mean, stronger contrast widens the spread.
            const auto [mean, spread] = luminanceStatistics(window().backgroundImage.getImage());
            const double measured = juce::String(submenu) == "Brightness" ? mean : spread;
            // Steps run from -30% to +30%, so each measurement must strictly exceed the last; two
            // steps that render alike fail here.
            EXPECT_GT(measured, previous);
            previous = measured;
        }
        // Resetting between the submenus makes the contrast sweep start from zero brightness.
        choose({"Display", "Reset"});
        ASSERT_TRUE(pumpUntilArtworkSettles());
    }
}

TEST_F(OptionsMenu, TheOverlayCoversTheWindowWhileTheArtworkRenders)
{
    choose({"Display", "Brightness", "+30%"});
    // Painted before any pumping, while the overlay still covers the window; the second screenshot
    // comes after the pass.
    writeScreenshot(paintComponent(window()), "options-rendering-overlay");
    pumpUntilArtworkSettles();
    writeScreenshot(paintComponent(window()), "options-brightness-plus-30");
    choose({"Display", "Reset"});
    pumpUntilArtworkSettles();
}

TEST_F(OptionsMenu, LeftHandedMouseSwapsTheButtonsOfEveryControl)
{
    // The interceptor counts menus instead of showing them, which turns a control opening its menu
    // into something the test can count.
    int menusShown = 0;
    orvane::PopupMenuLauncher::setInterceptor([&](const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                                  orvane::PopupMenuLauncher::Callback) { ++menusShown; });
    auto& tone = *window().findKnob("Tone");
    auto& organII = *window().findButton("Organ II");
    const auto pressWithLeftButton = [&](juce::Component& control)
    {
        // Makes the press and release carry the left-button modifier.
        const orvane::RealtimeModifiers::ScopedOverride held(juce::ModifierKeys::leftButtonModifier);
        control.mouseDown(mouseEventAt(control, {5.0f, 5.0f}, {5.0f, 5.0f}));
        control.mouseUp(mouseEventAt(control, {5.0f, 5.0f}, {5.0f, 5.0f}));
    };

    pressWithLeftButton(tone);
    pressWithLeftButton(organII);
    // With the right-handed default, a left press on either control opens no menu.
    EXPECT_EQ(menusShown, 0);

    choose({"Left-Handed Mouse"});
    pressWithLeftButton(tone);
    pressWithLeftButton(organII);
    EXPECT_EQ(menusShown, 2) << "the left button now opens the controls' menus";
    // The tabs and the FX master button each hold their own leftHanded flag, and the same choice
    // sets all of them.
    for (auto* tab : {&window().keysTab, &window().tuneTab, &window().fxTab, &window().fxMasterButton})
        EXPECT_TRUE(tab->leftHanded);

    // The tuning panel and a reopened editor take the setting too.
    reopen();
    EXPECT_TRUE(processor.leftHandedMouse);
    pressWithLeftButton(*window().findKnob("Tone"));
    EXPECT_EQ(menusShown, 3);
    // Removes the interceptor so it does not stay installed for later tests.
    orvane::PopupMenuLauncher::setInterceptor(nullptr);
}

TEST_F(OptionsMenu, GuiAccelerationTicksTheFileButLeavesTheContextUntilChosen)
{
    // The component the OpenGL context is attached to, or nullptr while it is detached.
    const auto attachedTo = [this] { return window().openGLContext.getTargetComponent(); };
    EXPECT_EQ(attachedTo(), nullptr);

    // Another instance switched it on: the next menu shows it, this window's context stays as it was.
    writeMakerSettings("VT-AccelerateGUI=\"1\"");
    window().initMorePopupMenu();
    EXPECT_TRUE(findItem(menu(), {"GUI Acceleration"})->isTicked);
    EXPECT_EQ(attachedTo(), nullptr);

    // The item flips the tick this window's menu showed, which the file had set, so it writes 0
    // and leaves the context detached.
    choose({"GUI Acceleration"});
    EXPECT_EQ(readMakerSettings()->getIntAttribute("VT-AccelerateGUI", -1), 0);
    EXPECT_EQ(attachedTo(), nullptr);

    // The context draws the editor, the window's top-level component.
    choose({"GUI Acceleration"});
    EXPECT_EQ(readMakerSettings()->getIntAttribute("VT-AccelerateGUI", -1), 1);
    EXPECT_EQ(attachedTo(), editor.get());
    // A third choice turns acceleration off again and detaches the context.
    choose({"GUI Acceleration"});
    EXPECT_EQ(attachedTo(), nullptr);
}

TEST_F(OptionsMenu, TheNotificationsItemWritesTheInverseOfWhatItShowed)
{
    // The tick is what the file held when the menu was built; choosing writes its inverse whatever came since.
    writeMakerSettings("VT-pn1=\"0\"");
    window().initMorePopupMenu();
    // A copy of the item taken while the file held 0, so its action belongs to the unticked state.
    const auto item = *findItem(menu(), {"Notifications"});
    EXPECT_FALSE(item.isTicked);
    writeMakerSettings("VT-pn1=\"1\"");
    // The action writes the inverse of its own tick, which is 1, regardless of the 1 already in
    // the file.
    item.action();
    EXPECT_EQ(readMakerSettings()->getIntAttribute("VT-pn1", -1), 1);
}

TEST_F(OptionsMenu, AboutShowsTheAboutPanel)
{
    EXPECT_FALSE(window().aboutWindow.isVisible());
    choose({"About"});
    pumpMessages(100);
    EXPECT_TRUE(window().aboutWindow.isVisible());
}

TEST_F(OptionsMenu, AnItemChosenAfterTheEditorClosedDoesNothing)
{
    // The menu runs an item's action after it has closed; the host may close the editor in between.
    const auto bbdNoise = *findItem(menu(), {"BBD Noise"});
    const auto size = *findItem(menu(), {"Window Size", "125%"});
    // Resetting the editor frees the window and its menu; the items copied above keep their
    // actions, which still run below.
    editor.reset();

    bbdNoise.action();
    size.action();
    // Neither action may change anything: BBD Noise stays on, the size stays 1.0, and no BBDNoise
    // key is written, with a missing file counting as unwritten.
    EXPECT_TRUE(processor.bbdNoise);
    EXPECT_EQ(processor.windowSize, 1.0);
    EXPECT_FALSE(readProductSettings() != nullptr && readProductSettings()->hasAttribute("BBDNoise"));
}

TEST_F(OptionsMenu, TheOptionsButtonShowsAFreshMenuAtTheButton)
{
    const juce::PopupMenu* shown = nullptr;
    juce::PopupMenu captured;
    juce::Component* target = nullptr;
    orvane::PopupMenuLauncher::setInterceptor(
        [&](const juce::PopupMenu& m, const juce::PopupMenu::Options& options, orvane::PopupMenuLauncher::Callback)
        {
            shown = &m;
            captured = m;
            target = options.getTargetComponent();
        });

    // Changed after the window built its menu, so an unticked BBD Noise in the shown menu proves
    // the button rebuilt it.
    processor.bbdNoise = false; // changed since the window built its menu
    window().optionsButton.triggerClick();
    pumpUntil([&shown] { return shown != nullptr; }, kSlowWaitMs);
    orvane::PopupMenuLauncher::setInterceptor(nullptr);

    // The shown menu is the window's own menu object; captured is a copy taken inside the
    // interceptor, holding the menu as it was when shown.
    EXPECT_EQ(shown, &menu());
    EXPECT_EQ(target, &window().optionsButton);
    EXPECT_FALSE(findItem(captured, {"BBD Noise"})->isTicked);
}
} // namespace
} // namespace kav41test

// The editor embedded in a real X11 window, as a host embeds it: create, set_parent, show, run the host's loop on
// the plug-in's registered fds and timers, hide, destroy. Needs an X server (CTest runs it under xvfb-run).

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kav41claptest
{
namespace
{
constexpr const char* kPluginId = "com.Vantreo.KAV-41";
// How long the first test pumps the host's loop after show before it inspects the parent window;
// the editor has to have painted by then.
constexpr auto kShowTime = std::chrono::milliseconds(500);

// Like a real host, the test records X errors instead of letting Xlib's default handler end the process. Without a
// window manager some window-manager atoms do not exist, so requests naming them fail with BadAtom.
std::vector<int> xErrorCodes;

// Returning 0 tells Xlib the error is handled, so the process keeps running; TearDown later fails
// the test for every recorded code that is not BadAtom.
int recordXError(Display*, XErrorEvent* event)
{
    xErrorCodes.push_back(event->error_code);
    return 0;
}

// Returns how many direct children the parent has, or -1 if XQueryTree fails; XSync first makes
// the server handle this connection's queued requests so the count reflects them.
int childWindowCount(Display* display, Window parent)
{
    XSync(display, False);
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return -1;
    // The child list is allocated by Xlib and must be freed here; it can be null when there are no
    // children.
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}

// The share of the window's pixels that are not black (the parent's own background).
double paintedShare(Display* display, Window window, unsigned int width, unsigned int height)
{
    XSync(display, False);
    // A null image yields a share of 0, which fails the caller's check for more than half.
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0.0;

    std::size_t painted = 0;
    // Samples every fourth pixel in each direction, and a pixel value of 0 counts as unpainted.
    for (unsigned int y = 0; y < height; y += 4)
        for (unsigned int x = 0; x < width; x += 4)
            painted += XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) != 0 ? 1 : 0;
    XDestroyImage(image);
    // The divisor is the number of sampled pixels: for 800 by 600 it is 200 * 150 = 30000, and for
    // a width of 801 the columns 0, 4, …, 800 give (801 + 3) / 4 = 201.
    return static_cast<double>(painted) / (((width + 3) / 4) * ((height + 3) / 4));
}
} // namespace

// The parameter names the environment variable that holds the module path.
class ClapGui : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        path = modulePathFrom(GetParam());
        if (path.empty())
            GTEST_SKIP() << GetParam() << " is not set";

        // The handler is installed before any connection opens, so errors from every request are
        // recorded; the vector is shared across tests, so earlier records are cleared.
        XSetErrorHandler(recordXError);
        xErrorCodes.clear();
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        // Up to five attempts with 200 ms pauses between them, about 800 ms in all, for a display
        // that does not accept connections yet.
        for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            display = XOpenDisplay(nullptr);
        }
        ASSERT_NE(display, nullptr) << "cannot open " << std::getenv("DISPLAY");

        const int screen = DefaultScreen(display);
        // An 800 by 600 window with a black background, which paintedShare treats as unpainted; it
        // is mapped and synced so the server holds it before set_parent names it.
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 800, 600, 0,
                                     BlackPixel(display, screen), BlackPixel(display, screen));
        XMapWindow(display, parent);
        XSync(display, False);
    }

    void TearDown() override
    {
        for (int code : xErrorCodes)
            EXPECT_EQ(code, BadAtom) << "X errors other than missing window-manager atoms";

        // The window and connection are released only when SetUp got as far as opening the
        // display.
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    // What a host does to open an editor: create it, size its own window to the editor's size, embed and show it.
    ::testing::AssertionResult openEditor(const clap_plugin_t* p, const clap_plugin_gui_t* gui, std::uint32_t& width,
                                          std::uint32_t& height)
    {
        // Steps run in the host's order; the first one that fails ends the call with its name, and
        // later steps are not tried.
        if (!gui->create(p, CLAP_WINDOW_API_X11, false))
            return ::testing::AssertionFailure() << "create";
        if (!gui->get_size(p, &width, &height))
            return ::testing::AssertionFailure() << "get_size";
        // The parent takes the editor's size so that paintedShare measures only the editor's area.
        XResizeWindow(display, parent, width, height);

        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        if (!gui->set_parent(p, &window))
            return ::testing::AssertionFailure() << "set_parent";
        if (!gui->show(p))
            return ::testing::AssertionFailure() << "show";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult openEditor(const clap_plugin_t* p, const clap_plugin_gui_t* gui)
    {
        // For callers that do not need the editor's size.
        std::uint32_t width = 0, height = 0;
        return openEditor(p, gui, width, height);
    }

    std::string path;
    Display* display = nullptr;
    Window parent = 0;
    // The tests read the host's timer and fd registrations and its count of registrations made
    // from the wrong thread.
    TestHost host;
};

TEST_P(ClapGui, EmbedShowRunHideDestroy)
{
    ModuleLoader module(path);
    ASSERT_TRUE(module.isLoaded()) << module.getError();

    // Each round makes a fresh instance from the same loaded module, so the second editor must
    // work after the first one's teardown.
    for (int round = 0; round < 2; ++round) // a second editor after the first one went away
    {
        SCOPED_TRACE(round);
        PluginInstance instance(module, host, kPluginId);
        ASSERT_TRUE(instance);
        const auto* p = instance.get();
        ASSERT_TRUE(p->init(p));
        const auto* gui = instance.gui();

        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(openEditor(p, gui, width, height));
        EXPECT_FALSE(host.timers.empty());
        EXPECT_FALSE(host.fds.empty()) << "the X connection is polled by the host";
        EXPECT_EQ(host.wrongThreadRegistrations, 0);

        EXPECT_GT(host.pump(p, kShowTime), 0);
        EXPECT_EQ(childWindowCount(display, parent), 1) << "the editor's window sits in the host's window";
        // The instrument's artwork has black areas of its own (key gaps, shadows): half the window painted is plenty.
        EXPECT_GT(paintedShare(display, parent, width, height), 0.5) << "the host's loop let the editor paint";

        ASSERT_TRUE(gui->hide(p));
        // A short pump after hide lets the editor handle pending events before destroy, which must
        // leave no timers, fds or child window behind.
        host.pump(p, std::chrono::milliseconds(50));
        gui->destroy(p);
        EXPECT_TRUE(host.timers.empty());
        EXPECT_TRUE(host.fds.empty());
        EXPECT_EQ(childWindowCount(display, parent), 0) << "destroy removes the editor's window";
    }
}

TEST_P(ClapGui, PluginDestroyedWithTheEditorShowing)
{
    ModuleLoader module(path);
    ASSERT_TRUE(module.isLoaded()) << module.getError();
    PluginInstance instance(module, host, kPluginId);
    const auto* p = instance.get();
    // Activated at 48000 Hz with blocks of 1 to 256 frames; the editor is shown and pumped, and
    // then the plug-in is destroyed without hide or gui destroy.
    ASSERT_TRUE(p->init(p) && p->activate(p, 48000.0, 1, 256));
    ASSERT_TRUE(openEditor(p, instance.gui()));
    host.pump(p, std::chrono::milliseconds(100));

    instance.destroy();
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
    EXPECT_EQ(childWindowCount(display, parent), 0);
}

TEST_P(ClapGui, EditorOpensAndClosesTwentyTimesWhileAudioRuns)
{
    ModuleLoader module(path);
    ASSERT_TRUE(module.isLoaded()) << module.getError();
    PluginInstance instance(module, host, kPluginId);
    const auto* p = instance.get();
    ASSERT_TRUE(p->init(p) && p->activate(p, 48000.0, 1, 256));
    const auto* gui = instance.gui();
    ASSERT_NE(gui, nullptr);

    // stop ends the audio loop, sane is cleared on any bad result, and started is set even when
    // start_processing fails so the main thread's wait below ends.
    std::atomic<bool> stop{false}, sane{true}, started{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            host.audioThread = std::this_thread::get_id();
            if (!p->start_processing(p))
            {
                sane = false;
                started = true;
                return;
            }
            started = true;
            InputEvents chord;
            // Notes 60, 64 and 67 at velocity 0.8 go in the first block only; every later block
            // has no events.
            for (int key : {60, 64, 67})
                chord.noteOn(0, key, 0.8);
            for (int b = 0; !stop; ++b)
            {
                if (instance.process(256, b == 0 ? chord : InputEvents{}) != CLAP_PROCESS_CONTINUE)
                    sane = false;
                for (const auto& channel : instance.output)
                    for (float sample : channel)
                        if (!std::isfinite(sample) || std::abs(sample) > 3.0f)
                            sane = false;
                ++blocks;
            }
            p->stop_processing(p);
        });
    while (!started)
        std::this_thread::yield();

    // Rounds stop early once the audio thread reports a problem; sane itself is checked after the
    // join.
    for (int round = 0; round < 20 && sane; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(openEditor(p, gui));

        const int before = blocks.load();
        EXPECT_GT(host.pump(p, std::chrono::milliseconds(80)), 0);
        EXPECT_EQ(childWindowCount(display, parent), 1);

        ASSERT_TRUE(gui->hide(p));
        gui->destroy(p);
        EXPECT_EQ(childWindowCount(display, parent), 0);
        // Waits for at least two more audio blocks than were done before the pump, so every round
        // overlaps with processing.
        while (blocks.load() < before + 2)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    EXPECT_TRUE(sane);
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
}

// Runs once for each variable name; the name generator drops the first six characters, turning
// "KAV41_CLAP_MODULE" into "CLAP_MODULE".
INSTANTIATE_TEST_SUITE_P(Modules, ClapGui, ::testing::Values("KAV41_CLAP_TEST_MODULE", "KAV41_CLAP_MODULE"),
                         [](const auto& info) { return std::string(info.param).substr(6); });
} // namespace kav41claptest

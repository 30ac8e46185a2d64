// The effect-routing rack: drags reorder the panels by the slot rule and the release writes the processor's order.

#include "EditorTestSupport.h"
#include "support/OfflineRender.h"
#include "widgets/RealtimeModifiers.h"

#include <cmath>
#include <vector>

namespace kav41test
{
namespace
{
using Order = RoutingWindow::Order;

// Effect ids index rack.modules and fill an Order. The default order {0,1,2,3} puts echo first and
// spring last.
constexpr int kEcho = 0, kDrive = 1, kPhaser = 2, kSpring = 3;

Order processorOrder(KV41Processor& processor)
{
    return processor.getEffectOrder();
}

void setProcessorOrder(KV41Processor& processor, const Order& order)
{
    processor.setEffectOrder(order);
}

// Presses a panel, drags it through the given horizontal offsets (a drag tick after each) and releases it at the last.
void dragPanel(RoutingWindow& rack, Module& panel, const std::vector<int>& offsets)
{
    // Each position is the press point plus the offset, not a running sum, so offsets {400, 0} end
    // back where the panel started. The panel's timerCallback runs after every drag so movement
    // proceeds tick by tick.
    const auto start = panel.getBounds().getCentre().toFloat();
    panel.mouseDown(mouseEventAt(rack, start, start));

    juce::Point<float> position = start;
    for (const int dx : offsets)
    {
        position = start + juce::Point<float>(static_cast<float>(dx), 0.0f);
        panel.mouseDrag(mouseEventAt(rack, position, start));
        panel.timerCallback();
    }

    // The release happens at the last dragged position; with an empty offset list, that is the
    // press point.
    panel.mouseUp(mouseEventAt(rack, position, start));
}

class RoutingRack : public EditorTest
{
protected:
    // The rack is 919 px wide; the drag test depends on this, because a dragged panel stops 115 px
    // before this right edge.
    RoutingRack() { rack.setBounds(122, 541, 919, 175); }

    // The panels' effect ids from left to right, as they are placed.
    Order shownOrder()
    {
        // Unfilled slots stay 0, so a layout that stacks two panels in one slot shows up as a
        // wrong order.
        Order shown{};
        for (int id = 0; id < 4; ++id)
        {
            auto* panel = rack.modules[(size_t)id];
            // Cancelling with true ends any slide at its target, so positions read below are final
            // rather than mid-animation.
            panel->animator.cancelAllAnimations(true);
            // The starting layout puts panel i at x = i*230 - 6, so adding 6 brings each left edge
            // to a multiple of the panel width. For example, x = 224 gives slot 1. jlimit keeps a
            // stray position within 0..3.
            const int slot = (panel->getX() + 6) / Module::kWidth;
            shown[(size_t)juce::jlimit(0, 3, slot)] = id;
        }
        return shown;
    }

    KV41Processor processor;
    RoutingWindow rack{processor};
};

TEST(RoutingSlotRule, BoundaryIndexFromTheLeftEdge)
{
    struct Case
    {
        int x, boundary;
    };
    // round((x + 1) / 230) with halves away from zero, limited to 0..4.
    const Case cases[] = {{-115, 0}, {-6, 0}, {113, 0}, {114, 1}, {344, 2}, {573, 2}, {574, 3}, {804, 4}, {2000, 4}};

    // Exact halves pick the higher boundary: x = 114 gives 115/230 = 0.5 and so 1, and x = 574
    // gives 2.5 and so 3, while 113 and 573 stay below. x = 2000 gives about 8.7, which is limited
    // to 4.
    for (const auto& c : cases)
        EXPECT_EQ(Module::slotForPosition(c.x), c.boundary) << c.x;
}

TEST_F(RoutingRack, PanelsStartInTheProcessorsOrder)
{
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(rack.modules[(size_t)id]->getBounds(), juce::Rectangle<int>(id * 230 - 6, 5, 230, 152)) << id;
    EXPECT_EQ(rack.modules[0]->name, "ECHO");
    EXPECT_EQ(rack.modules[3]->name, "SPRING");
}

TEST_F(RoutingRack, DragsReorderByTheSlotRule)
{
    struct Case
    {
        const char* what;
        Order start;
        int panel;
        std::vector<int> offsets;
        Order expected;
    };
    // Traced on left edges: echo at -6 dragged 350 reaches 344, boundary 2, so it lands after
    // drive, {1,0,2,3}. Dragged 120 it reaches 114, boundary 1, which is its own place. Spring at
    // 684 dragged -111 reaches 573, boundary 2, so {0,1,3,2}; dragged -110 it reaches 574, whose
    // 2.5 rounds to 3, leaving it in place.
    const Case cases[] = {
        {"echo to the far right", {{0, 1, 2, 3}}, kEcho, {900}, {{1, 2, 3, 0}}},
        {"echo to the far right in small steps", {{0, 1, 2, 3}}, kEcho, {100, 250, 350, 500, 650, 810}, {{1, 2, 3, 0}}},
        {"echo 120 px right: boundary 1", {{0, 1, 2, 3}}, kEcho, {120}, {{0, 1, 2, 3}}},
        {"echo 350 px right: boundary 2", {{0, 1, 2, 3}}, kEcho, {350}, {{1, 0, 2, 3}}},
        {"spring 111 px left: boundary 2", {{0, 1, 2, 3}}, kSpring, {-111}, {{0, 1, 3, 2}}},
        {"spring 110 px left: 2.5 rounds up", {{0, 1, 2, 3}}, kSpring, {-110}, {{0, 1, 2, 3}}},
        {"phaser to the far left", {{0, 1, 2, 3}}, kPhaser, {-600}, {{2, 0, 1, 3}}},
        {"released where it started", {{0, 1, 2, 3}}, kDrive, {0}, {{0, 1, 2, 3}}},
        {"there and back", {{0, 1, 2, 3}}, kDrive, {400, 0}, {{0, 1, 2, 3}}},
        {"from a reversed rack, echo to the far left", {{3, 2, 1, 0}}, kEcho, {-900}, {{0, 3, 2, 1}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case writes its start order and lays out again, so cases do not depend on each
        // other. ASSERT ends the case if the layout did not adopt that order.
        setProcessorOrder(processor, c.start);
        rack.layoutModules();
        ASSERT_EQ(shownOrder(), c.start);

        dragPanel(rack, *rack.modules[(size_t)c.panel], c.offsets);

        // After the release, the processor, the rack's own order and the panel positions must
        // agree. The drop indicator must be hidden, and no panel may be left dragging.
        EXPECT_EQ(processorOrder(processor), c.expected);
        EXPECT_EQ(rack.order, c.expected);
        EXPECT_EQ(shownOrder(), c.expected);
        EXPECT_FALSE(rack.indicator.isVisible());
        for (auto* panel : rack.modules)
            EXPECT_FALSE(panel->dragging);
    }
}

TEST_F(RoutingRack, ADragDoesNotWriteTheProcessorBeforeTheRelease)
{
    auto& echo = *rack.modules[kEcho];
    const auto start = echo.getBounds().getCentre().toFloat();
    echo.mouseDown(mouseEventAt(rack, start, start));
    echo.mouseDrag(mouseEventAt(rack, start + juce::Point<float>(810.0f, 0.0f), start));
    echo.timerCallback();
    // The left edge is -6 + 810 = 804 after the first move, which is already the limit 919 - 115.
    // The next 2 px must leave it there.
    echo.mouseDrag(mouseEventAt(rack, start + juce::Point<float>(812.0f, 0.0f), start));

    // While the button is held, the processor keeps its old order and only the indicator shows the
    // pending drop.
    EXPECT_EQ(processorOrder(processor), (Order{{0, 1, 2, 3}}));
    EXPECT_TRUE(rack.indicator.isVisible());
    EXPECT_EQ(echo.getX(), 919 - 115) << "the dragged panel stops 115 px before the rack's right edge";
    EXPECT_EQ(echo.getY(), 5);

    // Only the release writes the order: echo goes last.
    echo.mouseUp(mouseEventAt(rack, start + juce::Point<float>(812.0f, 0.0f), start));
    EXPECT_EQ(processorOrder(processor), (Order{{1, 2, 3, 0}}));
}

TEST_F(RoutingRack, CtrlHeldIgnoresPressDragAndRelease)
{
    auto& echo = *rack.modules[kEcho];
    const auto start = echo.getBounds().getCentre().toFloat();
    const auto farRight = start + juce::Point<float>(900.0f, 0.0f);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    {
        // Within this block the panel reads Ctrl plus the left button as held, and the press, drag
        // and release must all be ignored.
        orvane::RealtimeModifiers::ScopedOverride held(ctrl);
        echo.mouseDown(mouseEventAt(rack, start, start));
        echo.mouseDrag(mouseEventAt(rack, farRight, start));
        echo.mouseUp(mouseEventAt(rack, farRight, start));
    }
    EXPECT_FALSE(echo.dragging);
    EXPECT_EQ(echo.getX(), -6) << "a press with Ctrl held moves nothing";
    EXPECT_EQ(processorOrder(processor), (Order{{0, 1, 2, 3}}));

    // A drag started without Ctrl is not ended by a release with Ctrl held.
    const orvane::RealtimeModifiers::ScopedOverride button(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    // The outer override with only the left button lasts to the end of the test, so this press
    // starts a real drag.
    echo.mouseDown(mouseEventAt(rack, start, start));
    echo.mouseDrag(mouseEventAt(rack, farRight, start));
    {
        orvane::RealtimeModifiers::ScopedOverride held(ctrl);
        // A release with Ctrl held leaves the drag open and the processor unchanged. The plain
        // release that follows is what ends it and writes the order.
        echo.mouseUp(mouseEventAt(rack, farRight, start));
    }
    EXPECT_TRUE(echo.dragging);
    EXPECT_EQ(processorOrder(processor), (Order{{0, 1, 2, 3}}));
    echo.mouseUp(mouseEventAt(rack, farRight, start));
    EXPECT_FALSE(echo.dragging);
    EXPECT_EQ(processorOrder(processor), (Order{{1, 2, 3, 0}}));
}

TEST_F(RoutingRack, AStoredOrderThatIsNoPermutationShowsTheDefault)
{
    // {3,1,2,3} repeats 3 and lacks 0, so it is no permutation, and the layout falls back to the
    // default order.
    setProcessorOrder(processor, {{3, 1, 2, 3}});
    rack.layoutModules();
    EXPECT_EQ(shownOrder(), (Order{{0, 1, 2, 3}}));
}

TEST_F(RoutingRack, ReversedStateIsPlacedWithoutASlide)
{
    setProcessorOrder(processor, {{3, 2, 1, 0}});
    // A rack built after the order is stored places spring at x -6 and echo at 684 (slot 3)
    // directly, with no slide running.
    RoutingWindow reopened(processor);
    EXPECT_EQ(reopened.modules[kSpring]->getX(), -6);
    EXPECT_EQ(reopened.modules[kPhaser]->getX(), 224);
    EXPECT_EQ(reopened.modules[kDrive]->getX(), 454);
    EXPECT_EQ(reopened.modules[kEcho]->getX(), 684);
    for (auto* panel : reopened.modules)
        EXPECT_FALSE(panel->animator.isAnimating());
}

TEST_F(RoutingRack, AnOrderChangedElsewhereIsAdoptedBeforeTheNextDrag)
{
    setProcessorOrder(processor, {{2, 3, 0, 1}}); // a preset load or state restore
    // The rack adopts the order only when syncFromProcessor is called.
    rack.syncFromProcessor(RoutingWindow::kSlideMs);
    EXPECT_EQ(shownOrder(), (Order{{2, 3, 0, 1}}));

    // Echo, now in slot 2, is released in place. The processor must then keep {2,3,0,1} rather
    // than receive the rack's earlier default order.
    dragPanel(rack, *rack.modules[kEcho], {0});
    EXPECT_EQ(processorOrder(processor), (Order{{2, 3, 0, 1}}));
}

TEST_F(RoutingRack, EnabledStatesFollowTheEnableParameters)
{
    processor.driveEnable->setValueNotifyingHost(1.0f);
    processor.echoEnable->setValueNotifyingHost(0.0f);
    // The rack reads the enable parameters only when refreshEnabledStates is called.
    rack.refreshEnabledStates();
    EXPECT_TRUE(rack.modules[kDrive]->enabled);
    EXPECT_FALSE(rack.modules[kEcho]->enabled);
}

TEST_F(RoutingRack, TheAudioThreadRendersInTheDroppedOrder)
{
    processor.setPlayConfigDetails(0, 2, 48000.0, 256);
    // The processor is prepared before processBlock. After one block following the drop,
    // effectOrder holds the dropped order.
    processor.prepareToPlay(48000.0, 256);
    dragPanel(rack, *rack.modules[kEcho], {900});

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    EXPECT_EQ(processor.effectOrder, (std::array<int, 4>{{1, 2, 3, 0}}));
}
// The largest sample-to-sample jump beyond the signal's own slope: |x[n] - 2 x[n-1] + x[n-2]| over both channels. A
// click (the output switching from one waveform to another) shows as a spike far above what the music itself makes.
float largestKink(const juce::AudioBuffer<float>& audio, int start, int end)
{
    // The second difference is 0 on a straight line, for example 0.1, 0.2, 0.3 gives 0.3 - 0.4 +
    // 0.1 = 0, while a step 0, 0, 1 gives 1. n starts at 2 or later so x[n-2] stays in the buffer;
    // end is exclusive.
    float largest = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const float* x = audio.getReadPointer(channel);
        for (int n = std::max(2, start); n < end; ++n)
            largest = std::max(largest, std::abs(x[n] - 2.0f * x[n - 1] + x[n - 2]));
    }
    return largest;
}

TEST_F(RoutingRack, ADropWhileAChordPlaysChangesTheOrderWithoutAClick)
{
    constexpr double kRate = 48000.0;
    // 188 blocks of 256 are 48128 samples, just over one second at 48 kHz.
    constexpr int kBlock = 256, kBlocksBefore = 188, kBlocksAfter = 188; // about 1 s either side
    processor.setPlayConfigDetails(0, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    // All four effects are switched on at full mix, so each is in the signal path and the reorder
    // changes what is heard.
    for (auto* enable : {processor.echoEnable, processor.driveEnable, processor.phaserEnable, processor.springEnable})
        enable->setValueNotifyingHost(1.0f);
    for (auto* mix : {processor.echoMix, processor.driveMix, processor.phaserMix, processor.springMix})
        mix->setValueNotifyingHost(1.0f);

    juce::AudioBuffer<float> recording(2, (kBlocksBefore + kBlocksAfter) * kBlock);
    juce::AudioBuffer<float> block(2, kBlock);
    int written = 0;
    // midi is taken by value and cleared after the first block, so the chord's note-ons are sent
    // once. Each rendered block is copied into recording at written, which grows by 256 per block.
    const auto render = [&](int blocks, juce::MidiBuffer midi)
    {
        for (int b = 0; b < blocks; ++b)
        {
            processor.processBlock(block, midi);
            midi.clear();
            for (int channel = 0; channel < 2; ++channel)
                recording.copyFrom(channel, written, block, channel, 0, kBlock);
            written += kBlock;
        }
    };

    juce::MidiBuffer chord;
    for (const int note : {48, 55, 60, 64, 67})
        chord.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    render(kBlocksBefore, chord);

    dragPanel(rack, *rack.modules[kEcho], {900}); // echo, drive, phaser, spring -> drive, phaser, spring, echo
    render(kBlocksAfter, {});
    writeWavIfRequested("rack-reorder", recording, kRate);

    EXPECT_EQ(processor.effectOrder, (std::array<int, 4>{{1, 2, 3, 0}}));
    // The chord's own kinks in half a second of each order, against the change and the half second after it (where
    // the echo and the spring would play back a step in their inputs). Measured: a switch without the fade kinks 8 to
    // 15 times as much as the chord; with it, at most about 1.6 times.
    const int change = kBlocksBefore * kBlock, halfSecond = 24000;
    // change = 188*256 = 48128. before covers 24128..48128, after runs from 72128 to 96256, and
    // across runs from 47872, one block before the drop, to 72128.
    const float before = largestKink(recording, change - halfSecond, change);
    const float after = largestKink(recording, change + halfSecond, recording.getNumSamples());
    const float across = largestKink(recording, change - kBlock, change + halfSecond);
    // Both steady parts must have some kink; otherwise a silent output would pass the click check
    // without proving anything.
    ASSERT_GT(std::min(before, after), 0.0f) << "the chord sounds";
    // A limit of 2.5 times the larger steady kink sits above the measured 1.6 with the fade and
    // well below the 8 to 15 of an unfaded switch.
    EXPECT_LT(across, 2.5f * std::max(before, after))
        << "old order " << before << ", new order " << after << ", across the change " << across;
}
} // namespace
} // namespace kav41test

/*
 * Checks that the confirmation and message dialogs return before any answer and run their handlers
 * later. A DialogCapture records each request and answers a box by its index with a result. A
 * confirmation's handler runs only for result 1 and only once per box. A message's handler runs
 * for any result and may be null. No handler runs once the owning component has been deleted.
 */
#include "WidgetTestSupport.h"

#include "widgets/Dialogs.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace
{
using orvane::Dialogs;

TEST(Dialogs, ConfirmReturnsAtOnceAndRunsOnlyForOk)
{
    widgettest::DialogCapture boxes;
    juce::Component owner;
    int confirmed = 0;

    Dialogs::confirm(owner, "Delete Preset", "Delete preset \"Warm\"?", [&confirmed] { ++confirmed; });
    Dialogs::confirm(owner, "Delete Preset", "again", [&confirmed] { ++confirmed; });
    // The pointer overload adds 10, so the final total of 11 shows this third box was answered on
    // its own, after the first.
    Dialogs::confirm(&owner, "Overwrite", "third", [&confirmed] { confirmed += 10; });
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(confirmed, 0);

    const auto& first = boxes.shown[0].request;
    EXPECT_TRUE(first.isConfirmation);
    EXPECT_EQ(first.title, "Delete Preset");
    EXPECT_EQ(first.message, "Delete preset \"Warm\"?");
    EXPECT_EQ(first.component, &owner);

    boxes.answer(1, 0); // Cancel, or the window's close control
    EXPECT_EQ(confirmed, 0);
    boxes.answer(0, 1); // OK
    EXPECT_EQ(confirmed, 1);
    boxes.answer(0, 1); // a box closes once
    EXPECT_EQ(confirmed, 1);
    boxes.answer(2, 1);
    EXPECT_EQ(confirmed, 11);
}

TEST(Dialogs, MessageRunsItsHandlerHoweverItCloses)
{
    widgettest::DialogCapture boxes;
    juce::Component owner;
    int closed = 0;
    Dialogs::message(owner, "Preset Browser", "Could not delete preset location", [&closed] { ++closed; });
    Dialogs::message(owner, "Preset Browser", "no handler", nullptr);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_FALSE(boxes.shown[0].request.isConfirmation);
    boxes.answer(0, 0);
    boxes.answer(1, 0);
    EXPECT_EQ(closed, 1);
}

TEST(Dialogs, AnswerAfterTheOwnerIsDeletedRunsNothing)
{
    widgettest::DialogCapture boxes;
    int ran = 0;
    {
        auto owner = std::make_unique<juce::Component>();
        Dialogs::confirm(*owner, "Delete Bank", "Delete bank \"User\"?", [&ran] { ++ran; });
        Dialogs::message(*owner, "Problem", "text", [&ran] { ++ran; });
    }
    // The owner was deleted at the end of the block above while both boxes were still open.
    boxes.answer(0, 1);
    boxes.answer(1, 1);
    EXPECT_EQ(ran, 0);
}
} // namespace

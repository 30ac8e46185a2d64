#pragma once

namespace orvane
{
// The texts by which parameter controls tell their owner what the user asked for. A text names no control: the owner
// finds the sender by the state the control set just before sending.
namespace ActionMessages
{
constexpr const char* midiLearning = "midiLearning";
constexpr const char* midiLearnCancel = "midiLearnCancel";
constexpr const char* removeMidiLearned = "removeMidiLearned";
constexpr const char* lockParameterUpdate = "LockParameterUpdate";
constexpr const char* lockParameterAll = "LockParameterAll";
constexpr const char* unlockParameterAll = "unLockParameterAll";
} // namespace ActionMessages
} // namespace orvane

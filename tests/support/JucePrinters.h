#pragma once

#include <iosfwd>

// How GoogleTest prints JUCE values in a failed assertion. Every test source of the test support library's users
// includes this first (see CMakeLists.txt), so each comparison of these types prints them one way.
namespace juce
{
class StringArray;

// The strings, each quoted on a line of its own, instead of the object's bytes.
void PrintTo(const StringArray& strings, std::ostream* stream);
} // namespace juce

/*
 * Prints a StringArray for GoogleTest as a brace block with one quoted string per line, so {"a",
 * "b"} prints as {, then "a", and "b" each on its own line, then }.
 */
#include "support/JucePrinters.h"

#include <JuceHeader.h>

#include <ostream>

namespace juce
{
void PrintTo(const StringArray& strings, std::ostream* stream)
{
    if (strings.isEmpty())
    {
        *stream << "{}";
        return;
    }
    *stream << "{";
    for (int i = 0; i < strings.size(); ++i)
        *stream << (i == 0 ? "\n  \"" : ",\n  \"") << strings[i] << "\"";
    *stream << "\n}";
}
} // namespace juce

/*
 * Collects black filled paths as SVG path elements and writes them out as one document. pathData()
 * turns each element of a juce::Path into an absolute SVG command, and number() rounds each
 * coordinate to hundredths with trailing zeros removed. toString() uses the same width and height
 * for the size and the viewBox, so one unit equals one pixel.
 */
#include "SvgDocument.h"

namespace
{
juce::String number(float value)
{
    // This rounds to hundredths: 12.3456 gives 1235 / 100.0, printed as "12.35".
    auto text = juce::String(juce::roundToInt(value * 100.0f) / 100.0, 2);
    // The loop strips zeros only while a dot is present, so "4.00" becomes "4" but "10" keeps its
    // zero.
    while (text.containsChar('.') && (text.endsWithChar('0') || text.endsWithChar('.')))
        text = text.dropLastCharacters(1);
    return text == "-0" ? juce::String("0") : text;
}

juce::String point(float x, float y)
{
    return number(x) + " " + number(y);
}
} // namespace

SvgDocument::SvgDocument(float viewWidth, float viewHeight)
    : width(viewWidth)
    , height(viewHeight)
{
}

juce::String SvgDocument::pathData(const juce::Path& path)
{
    juce::StringArray parts;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        using Type = juce::Path::Iterator::PathElementType;
        switch (it.elementType)
        {
            case Type::startNewSubPath:
                parts.add("M" + point(it.x1, it.y1));
                break;
            case Type::lineTo:
                parts.add("L" + point(it.x1, it.y1));
                break;
            case Type::quadraticTo:
                parts.add("Q" + point(it.x1, it.y1) + " " + point(it.x2, it.y2));
                break;
            case Type::cubicTo:
                parts.add("C" + point(it.x1, it.y1) + " " + point(it.x2, it.y2) + " " + point(it.x3, it.y3));
                break;
            case Type::closePath:
                parts.add("Z");
                break;
            default:
                break;
        }
    }
    // Each command starts with its letter, so the parts need no separator between them.
    return parts.joinIntoString("");
}

void SvgDocument::addPath(const juce::Path& path)
{
    juce::String element("<path fill=\"#000000\"");
    // JUCE paths default to non-zero winding; even-odd paths keep their holes in SVG through
    // fill-rule.
    if (!path.isUsingNonZeroWinding())
        element << " fill-rule=\"evenodd\"";
    element << " d=\"" << pathData(path) << "\"/>";
    elements.add(element);
}

juce::String SvgDocument::toString() const
{
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\"" << number(height)
         << "\" viewBox=\"0 0 " << number(width) << " " << number(height) << "\">\n";
    for (const auto& element : elements)
        text << "  " << element << "\n";
    text << "</svg>\n";
    return text;
}

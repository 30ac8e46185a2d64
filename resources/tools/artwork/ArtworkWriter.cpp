/*
 * Writes artwork files into one folder and records each file written as an Entry. The entries
 * serve lookups by name and build the contact sheet. Only successful writes are recorded and
 * counted in totalBytes; a failed write prints to standard error and records nothing.
 * writeContactSheet turns each entry into a tile with makeTile and lays the tiles out left to
 * right in rows that wrap at the sheet width. Each tile is drawn with its name beneath it, and for
 * images also their size and frame count. Lookups scan the entries in order, so for a repeated
 * file name the first record wins.
 */
#include "ArtworkWriter.h"

#include "Palette.h"
#include "Shading.h"

namespace
{
constexpr int kSheetWidthPx = 2600;
constexpr int kTileGapPx = 24;
constexpr int kLabelHeightPx = 22;
constexpr int kSvgTilePx = 72;
constexpr int kLargestFullSizeWidthPx = 1000;
} // namespace

ArtworkWriter::ArtworkWriter(const juce::File& resourcesFolder)
    : folder(resourcesFolder)
{
    folder.createDirectory();
}

void ArtworkWriter::writePng(const juce::String& fileName, const juce::Image& image, int frames)
{
    // The frames must divide the height evenly, since makeTile cuts the strip into frames of
    // height / frames. This jassert checks it only in debug builds.
    jassert(frames >= 1 && image.getHeight() % frames == 0);
    auto file = folder.getChildFile(fileName);
    // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first to
    // keep stale bytes out of the PNG.
    file.deleteFile();
    {
        // The inner scope closes the stream before getSize, so the size counted is the finished
        // file's.
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return;
        }
    }
    totalBytes += file.getSize();
    entries.add({fileName, image, frames, {}});
}

void ArtworkWriter::writeSvg(const juce::String& fileName, const juce::String& svgText)
{
    auto file = folder.getChildFile(fileName);
    if (!file.replaceWithText(svgText, false, false, "\n"))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return;
    }
    totalBytes += file.getSize();
    entries.add({fileName, {}, 1, svgText});
}

juce::Image ArtworkWriter::getImage(const juce::String& fileName) const
{
    for (const auto& entry : entries)
        if (entry.fileName == fileName)
            return entry.image;
    return {};
}

juce::String ArtworkWriter::getSvg(const juce::String& fileName) const
{
    for (const auto& entry : entries)
        if (entry.fileName == fileName)
            return entry.svgText;
    return {};
}

juce::Image ArtworkWriter::makeTile(const Entry& entry) const
{
    if (entry.svgText.isNotEmpty())
    {
        // Two 72-px squares with an 8-px gap, 152 px wide. The left square shows the light version
        // on the sheet's dark panel, and the right one shows the original on a light square.
        juce::Image tile(juce::Image::ARGB, kSvgTilePx * 2 + 8, kSvgTilePx, true);
        juce::Graphics g(tile);
        auto xml = juce::parseXML(entry.svgText);
        auto drawable = xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
        if (drawable == nullptr)
        {
            // A solid red tile marks an SVG that did not parse or could not become a drawable.
            g.fillAll(juce::Colours::red);
            return tile;
        }
        auto light = drawable->createCopy();
        light->replaceColour(juce::Colours::black, juce::Colour(0xffd2d2d2));
        light->drawWithin(g, {4.0f, 4.0f, kSvgTilePx - 8.0f, kSvgTilePx - 8.0f}, juce::RectanglePlacement::centred,
                          1.0f);
        g.setColour(juce::Colour(0xffd2d2d2));
        g.fillRoundedRectangle((float)kSvgTilePx + 8.0f, 0.0f, (float)kSvgTilePx, (float)kSvgTilePx, 6.0f);
        drawable->drawWithin(g, {kSvgTilePx + 12.0f, 4.0f, kSvgTilePx - 8.0f, kSvgTilePx - 8.0f},
                             juce::RectanglePlacement::centred, 1.0f);
        return tile;
    }

    const auto frameHeight = entry.image.getHeight() / entry.frames;
    juce::Array<int> shown;
    // Frames shown: 1 frame gives {0}; 3 frames give {0, 1, 2}; 7 frames give {0, 3, 6}; 8 frames
    // give {0, 3, 7}.
    if (entry.frames == 1)
        shown = {0};
    else if (entry.frames <= 3)
        for (int i = 0; i < entry.frames; ++i)
            shown.add(i);
    else
        shown = {0, (entry.frames - 1) / 2, entry.frames - 1};

    const auto width = entry.image.getWidth();
    // Wide images are halved to keep the sheet manageable. Example: a 1200-px-wide strip is shown
    // 600 px wide, and a 1000-px one at full size.
    const auto scale = width > kLargestFullSizeWidthPx ? 0.5f : 1.0f;
    const auto tileFrameWidth = juce::roundToInt(width * scale);
    const auto tileFrameHeight = juce::roundToInt(frameHeight * scale);
    // Each shown frame takes its width plus an 8-px gap, minus the gap after the last one.
    juce::Image tile(juce::Image::ARGB, shown.size() * (tileFrameWidth + 8) - 8, tileFrameHeight, true);
    juce::Graphics g(tile);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    for (int i = 0; i < shown.size(); ++i)
        g.drawImage(entry.image, i * (tileFrameWidth + 8), 0, tileFrameWidth, tileFrameHeight, 0,
                    shown[i] * frameHeight, width, frameHeight);
    return tile;
}

void ArtworkWriter::writeContactSheet(const juce::File& file) const
{
    struct Placed
    {
        juce::Image tile;
        juce::String label;
        juce::Point<int> position;
    };
    juce::Array<Placed> placed;

    int x = kTileGapPx, y = kTileGapPx, rowHeight = 0;
    for (const auto& entry : entries)
    {
        auto tile = makeTile(entry);
        auto label = entry.fileName;
        if (entry.image.isValid())
            label << "  " << entry.image.getWidth() << "x" << entry.image.getHeight()
                  << (entry.frames > 1 ? " /" + juce::String(entry.frames) : juce::String());
        // Each tile reserves at least 150 px, so a narrow SVG tile still leaves room for its
        // label.
        const auto tileWidth = juce::jmax(tile.getWidth(), 150);
        // Wrap when the tile would cross the right margin, unless it is first in its row. A tile
        // wider than the sheet still gets a row of its own instead of looping forever.
        if (x + tileWidth > kSheetWidthPx - kTileGapPx && x > kTileGapPx)
        {
            x = kTileGapPx;
            y += rowHeight + kLabelHeightPx + kTileGapPx;
            rowHeight = 0;
        }
        placed.add({tile, label, {x, y}});
        x += tileWidth + kTileGapPx;
        rowHeight = juce::jmax(rowHeight, tile.getHeight());
    }
    // The total height takes in the last row's tallest tile, its label line and the bottom gap.
    const auto height = y + rowHeight + kLabelHeightPx + kTileGapPx;

    juce::Image sheet(juce::Image::RGB, kSheetWidthPx, height, true);
    juce::Graphics g(sheet);
    g.fillAll(palette::panel);
    for (const auto& p : placed)
    {
        g.drawImageAt(p.tile, p.position.x, p.position.y);
        Shading::text(
            g, p.label,
            juce::Rectangle<int>(p.position.x, p.position.y + p.tile.getHeight() + 2, 600, kLabelHeightPx).toFloat(),
            14.0f, false, palette::captionGrey, juce::Justification::topLeft);
    }

    file.getParentDirectory().createDirectory();
    // Deleted first because the output stream would append to an older sheet.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(sheet, out);
}

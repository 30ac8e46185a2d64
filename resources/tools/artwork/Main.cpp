// Draws every piece of the instrument's embedded artwork and writes it into the resources folder:
//   kav41_artwork <resources folder>
// The fonts (OpenSans-Regular.ttf, OpenSans-Bold.ttf) must already be in that folder; the lettering uses them.

#include "ArtworkWriter.h"
#include "EditorPreview.h"
#include "IconArt.h"
#include "KnobArt.h"
#include "Palette.h"
#include "PanelArt.h"
#include "Shading.h"
#include "SvgDocument.h"
#include "SwitchArt.h"

namespace
{
// An odd frame count puts the middle frame, 64, at proportion 0.5, so rotary knobs have a frame at
// exactly 12 o'clock and the wheel has one with its marker centred.
constexpr int kKnobFrames = 129;

// The frame count goes to the writer together with the strip, and it matches the number of frames
// drawn into it.
void writeKnob(ArtworkWriter& out, const juce::String& fileName, int width, int frameHeight, const KnobArt::Look& look)
{
    out.writePng(fileName, KnobArt::rotaryStrip(width, frameHeight, kKnobFrames, look), kKnobFrames);
}

// The off picture is written before the on picture, to stem_off.png and stem_on.png.
void writePair(ArtworkWriter& out, const juce::String& stem, const std::function<juce::Image(bool)>& draw)
{
    out.writePng(stem + "_off.png", draw(false));
    out.writePng(stem + "_on.png", draw(true));
}

// Only the geometry is set here. Every other field keeps the Look defaults: a dark moulded face,
// no skirt, no ridges and a light pointer.
KnobArt::Look look(float cx, float cy, float radius, float capRadius)
{
    KnobArt::Look l;
    l.centre = {cx, cy};
    l.radius = radius;
    l.capRadius = capRadius;
    return l;
}

// Takes the Look by value and returns the changed copy, so calls can be nested. The dark pointer
// contrasts with the light metal face.
KnobArt::Look aluminiumTop(KnobArt::Look l, int ridges)
{
    l.metalFace = true;
    l.face = palette::aluminiumLight.darker(0.1f);
    l.pointer = juce::Colour(0xff18181a);
    l.ridges = ridges;
    return l;
}

// When nested as skirted(aluminiumTop(...)), this runs last, so its pointer colour and width
// replace the ones aluminiumTop set.
KnobArt::Look skirted(KnobArt::Look l)
{
    // The pointer is printed on the black skirt, so it is always light.
    l.skirt = true;
    l.pointer = palette::pointerWhite;
    l.pointerWidth = 4.0f;
    return l;
}

struct Knobs
{
    // Centre (77, 77) is the exact middle of the 154 x 154 volume frame. Several other looks sit
    // off centre in their frames, for example tiny at (25, 25) in a 50 x 54 frame.
    KnobArt::Look volume = skirted(aluminiumTop(look(77.0f, 77.0f, 48.0f, 31.0f), 0));
    KnobArt::Look smaller = aluminiumTop(look(42.0f, 42.0f, 32.0f, 23.0f), 24);
    KnobArt::Look tiny2 = aluminiumTop(look(24.0f, 24.0f, 18.0f, 12.5f), 16);
    KnobArt::Look tiny = aluminiumTop(look(25.0f, 25.0f, 19.0f, 13.0f), 16);
    KnobArt::Look bare = []
    {
        auto l = look(32.0f, 32.0f, 26.0f, 20.0f);
        l.ridges = 20;
        return l;
    }();
    KnobArt::Look smallTuning = skirted(aluminiumTop(look(58.0f, 56.0f, 44.0f, 28.0f), 0));
    KnobArt::Look smallTuning2 = aluminiumTop(look(54.0f, 46.0f, 36.0f, 26.0f), 28);
    // Skirted but without a metal face: a moulded top with ridges and a light pointer on the
    // skirt. Because the knob has a skirt, pointerInner and pointerOuter are never used.
    KnobArt::Look overdrive = []
    {
        auto l = skirted(look(60.0f, 60.0f, 50.0f, 32.0f));
        l.ridges = 26;
        return l;
    }();
    // An ivory moulded face with a dark pointer. Since the face is not metal, drawKnob also gives
    // the pointer its one-pixel drop shadow.
    KnobArt::Look tone = []
    {
        auto l = look(53.0f, 51.0f, 40.0f, 28.0f);
        l.ridges = 24;
        l.face = palette::ivory.darker(0.1f);
        l.pointer = juce::Colour(0xff1a1a1a);
        return l;
    }();
    KnobArt::Look echo = []
    {
        auto l = aluminiumTop(look(59.0f, 58.0f, 46.0f, 34.0f), 40);
        l.body = palette::aluminiumDark;
        return l;
    }();
    KnobArt::Look phase = []
    {
        auto l = skirted(aluminiumTop(look(59.5f, 58.0f, 46.0f, 30.0f), 0));
        l.face = juce::Colour(0xffa9b8cc);
        return l;
    }();
    KnobArt::Look spring = []
    {
        auto l = look(45.0f, 43.0f, 34.0f, 25.0f);
        l.ridges = 20;
        l.body = juce::Colour(0xff1b1512);
        l.face = juce::Colour(0xff2a211c);
        return l;
    }();
};

// The design position is doubled, because the artwork is drawn at twice the shown size, and the
// look's centre is added. Example: {28, 47} with the echo look gives centre (115, 152) and radius
// 46.
PanelArt::KnobMark mark(juce::Point<int> designPosition, const KnobArt::Look& l)
{
    return {designPosition.toFloat() * 2.0f + l.centre, l.radius};
}

// The order of the calls below is the order in which files reach the writer. The knob looks are
// built once and shared by the strips and the plates' knob marks.
void writeControls(ArtworkWriter& out)
{
    const Knobs k;
    out.writePng("slider.png", KnobArt::faderStrip(126, 332, kKnobFrames), kKnobFrames);
    writeKnob(out, "volume_knob.png", 154, 154, k.volume);
    writeKnob(out, "smaller_knob.png", 84, 84, k.smaller);
    writeKnob(out, "tiny_knob_2.png", 48, 48, k.tiny2);
    writeKnob(out, "tiny_knob.png", 50, 54, k.tiny);
    writeKnob(out, "knob_bare.png", 64, 64, k.bare);
    writeKnob(out, "knob_small_tuning.png", 116, 120, k.smallTuning);
    writeKnob(out, "knob_small_tuning2.png", 108, 116, k.smallTuning2);
    writeKnob(out, "overdrive_knob.png", 120, 128, k.overdrive);
    writeKnob(out, "tone_knob.png", 106, 104, k.tone);
    writeKnob(out, "echo_knob.png", 118, 118, k.echo);
    writeKnob(out, "phase_knob.png", 119, 118, k.phase);
    writeKnob(out, "spring_knob.png", 90, 88, k.spring);
    out.writePng("wheel.png", KnobArt::wheelStrip(58, 240, kKnobFrames), kKnobFrames);

    // The three-way lever is written as a strip of 3 frames. The two-way lever is written as two
    // separate files instead of a pair strip.
    out.writePng("3way_switch_1.png", SwitchArt::threeWayLever(58, 179), 3);
    out.writePng("2way_off1.png", SwitchArt::lever(60, 122, false));
    out.writePng("2way_on1.png", SwitchArt::lever(60, 122, true));
    writePair(out, "yellow", [](bool on) { return SwitchArt::rockerTab(118, 182, palette::tabYellow, on); });
    writePair(out, "blue", [](bool on) { return SwitchArt::rockerTab(118, 182, palette::tabBlue, on); });
    writePair(out, "beige", [](bool on) { return SwitchArt::rockerTab(118, 182, palette::tabBeige, on); });
    writePair(out, "keys", [](bool on) { return SwitchArt::viewTab(67, 112, on); });
    writePair(out, "fx", [](bool on) { return SwitchArt::fxRocker(54, 128, on); });
    writePair(out, "stomp", [](bool on) { return SwitchArt::stomp(70, 51, on); });
    writePair(out, "sync", [](bool on) { return SwitchArt::sync(40, 40, on); });
    writePair(out, "switchtuning", [](bool on) { return SwitchArt::latchButton(72, 72, on); });
    writePair(out, "button", [](bool on) { return SwitchArt::pushButton(80, 68, on); });

    out.writePng("background.png", PanelArt::background(2200, 1430));
    out.writePng("indent.png", PanelArt::rackRecess(1864, 358));

    // Each plate lists three knob marks, using the same Look as the strip drawn for that knob, so
    // the marks follow the centre and radius of that artwork.
    const PanelArt::Plate echo{"ECHO",
                               "tape delay",
                               palette::echoPlate,
                               juce::Colour(0xffc9ccd1),
                               {mark({28, 47}, k.echo), mark({91, 47}, k.echo), mark({154, 47}, k.echo)}};
    const PanelArt::Plate drive{"DRIVE",
                                "valve overdrive",
                                palette::drivePlate,
                                juce::Colour(0xff2a2525),
                                {mark({27, 52}, k.overdrive), mark({95, 53}, k.tone), mark({156, 52}, k.overdrive)}};
    const PanelArt::Plate phaser{"PHASER",
                                 "phase shifter",
                                 palette::phaserPlate,
                                 juce::Colour(0xffc9d3e0),
                                 {mark({28, 47}, k.phase), mark({91, 47}, k.phase), mark({154, 47}, k.phase)}};
    const PanelArt::Plate spring{"SPRING",
                                 "spring reverb",
                                 palette::springPlate,
                                 juce::Colour(0xff373636),
                                 {mark({38, 52}, k.spring), mark({98, 52}, k.spring), mark({158, 52}, k.spring)}};
    out.writePng("echo.png", PanelArt::effectPlate(480, 290, echo));
    out.writePng("overdrive.png", PanelArt::effectPlate(480, 290, drive));
    out.writePng("phaser.png", PanelArt::effectPlate(480, 290, phaser));
    out.writePng("spring.png", PanelArt::effectPlate(480, 290, spring));
}

void writeTopBarIcons(ArtworkWriter& out)
{
    // shapeHeightPx is the height the shape is fitted to inside the width × height image.
    struct Icon
    {
        const char* stem;
        int width, height;
        juce::Path shape;
        float shapeHeightPx;
    };
    const Icon icons[] = {
        {"prev", 42, 24, IconArt::arrowUp(), 28.0f}, {"next", 42, 24, IconArt::arrowDown(), 28.0f},
        {"save", 62, 50, IconArt::floppy(), 38.0f},  {"delete", 62, 50, IconArt::bin(), 38.0f},
        {"random", 62, 50, IconArt::dice(), 38.0f},  {"bell", 40, 40, IconArt::bell(), 31.0f},
        {"more", 40, 40, IconArt::dots(), 31.0f},    {"bypass", 40, 40, IconArt::power(), 31.0f},
    };
    // Each icon is written on first, then off, with the _2x suffix on both names.
    for (const auto& icon : icons)
        for (auto on : {true, false})
            out.writePng(juce::String(icon.stem) + (on ? "_on_2x.png" : "_off_2x.png"),
                         IconArt::topBarIcon(icon.width, icon.height, icon.shape, icon.shapeHeightPx, on));
    out.writePng("lock.png", IconArt::lockBadge(64));
}

void writeIcons(ArtworkWriter& out)
{
    // Builds one square SVG of the given size from the listed paths, in order. The two padlock
    // pictures combine two paths each.
    auto svg = [&](const juce::String& fileName, float size, std::initializer_list<juce::Path> paths)
    {
        SvgDocument doc(size, size);
        for (const auto& p : paths)
            doc.addPath(p);
        out.writeSvg(fileName, doc.toString());
    };
    svg("locksolid.svg", 24.0f, {IconArt::padlockShackle(false), IconArt::padlockBody()});
    svg("unlocksolid.svg", 24.0f, {IconArt::padlockShackle(true), IconArt::padlockBody()});
    svg("chevronleft.svg", 24.0f, {IconArt::chevron(true)});
    svg("chevronright.svg", 24.0f, {IconArt::chevron(false)});
    // Two documents use boxes of 512 and 100 instead of 24; the size must match the box the path
    // is drawn in.
    svg("corner.svg", 512.0f, {IconArt::corner512()});
    svg("download.svg", 24.0f, {IconArt::download()});
    svg("mehblank.svg", 24.0f, {IconArt::face()});
    svg("newspaper.svg", 24.0f, {IconArt::newspaper()});
    svg("vantreologo.svg", 100.0f, {IconArt::makerMark100()});
    svg("discord.svg", 24.0f, {IconArt::chat()});
    svg("instagram.svg", 24.0f, {IconArt::camera()});
    svg("twitter.svg", 24.0f, {IconArt::cloud()});
    svg("facebook.svg", 24.0f, {IconArt::people()});
    svg("youtube.svg", 24.0f, {IconArt::screen()});
}
// Bypasses the writer. The old file is deleted first because a JUCE FileOutputStream on an
// existing file writes from its end, which would leave the old bytes in front.
void writeImage(const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}
} // namespace

int main(int argc, char* argv[])
{
    // The initialiser must stay alive while images, fonts and Graphics are used, so it lasts for
    // all of main.
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: kav41_artwork <resources folder>" << std::endl;
        return 1;
    }
    // A relative argument is resolved against the working directory; an absolute one is taken as
    // given.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    // The typefaces are loaded before any drawing, since the lettering on the artwork depends on
    // them.
    Shading::loadTypefaces(folder.getChildFile("OpenSans-Regular.ttf"), folder.getChildFile("OpenSans-Bold.ttf"));

    ArtworkWriter out(folder);
    writeControls(out);
    writeTopBarIcons(out);
    writeIcons(out);
    // The contact sheet is written after every piece has passed through the writer, so it is drawn
    // from everything written so far.
    out.writeContactSheet(folder.getChildFile("tools/artwork/contact-sheet.png"));

    // Mock-ups of the three editor pages; a second argument asks for full-resolution copies in that folder.
    const EditorPreview preview(out);
    // A default juce::File stands for "no second argument" and is tested for below.
    const auto detailFolder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]) : juce::File();
    // Each of the three pages is rendered at scale 1 into the resources folder, and at scale 2
    // into the detail folder only when one was given.
    for (int page = 0; page < 3; ++page)
    {
        writeImage(folder.getChildFile("tools/artwork/preview-page" + juce::String(page) + ".png"),
                   preview.render(page, 1.0f));
        if (detailFolder != juce::File())
            writeImage(detailFolder.getChildFile("preview-page" + juce::String(page) + "-2x.png"),
                       preview.render(page, 2.0f));
    }

    // The counts come from the writer, so they do not include the preview images written by
    // writeImage.
    std::cout << out.getNumFiles() << " files, " << out.getTotalBytes() << " bytes" << std::endl;
    return 0;
}

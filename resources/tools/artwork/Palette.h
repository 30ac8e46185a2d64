/*
 * Named colours shared by the artwork code. Each is an inline const, so every file that includes
 * this header uses one shared object instead of its own copy.
 */
#pragma once

#include <JuceHeader.h>

// One palette for the whole instrument: a charcoal control panel between walnut end cheeks, light grey line work,
// orange accents, black and aluminium knobs, lit coloured rocker tabs.
namespace palette
{
inline const juce::Colour panel{0xff2c2c2d};
inline const juce::Colour panelDeep{0xff1d1d1e};
inline const juce::Colour panelHigh{0xff3a3a3c};
inline const juce::Colour topBar{0xff171718};
inline const juce::Colour keyBed{0xff161617};
inline const juce::Colour felt{0xff7c1c1a};
inline const juce::Colour lineGrey{0xffc7c7c7};
inline const juce::Colour captionGrey{0xffc1c1c1};
inline const juce::Colour iconGrey{0xffb4b4b6};
// SwitchArt lights the lamps of fxRocker and latchButton and the glow of viewTab with orange;
// amber colours the sync lamp and the lit viewTab LED strip.
inline const juce::Colour orange{0xffff7b2c};
inline const juce::Colour amber{0xffffac5c};

// PanelArt::walnut blends from walnutDark towards walnutLight by a grain shade between 0.25 and
// 0.92, so neither end colour appears exactly.
inline const juce::Colour walnutDark{0xff2e1a0e};
inline const juce::Colour walnutMid{0xff4e2f19};
inline const juce::Colour walnutLight{0xff6d4526};

inline const juce::Colour knobBlack{0xff141415};
inline const juce::Colour knobEdge{0xff2a2a2c};
inline const juce::Colour aluminiumLight{0xffe4e6e9};
inline const juce::Colour aluminiumDark{0xff8e939a};
inline const juce::Colour chromeLight{0xfff4f5f7};
inline const juce::Colour chromeDark{0xff5c6168};
inline const juce::Colour ivory{0xffe8dfc8};
inline const juce::Colour pointerWhite{0xfff2efe6};

inline const juce::Colour tabYellow{0xfff0b92c};
inline const juce::Colour tabBlue{0xff3d86d6};
inline const juce::Colour tabBeige{0xffe6d5ad};

// The stomp switch lamp in SwitchArt uses ledRed in both states; its off look comes from lamp()
// darkening the colour.
inline const juce::Colour ledRed{0xffff3b1f};
inline const juce::Colour ledOff{0xff3a1512};

inline const juce::Colour echoPlate{0xff35373a};
inline const juce::Colour drivePlate{0xffe08a2e};
inline const juce::Colour phaserPlate{0xff1f3552};
inline const juce::Colour springPlate{0xffe2dac6};
} // namespace palette

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** The library's look and feel: a five-colour light-on-dark palette mapped
    onto the framework's colour ids, flat knobs and faders, outlined buttons,
    combo boxes and text fields. Everything else is LookAndFeel_V4's dark
    scheme. */
class TarvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        colourId1 = 0x8700001, ///< near black
        colourId2 = 0x8700002, ///< dark grey
        colourId3 = 0x8700003, ///< warm light grey
        colourId4 = 0x8700004, ///< off-white
        colourId5 = 0x8700005  ///< white: the foreground of every control
    };

    TarvoLookAndFeel();
    ~TarvoLookAndFeel() override;

    /** Palette entry 0 to 4 as currently set; transparent white for any other index. */
    juce::Colour paletteColour(int index) const;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
} // namespace tarvo

#pragma once

#include "editor/SingleLineTextEditor.h"
#include "processor/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo
{
/** Shows a parameter's value text; a mouse press opens a one-line field over
    it. Return or leaving the field applies the leading number of the typed
    text as one host change gesture; Escape closes the field without applying. */
class Readout : public juce::Label, public Parameter::Listener, public SingleLineTextEditor::Listener
{
public:
    explicit Readout(Parameter* parameter);
    ~Readout() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void valueUpdated(Parameter*) override;

    void editorReturnKeyPressed(SingleLineTextEditor&) override;
    void editorEscapeKeyPressed(SingleLineTextEditor&) override;
    void editorFocusLost(SingleLineTextEditor&) override;

    bool isEditing() const noexcept { return editing; }
    SingleLineTextEditor& getTextField() noexcept { return editor; }

private:
    void applyTypedText();
    void closeField();

    Parameter* parameter; // not owned; outlives the readout
    SingleLineTextEditor editor;
    bool editing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Readout)
};
} // namespace tarvo

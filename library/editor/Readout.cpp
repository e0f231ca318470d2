#include "editor/Readout.h"

namespace tarvo
{
Readout::Readout(Parameter* p)
    : juce::Label(juce::String(), juce::String())
    , parameter(p)
    , editor(juce::String())
{
    parameter->addListener(this);
    setText(parameter->getUserValueText(), juce::dontSendNotification);
    addChildComponent(editor);
    editor.addListener(this);
    editor.setOpaque(false);
    setBorderSize(juce::BorderSize<int>(0));
}

Readout::~Readout()
{
    parameter->removeListener(this);
    editor.removeListener(this);
}

void Readout::resized()
{
    editor.setBounds(getLocalBounds());
}

void Readout::paint(juce::Graphics& g)
{
    // While typing only the field's text is seen.
    if (!editing)
        juce::Label::paint(g);
}

void Readout::mouseDown(const juce::MouseEvent&)
{
    editing = true;
    editor.setVisible(true);
    editor.setFont(getFont());
    editor.setText(parameter->getUserValueText(), false);
    editor.setJustification(getJustificationType());
    editor.setSelectAllWhenFocused(true);
    editor.toFront(true);
    repaint();
}

void Readout::valueUpdated(Parameter*)
{
    // Also while typing: the label underneath follows, the field keeps its text.
    setText(parameter->getUserValueText(), juce::dontSendNotification);
}

void Readout::editorReturnKeyPressed(SingleLineTextEditor&)
{
    applyTypedText();
}

void Readout::editorFocusLost(SingleLineTextEditor&)
{
    // Closing the field takes its focus away, and that loss is reported after
    // Return and after Escape too: only a field that is still open applies.
    if (editing)
        applyTypedText();
}

void Readout::editorEscapeKeyPressed(SingleLineTextEditor&)
{
    closeField();
}

void Readout::applyTypedText()
{
    if (!editing)
        return;
    const auto value = editor.getText().getFloatValue();
    // Close first: hiding the field reports a focus loss, which must find the field closed.
    closeField();
    parameter->beginUserAction();
    parameter->setUserValueNotifyingHost(value);
    parameter->endUserAction();
}

void Readout::closeField()
{
    editing = false;
    editor.setVisible(false);
    repaint();
}
} // namespace tarvo

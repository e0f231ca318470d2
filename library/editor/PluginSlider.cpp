#include "editor/PluginSlider.h"

namespace tarvo
{
PluginSlider::PluginSlider(Parameter* p, juce::Slider::SliderStyle style,
                           juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider(style, textBoxPosition)
    , parameter(p)
{
    addListener(this);
    // Continuous over the range: snapping is the parameter's job.
    const auto& range = parameter->getUserRange();
    setRange(range.start, range.end, 0.0);
    setValue(parameter->getUserValue(), juce::dontSendNotification);
    parameter->addListener(this);
}

PluginSlider::~PluginSlider()
{
    // An editor closed mid-drag: the host still waits for the gesture's end.
    if (dragOpen)
    {
        dragOpen = false;
        parameter->endUserAction();
    }
    parameter->removeListener(this);
    removeListener(this);
}

void PluginSlider::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isAltDown())
    {
        // Back to the default without a gesture, and without starting a drag.
        parameter->setUserValueNotifyingHost(parameter->getUserDefaultValue());
        return;
    }
    if (event.mods.isLeftButtonDown())
        juce::Slider::mouseDown(event);
}

void PluginSlider::mouseDrag(const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        juce::Slider::mouseDrag(event);
}

void PluginSlider::mouseUp(const juce::MouseEvent& event)
{
    // A second button pressed during a left drag and released last brings a
    // mouse-up without the left button; the drag ends all the same.
    if (event.mods.isLeftButtonDown() || dragOpen)
        juce::Slider::mouseUp(event);
}

void PluginSlider::sliderValueChanged(juce::Slider*)
{
    parameter->setUserValueNotifyingHost(static_cast<float>(getValue()));
    // Show the snapped and clamped value at once, not the raw mouse position.
    setValue(parameter->getUserValue(), juce::sendNotificationAsync);
}

void PluginSlider::sliderDragStarted(juce::Slider*)
{
    dragOpen = true;
    parameter->beginUserAction();
}

void PluginSlider::sliderDragEnded(juce::Slider*)
{
    if (!dragOpen)
        return;
    dragOpen = false;
    parameter->endUserAction();
}

void PluginSlider::valueUpdated(Parameter*)
{
    setValue(parameter->getUserValue(), juce::dontSendNotification);
}
} // namespace tarvo

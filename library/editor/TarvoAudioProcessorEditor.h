#pragma once

#include "editor/ParamComponent.h"
#include "editor/PluginLookAndFeel.h"
#include "editor/TarvoAudioProcessorEditorBase.h"
#include "notices/NewsChecker.h"
#include "notices/NoticeReceiver.h"
#include "notices/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace tarvo
{
/** The frame of every plug-in editor: black background, a 60-pixel header
    (programs, add and delete, web site, About, news and update notices) and
    below it a grid of equal cells with a 4-pixel margin, on which the
    plug-in's editor places the parameter components it hands to `controls`. */
class TarvoAudioProcessorEditor : public TarvoAudioProcessorEditorBase,
                                  public juce::Button::Listener,
                                  public juce::ComboBox::Listener,
                                  public NoticeReceiver
{
public:
    TarvoAudioProcessorEditor(TarvoProcessor& processor, int cellWidth, int cellHeight);
    ~TarvoAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Grid.
    virtual juce::Rectangle<int> getEditorBounds();
    virtual juce::Rectangle<int> getGridArea(int x, int y, int w, int h);
    void setGridSize(int x, int y);
    juce::Rectangle<int> getFullGridArea();
    ParamComponent* componentForId(const juce::String& uid);
    ParamComponent* componentForParam(const Parameter& parameter);

    // Header.
    void refreshPrograms();
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    // NoticeReceiver: what the online checks hand over.
    TarvoProcessor& getNoticeProcessor() override { return processorRef; }
    void updateReady(juce::String address) override;
    void newsReady(juce::String address) override;

    const juce::String& getUpdateAddress() const noexcept { return updateAddress; }
    const juce::String& getNewsAddress() const noexcept { return newsAddress; }

protected:
    // One look and feel for the whole process, also while the processor is
    // being torn down: declared first so that it goes last.
    juce::SharedResourcePointer<PluginLookAndFeel> lookAndFeel;

    TarvoProcessor& processorRef;
    const int cellWidth;
    const int cellHeight;
    const int headerHeight = 60;
    const int inset = 4;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::unique_ptr<NewsChecker> newsChecker;

public:
    /** The parameter components on the grid, in the order added; owned. */
    juce::OwnedArray<ParamComponent> controls;

    juce::ComboBox programsBox{juce::String()};
    juce::TextButton addButton{"A"};
    juce::TextButton deleteButton{"D"};
    juce::TextButton webButton{"V"};
    juce::TextButton helpButton{"H"};
    juce::TextButton newsButton{"N"};
    juce::TextButton updateButton{"U"};

protected:
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    juce::String extraCredits;
    juce::String updateAddress;
    juce::String newsAddress;

private:
    void setUpHeader();
    void layOutHeader();
    int runDialog(juce::AlertWindow& dialog);
    void addProgram();
    void deleteSelectedProgram();
    void showAbout();
    void followUpdate();
    void followNews();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvoAudioProcessorEditor)
};
} // namespace tarvo

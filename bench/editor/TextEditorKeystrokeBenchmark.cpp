// One keystroke in a one-line field: the character goes in, the caret moves
// and the region to repaint is worked out; then Backspace takes it out again
// so the line keeps its length. Our SingleLineTextEditor against the
// framework's juce::TextEditor doing the same, on a short and a long line.

#include "editor/SingleLineTextEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::KeyPress letter('a', juce::ModifierKeys(), 'a');
const juce::KeyPress backspace(juce::KeyPress::backspaceKey);

juce::String lineOf(int length)
{
    return juce::String::repeatedString("level ", length / 6 + 1).substring(0, length);
}

template <typename Editor> void runKeystrokes(benchmark::State& state, Editor& editor)
{
    editor.setBounds(0, 0, 300, 24);
    editor.setVisible(true);
    editor.setText(lineOf(static_cast<int>(state.range(0))), false);
    editor.setCaretPosition(editor.getTotalNumChars());

    for (auto _ : state)
    {
        editor.keyPressed(letter);
        benchmark::DoNotOptimize(editor.getCaretRectangle());
        editor.keyPressed(backspace);
        benchmark::DoNotOptimize(editor.getCaretRectangle());
    }
    state.SetLabel(juce::String(editor.getTotalNumChars()).toStdString() + " characters");
}

void singleLineTextEditorKeystroke(benchmark::State& state)
{
    tarvo::SingleLineTextEditor editor;
    runKeystrokes(state, editor);
}

void juceTextEditorKeystroke(benchmark::State& state)
{
    juce::TextEditor editor;
    editor.setMultiLine(false);
    runKeystrokes(state, editor);
}

BENCHMARK(singleLineTextEditorKeystroke)->Arg(40)->Arg(1000);
BENCHMARK(juceTextEditorKeystroke)->Arg(40)->Arg(1000);
} // namespace

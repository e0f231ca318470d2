/*
 * A software renderer that draws normally and also keeps a list of every rectangle, path and glyph
 * it was asked to fill, together with the current colour. setFill remembers the colour from each
 * fill type. Each fill override appends one record and then forwards to the base renderer, so the
 * image is still drawn. Tests read the public list directly or filter it by kind with fillsOf,
 * which keeps the recorded order.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace tarvo::test
{
/** A software renderer that also records what was filled, with which colour
    and where, so that drawing code can be checked by its geometry. */
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    enum class Kind
    {
        rect,
        path,
        glyph
    };

    struct Fill
    {
        Kind kind;
        juce::Rectangle<float> bounds;
        juce::Colour colour;
    };

    explicit RecordingRenderer(const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer(image)
    {
    }

    void setFill(const juce::FillType& fill) override
    {
        // Only the fill type's plain colour is kept, and it is stamped on every record until the
        // next setFill.
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }

    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        fills.push_back({Kind::rect, r.toFloat(), colour});
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }

    void fillRect(const juce::Rectangle<float>& r) override
    {
        fills.push_back({Kind::rect, r, colour});
        juce::LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }

    void fillRectList(const juce::RectangleList<float>& list) override
    {
        // A list adds one record per rectangle, so a single call can show up as several fills.
        for (const auto& r : list)
            fills.push_back({Kind::rect, r, colour});
        juce::LowLevelGraphicsSoftwareRenderer::fillRectList(list);
    }

    void fillPath(const juce::Path& path, const juce::AffineTransform& transform) override
    {
        // The bounds are taken after the transform, so they describe where the path lands rather
        // than its own coordinates.
        fills.push_back({Kind::path, path.getBoundsTransformed(transform), colour});
        juce::LowLevelGraphicsSoftwareRenderer::fillPath(path, transform);
    }

    void drawGlyph(int glyphNumber, const juce::AffineTransform& transform) override
    {
        // Glyphs are recorded with empty bounds, so only their count and colour can be checked.
        fills.push_back({Kind::glyph, {}, colour});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, transform);
    }

    // Returns copies in the order they were drawn, so tests can match the nth fill of a kind.
    std::vector<Fill> fillsOf(Kind kind) const
    {
        std::vector<Fill> result;
        for (const auto& f : fills)
            if (f.kind == kind)
                result.push_back(f);
        return result;
    }

    std::vector<Fill> fills;

private:
    // A default colour until the first setFill.
    juce::Colour colour;
};
} // namespace tarvo::test

#include "dsp/SourcePairLoudness.h"

// Placeholder until the measurement lands: reports nothing measured.
namespace tarvo::dsp
{
struct SourcePairLoudness::State
{
};

SourcePairLoudness::SourcePairLoudness()
    : state(new State)
{
}
SourcePairLoudness::~SourcePairLoudness()
{
    delete state;
}
void SourcePairLoudness::prepare(double) {}
void SourcePairLoudness::reset() noexcept {}
void SourcePairLoudness::process(const float* const*, int) noexcept {}
SourceLoudness SourcePairLoudness::source(int) const noexcept
{
    return {};
}
std::uint64_t SourcePairLoudness::stepsCompleted() const noexcept
{
    return 0;
}
} // namespace tarvo::dsp

# Changes to JUCE 7.0.5's juce_audio_processors/format_types/juce_VST3Common.h,
# applied by tarvo_patched_copy.

# Each input bus's channel mapping was copied by value in every process
# call, and the copy's channel set allocates: two allocations per block on
# the audio thread for A and B. The mapping is only read.
tarvo_juce_patch([=[const auto mapping = map[busIndex];]=] [=[const auto& mapping = map[busIndex];]=])

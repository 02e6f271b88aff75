# The synthesizer behind the resident MIDI driver.
padstage_bench(synth_bench synth_bench.cpp synth_song.cpp)
target_link_libraries(synth_bench PRIVATE pc_mididrv pc_sim PkgConfig::FLUIDSYNTH)

# The synthesizer behind the resident MIDI driver.
padstage_bench(bench_synth synth_bench.cpp synth_song.cpp)
target_link_libraries(bench_synth PRIVATE pc_mididrv_offline pc_sim PkgConfig::FLUIDSYNTH)

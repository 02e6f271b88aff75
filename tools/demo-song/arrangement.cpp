/*
 * Builds the demo song bar by bar from a table of sections and returns it as six MIDI tracks. The
 * main loop walks the sections with a running bar position and hands each chord to the drum, bass
 * and keys writers, and in the chorus also to the tune writer. A section's groove picks the
 * pattern in each writer. One Feel object is shared by the parts and steps on with each use, so
 * adding, removing or reordering notes shifts the loudness of the varied notes that follow.
 */
#include "arrangement.h"

#include <array>
#include <initializer_list>

namespace song {

namespace {

// In ticks: 480 / 4 = 120 a step, 16 * 120 = 1920 a bar and 120 * 2 / 3 = 80 a drum note, which
// leaves 40 ticks of rest before the next step.
constexpr Tick kStep = kDivision / 4;  // a sixteenth
constexpr Tick kBar = 16 * kStep;
constexpr Tick kDrumLength = kStep * 2 / 3;  // short, so a pad is back at rest before the next hit

// Channels count from zero, so 9 is the percussion channel that General MIDI calls 10.
constexpr int kDrums = 9, kBass = 1, kKeys = 2, kStrings = 3, kLead = 4;

// The values are the MIDI keys sent on the percussion channel, so a changed number plays another
// sound. The enum is unscoped so that a name passes straight in as the int note of Drummer's
// methods.
enum Drum {
    high_q = 27,
    sticks = 31,
    kick2 = 35,
    kick = 36,
    side_stick = 37,
    snare = 38,
    clap = 39,
    e_snare = 40,
    floor_low = 41,
    hat = 42,
    floor_high = 43,
    pedal = 44,
    tom_low = 45,
    hat_open = 46,
    tom_low_mid = 47,
    tom_high_mid = 48,
    crash = 49,
    tom_high = 50,
    ride = 51,
    china = 52,
    ride_bell = 53,
    tambourine = 54,
    splash = 55,
    cowbell = 56,
    crash2 = 57,
    vibraslap = 58,
    ride2 = 59,
    bongo_high = 60,
    bongo_low = 61,
    conga_muted = 62,
    conga_open = 63,
    conga_low = 64,
    timbale_high = 65,
    timbale_low = 66,
    agogo_high = 67,
    agogo_low = 68,
    cabasa = 69,
    maracas = 70,
    whistle_short = 71,
    guiro_long = 74,
    claves = 75,
    block_high = 76,
    block_low = 77,
    cuica_muted = 78,
    cuica_open = 79,
    triangle_muted = 80,
    triangle_open = 81,
    shaker = 82,
    jingle_bells = 83,
    bell_tree = 84,
    castanets = 85,
    surdo_muted = 86,
    surdo_open = 87,
};

// The switches in drum_bar, bass_bar and keys_bar have no default, so a new groove needs a case in
// each of them or that part stays silent.
enum class Groove { intro, verse, chorus, breakdown, outro, ending };

struct Chord {
    int root;  // pitch class, 0 = C
    bool minor;
};
constexpr Chord Am{9, true}, F{5, false}, C{0, false}, G{7, false}, E{4, false}, Dm{2, true};

// The number of chords is also the section's length in bars. It must be at least one, because the
// bar before a section reads its first chord.
struct Section {
    Groove groove;
    std::vector<Chord> chords;  // one a bar
};

// The order here is the playing order, 27 bars in all. The chorus may not have more chords than
// kTune has lines, since lead_bar picks its line by the bar's index.
const std::vector<Section> kSections = {
    {Groove::intro, {Am, F}},
    {Groove::verse, {Am, F, C, G, Am, F, C, E}},
    {Groove::chorus, {F, G, Am, Am, F, G, C, E}},
    {Groove::breakdown, {Dm, Am, Dm, E}},
    {Groove::outro, {Am, F, G, E}},
    {Groove::ending, {Am}},
};

// A little unevenness in loudness, the same on every run.
class Feel {
  public:
    // Bits 16 to 18 of the new state give 0 to 7, so the result lies between velocity - 3 and
    // velocity + 4. The first draw gives 4, which turns the opening stick hit of 80 into 81.
    // Callers must leave room below 127: the loudest base value used is 120, which reaches 124 at
    // most.
    int operator()(int velocity) {
        state_ = state_ * 1103515245u + 12345u;
        return velocity + static_cast<int>(state_ >> 16 & 7) - 3;
    }

  private:
    // Unsigned, so that the multiplication in each step wraps round by definition instead of
    // overflowing. The fixed seed is what makes runs repeat.
    unsigned state_ = 7;
};

// Holds references only, so the track and the Feel must outlive it.
class Drummer {
  public:
    Drummer(Track& track, Feel& feel) : track_(track), feel_(feel) {}
    void hit(Tick bar, int step, int note, int velocity) {
        track_.note(bar + static_cast<Tick>(step) * kStep, kDrumLength, kDrums, note,
                    feel_(velocity));
    }
    void hits(Tick bar, std::initializer_list<int> steps, int note, int velocity) {
        for (int s : steps) hit(bar, s, note, velocity);
    }
    // Hits on the quarter beats are loud and those between are soft. The bound is exclusive: with
    // until = 14 the last hit falls on step 12, which leaves step 14 free for an open hat.
    void eighths(Tick bar, int note, int loud, int soft, int until = 16) {
        for (int s = 0; s < until; s += 2) hit(bar, s, note, s % 4 == 0 ? loud : soft);
    }
    // Sixteenths down the kit from the high tom to the low floor tom over the last two beats.
    void tom_fill(Tick bar, int from_step) {
        static constexpr std::array<int, 8> kDown = {snare,       snare,   tom_high,   tom_high_mid,
                                                     tom_low_mid, tom_low, floor_high, floor_low};
        // Spreads the eight entries of kDown over however many steps remain. From step 8 each
        // entry gets one step; from step 4, twelve steps share eight entries as 0 0 1 2 2 3 4 4 5
        // 6 6 7. Loudness climbs by 4 a step from 76, reaching 104 or 120 before Feel. A start of
        // 16 or more plays nothing and never reaches the division.
        for (int s = from_step; s < 16; ++s)
            hit(bar, s, kDown[static_cast<std::size_t>(s - from_step) * 8 / (16 - from_step)],
                76 + (s - from_step) * 4);
    }

  private:
    Track& track_;
    Feel& feel_;
};

// Writes one bar of drums, where index counts from 0 within the section and count is the section's
// length. The calls need not be in time order, since Track sorts its events, but their order does
// decide which Feel value each hit gets.
void drum_bar(Drummer& d, Groove groove, Tick bar, int index, int count) {
    const bool last = index == count - 1;
    switch (groove) {
        case Groove::intro:
            if (index == 0) d.hits(bar, {0, 4, 8, 12}, sticks, 80);
            d.eighths(bar, hat, 70, 48);
            d.hits(bar, {0, 8}, kick, 90);
            if (last) d.hits(bar, {12, 13, 14, 15}, snare, 70);
            break;
        case Groove::verse:
            if (index == 0) d.hit(bar, 0, crash, 105);
            // Bars 3 and 7 of the eight stop the closed hat after step 12. Bar 3 fills the gap
            // with an open hat, while bar 7 is the last and has the tom fill there.
            d.eighths(bar, hat, 78, 52, index % 4 == 3 ? 14 : 16);
            if (index % 4 == 3 && !last) d.hit(bar, 14, hat_open, 80);
            if (index % 4 == 0 && index > 0) d.hit(bar, 0, pedal, 60);
            d.hits(bar,
                   index % 2 == 0 ? std::initializer_list<int>{0, 8, 10}
                                  : std::initializer_list<int>{0, 3, 8},
                   kick, 100);
            d.hits(bar, {4, 12}, snare, 100);
            if (index == 3) d.hits(bar, {13, 15}, tom_high, 80);
            // A quiet extra snare stroke, far below the main strokes at 100.
            if (index % 2 == 1) d.hit(bar, 7, snare, 36);
            if (index >= 4) d.hits(bar, {2, 6, 10, 14}, shaker, 54);
            if (index >= 4)
                d.hits(bar,
                       index % 2 == 0 ? std::initializer_list<int>{0, 6, 12}
                                      : std::initializer_list<int>{4, 8},
                       claves, 72);
            if (last) d.tom_fill(bar, 8);
            break;
        case Groove::chorus:
            // The chorus changes colour halfway: bars 0 to 3 use one crash and ride, bars 4 to 7
            // the other pair along with the added percussion below.
            d.hit(bar, 0, index < 4 ? crash2 : crash, 110);
            d.eighths(bar, index < 4 ? ride : ride2, 84, 62);
            d.hits(bar, {0, 6, 8}, kick, 104);
            d.hits(bar, {10, 14}, kick2, 92);
            d.hits(bar, {4, 12}, snare, 104);
            d.hits(bar, {4, 12}, clap, 84);
            d.hits(bar, {2, 6, 10, 14}, tambourine, 66);
            if (index == 2 || index == 3) d.hits(bar, {0, 4, 8, 12}, cowbell, 70);
            if (index == 1 || index == 5) d.hit(bar, 14, splash, 90);
            if (index == 3) d.hit(bar, 8, china, 100);
            if (index == 0) d.hit(bar, 0, triangle_open, 80);
            d.hits(bar, {2, 10}, conga_muted, 64);
            d.hits(bar, {6, 7, 14, 15}, conga_open, 76);
            d.hit(bar, 12, conga_low, 80);
            if (index >= 4) {
                d.hits(bar, {0, 3, 8}, agogo_high, 70);
                d.hits(bar, {6, 11}, agogo_low, 70);
                d.hits(bar, {1, 5, 9, 13}, cabasa, 50);
                d.hit(bar, 11, cuica_open, 72);
                d.hit(bar, 13, cuica_muted, 64);
            }
            if (index == 6) d.hits(bar, {12, 14}, whistle_short, 76);
            // Starts at step 4, so this fill runs for three beats rather than two.
            if (last) d.tom_fill(bar, 4);
            break;
        case Groove::breakdown:
            d.hits(bar, {0, 8}, kick2, 96);
            d.hits(bar, {0, 6}, floor_low, 88);
            d.hit(bar, 10, floor_high, 84);
            d.hit(bar, 14, tom_low_mid, 80);
            d.hits(bar, {4, 12}, side_stick, 90);
            d.hits(bar, {2, 6, 10, 14}, pedal, 64);
            d.hits(bar, {0, 4, 8, 12}, cowbell, 58);
            if (index >= 2) d.hits(bar, {3, 11}, e_snare, 70);
            if (index == 0) d.hit(bar, 0, guiro_long, 80);
            d.hits(bar, {1, 3, 5, 9, 11, 13}, bongo_high, 66);
            d.hits(bar, {7, 15}, bongo_low, 72);
            d.hit(bar, 4, surdo_muted, 84);
            d.hit(bar, 12, surdo_open, 90);
            if (index >= 2) d.hits(bar, {1, 5, 9, 13}, triangle_muted, 56);
            if (index >= 2) d.hits(bar, {2, 10}, block_high, 70);
            if (index >= 2) d.hit(bar, 6, block_low, 70);
            if (index == 1) d.hits(bar, {14, 15}, timbale_high, 86);
            if (index == 1) d.hit(bar, 15, timbale_low, 90);
            if (last) d.hits(bar, {0, 1, 2}, castanets, 80);
            if (last) d.hit(bar, 8, high_q, 90);
            if (last) d.hits(bar, {12, 13, 14, 15}, e_snare, 96);
            break;
        case Groove::outro:
            if (index == 0) d.hits(bar, {0}, crash2, 112);
            if (index == 2) d.hit(bar, 0, china, 104);
            // In the last bar the hat stops after step 6 to make way for the fill from step 8.
            d.eighths(bar, hat, 84, 58, last ? 8 : 14);
            if (!last) d.hit(bar, 14, hat_open, 84);
            d.hits(bar, {0, 8, 10}, kick, 104);
            d.hits(bar, {4, 12}, snare, 106);
            d.hits(bar, {4, 12}, ride_bell, 70);
            d.hits(bar, {2, 6, 10, 14}, maracas, 56);
            if (index > 0) d.hits(bar, {0, 8}, jingle_bells, 60);
            if (last) d.tom_fill(bar, 8);
            break;
        case Groove::ending:
            d.hit(bar, 0, crash, 120);
            d.hit(bar, 0, crash2, 116);
            d.hit(bar, 0, kick, 120);
            d.hit(bar, 0, kick2, 110);
            d.hit(bar, 2, splash, 70);
            d.hit(bar, 0, pedal, 80);
            d.hit(bar, 4, bell_tree, 80);
            d.hit(bar, 8, vibraslap, 84);
            break;
    }
}

// Returns the one key from low to low + 11 that has the given pitch class. Adding 12 before the
// remainder keeps it from going negative: for E (4) above 33, whose class is 9, (4 - 9 + 12) % 12
// = 7 gives key 40. The pitch class must be 0 to 11.
int in_range(int pitch_class, int low) {
    return low + (pitch_class - low % 12 + 12) % 12;
}

// Writes one bar of bass from the chord's root, its fifth and its octave. The following chord
// matters only to the verse and outro, which lead into it.
void bass_bar(Track& t, Feel& feel, Groove groove, Tick bar, const Chord& chord,
              const Chord& next) {
    const int root = in_range(chord.root, 33);  // from A1
    const int fifth = root + 7;
    // Each note ends 20 ticks before its steps are up, so a repeated key is released before it is
    // struck again.
    const auto play = [&](int step, int steps, int key, int velocity) {
        t.note(bar + static_cast<Tick>(step) * kStep, static_cast<Tick>(steps) * kStep - 20, kBass,
               key, feel(velocity));
    };
    switch (groove) {
        case Groove::intro:
            play(0, 14, root, 80);
            break;
        case Groove::verse:
        case Groove::outro:
            play(0, 3, root, 96);
            play(3, 3, root, 76);
            play(6, 2, root + 12, 84);
            play(8, 2, root, 92);
            play(10, 2, fifth, 80);
            play(12, 2, root, 86);
            // The last eighth is a semitone below the next bar's root, so the line steps up into
            // it. Before F, whose root is key 41, it plays 40.
            play(14, 2, in_range(next.root, 33) - 1, 78);
            break;
        case Groove::chorus:
            for (int s = 0; s < 16; s += 2)
                play(s, 2, s % 4 == 2 ? root + 12 : root, s == 0 ? 100 : 84);
            break;
        case Groove::breakdown:
            play(0, 6, root, 96);
            play(6, 4, fifth, 84);
            play(10, 6, root + 12, 88);
            break;
        case Groove::ending:
            play(0, 16, root, 104);
            break;
    }
}

// Each note is folded into keys 57 to 68 on its own, so chords come out inverted and the hand
// stays in one place. Am gives 57, 60, 64, while F gives 65, 57, 60.
std::vector<int> triad(const Chord& chord) {
    std::vector<int> keys;
    for (int interval : {0, chord.minor ? 3 : 4, 7})
        keys.push_back(in_range((chord.root + interval) % 12, 57));
    return keys;
}

// Writes one bar of chords for the keys and, in the chorus, outro and ending, a held chord for the
// strings.
void keys_bar(Track& keys, Track& strings, Feel& feel, Groove groove, Tick bar,
              const Chord& chord) {
    const auto stab = [&](int step, int steps, int velocity) {
        for (int key : triad(chord))
            keys.note(bar + static_cast<Tick>(step) * kStep, static_cast<Tick>(steps) * kStep - 30,
                      kKeys, key, feel(velocity));
    };
    // One chord for nearly the whole bar, an octave below the keys. Its velocity is used as given,
    // so it takes no values from Feel.
    const auto pad = [&](int velocity) {
        for (int key : triad(chord)) strings.note(bar, kBar - 40, kStrings, key - 12, velocity);
    };
    switch (groove) {
        case Groove::intro:
        case Groove::breakdown:
            stab(0, 16, 70);
            break;
        case Groove::verse:
        case Groove::outro:
            stab(0, 3, 84);
            stab(6, 2, 72);
            stab(10, 4, 78);
            if (groove == Groove::outro) pad(68);
            break;
        case Groove::chorus:
            stab(0, 2, 88);
            stab(3, 2, 70);
            stab(6, 2, 76);
            stab(10, 2, 80);
            stab(12, 3, 74);
            pad(76);
            break;
        case Groove::ending:
            stab(0, 16, 96);
            pad(84);
            break;
    }
}

// The chorus tune: (step, length in steps, key) a note, a bar a line.
struct Note {
    int step, steps, key;
};
// Must have a line for each bar of the chorus in kSections, and the keys are chosen to go with
// that bar's chord. The steps of each line follow on without overlap.
const std::vector<std::vector<Note>> kTune = {
    {{0, 4, 72}, {4, 2, 69}, {6, 2, 72}, {8, 4, 74}, {12, 4, 72}},
    {{0, 4, 71}, {4, 4, 67}, {8, 6, 74}, {14, 2, 71}},
    {{0, 6, 72}, {6, 2, 76}, {8, 4, 74}, {12, 2, 72}, {14, 2, 71}},
    {{0, 12, 69}},
    {{0, 2, 72}, {2, 2, 74}, {4, 4, 76}, {8, 4, 77}, {12, 4, 76}},
    {{0, 4, 74}, {4, 4, 71}, {8, 4, 67}, {12, 4, 71}},
    {{0, 4, 76}, {4, 2, 74}, {6, 2, 72}, {8, 8, 67}},
    {{0, 4, 68}, {4, 4, 71}, {8, 6, 76}, {14, 2, 74}},
};

// The index is the bar's place in the chorus and is not checked, so it must be below kTune's size.
// A note on the first step is accented.
void lead_bar(Track& t, Feel& feel, Tick bar, int index) {
    for (const Note& n : kTune[static_cast<std::size_t>(index)])
        t.note(bar + static_cast<Tick>(n.step) * kStep, static_cast<Tick>(n.steps) * kStep - 30,
               kLead, n.key, feel(n.step == 0 ? 96 : 86));
}

// Sets the instrument, then controllers 7 (volume), 10 (pan, 64 is the centre) and 91 (reverb).
// Track puts set-up events before note-ons of the same tick, so they take effect before a first
// note at tick 0.
void set_up(Track& t, int channel, int program, int volume, int pan) {
    t.program(0, channel, program);
    t.controller(0, channel, 7, volume);
    t.controller(0, channel, 10, pan);
    t.controller(0, channel, 91, 48);
}

}  // namespace

std::vector<Track> arrange() {
    Track conductor("padstage demo"), drums("Drums"), bass("Bass"), keys("Keys"),
        strings("Strings"), lead("Lead");
    Feel feel;
    // The denominator is given as a power of two, so 4 and 2 mean 4/4.
    conductor.time_signature(0, 4, 2);
    conductor.tempo(0, 108);
    drums.controller(0, kDrums, 7, 112);
    drums.controller(0, kDrums, 91, 40);
    set_up(bass, kBass, 33, 104, 64);
    set_up(keys, kKeys, 4, 84, 44);
    set_up(strings, kStrings, 48, 72, 84);
    set_up(lead, kLead, 80, 80, 64);

    Drummer drummer(drums, feel);
    Tick bar = 0;
    for (std::size_t s = 0; s < kSections.size(); ++s) {
        const Section& section = kSections[s];
        // A tempo holds until the next one: the chorus's 120 also carries the breakdown and outro,
        // and the ending slows to 100 and then to 84 from its third beat.
        if (section.groove == Groove::chorus) conductor.tempo(bar, 120);
        if (section.groove == Groove::ending) {
            conductor.tempo(bar, 100);
            conductor.tempo(bar + kBar / 2, 84);
        }
        const int count = static_cast<int>(section.chords.size());
        // The bar position is not reset between sections, so each starts where the one before it
        // ended.
        for (int i = 0; i < count; ++i, bar += kBar) {
            const Chord& chord = section.chords[static_cast<std::size_t>(i)];
            // The last bar of a section looks ahead to the next section's first chord. The song's
            // final bar has nothing after it and gets its own chord.
            const Chord& next = i + 1 < count ? section.chords[static_cast<std::size_t>(i) + 1]
                                : s + 1 < kSections.size() ? kSections[s + 1].chords.front()
                                                           : chord;
            drum_bar(drummer, section.groove, bar, i, count);
            bass_bar(bass, feel, section.groove, bar, chord, next);
            keys_bar(keys, strings, feel, section.groove, bar, chord);
            if (section.groove == Groove::chorus) lead_bar(lead, feel, bar, i);
        }
    }
    return {conductor, drums, bass, keys, strings, lead};
}

}  // namespace song

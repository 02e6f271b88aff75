#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/bytes.h"
#include "tools/demo-song/smf.h"

extern char** environ;

namespace render_test {
namespace {

constexpr auto kLongestRun = std::chrono::minutes(10);

// The band's palette: black, grey, red and green, the rest black.
test_support::Bytes band_palette() {
    test_support::Bytes palette(768, 0);
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {20, 20, 20}, {63, 0, 0}, {0, 63, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = colours[i][c];
    return palette;
}

std::vector<std::uint8_t> plain(int width, int height, std::uint8_t index) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TestBand::TestBand() {
    write_picture("stage.rix", 320, 200, plain(320, 200, 1));
    write_picture("a.rix", kPadSize, kPadSize, plain(kPadSize, kPadSize, 2));
    write_picture("b.rix", kPadSize, kPadSize, plain(kPadSize, kPadSize, 3));
    std::ofstream layout(dir() / "default.stg");
    layout << ":stage.rix\n";
    for (int note = 27; note <= 87; ++note)
        layout << "a.rix b.rix 10 " << note << ' ' << pad_x(note) << ' ' << pad_y(note) << '\n';
}

void TestBand::write_picture(const std::string& name, int width, int height,
                             const std::vector<std::uint8_t>& pixels) const {
    dir_.write(name,
               test_support::rix3(static_cast<std::uint16_t>(width),
                                  static_cast<std::uint16_t>(height), band_palette(), pixels));
}

Running::Running(const fs::path& program, const std::vector<std::string>& args,
                 const fs::path& data_dir, const std::vector<std::string>& environment) {
    static int runs = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
    out_ = fs::temp_directory_path() / ("render-out-" + tag);
    err_ = fs::temp_directory_path() / ("render-err-" + tag);
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_words = environment;
    if (!data_dir.empty()) env_words.push_back("PADSTAGE=" + data_dir.string());
    auto overridden = [&](std::string_view e) {
        return std::any_of(env_words.begin(), env_words.end(), [&](const std::string& w) {
            return e.substr(0, w.find('=') + 1) == w.substr(0, w.find('=') + 1);
        });
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 9) != "PADSTAGE=" && !overridden(*e))
            env_words.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& w : env_words) envp.push_back(w.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Running::~Running() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        wait();
    }
}

void Running::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

Result Running::wait() {
    Result r;
    if (pid_ > 0) {
        int status = 0;
        rusage usage{};
        // A run that hangs is ended, so that the test fails instead of waiting for ever.
        const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
        while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.peak_rss_kb = usage.ru_maxrss;
    }
    r.out = slurp(out_);
    r.err = slurp(err_);
    fs::remove(out_);
    fs::remove(err_);
    return r;
}

Result run_program(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& data_dir, const std::vector<std::string>& environment) {
    return Running(program, args, data_dir, environment).wait();
}

void write_drum_song(const fs::path& path, const std::vector<double>& hits_s, int note,
                     double end_s) {
    constexpr int kTicksPerBeat = 480;
    constexpr double kTicksPerSecond = 2.0 * kTicksPerBeat;  // at 120 beats a minute
    auto tick = [](double seconds) {
        return static_cast<song::Tick>(seconds * kTicksPerSecond + 0.5);
    };
    song::Track track("drums");
    track.tempo(0, 120);
    for (double at : hits_s) track.note(tick(at), kTicksPerBeat / 2, 9, note, 100);
    track.time_signature(tick(end_s), 4, 2);  // the song lasts until this last event
    test_support::write_file(path, song::midi_file({track}, kTicksPerBeat));
}

fs::path demo_dir() {
    return fs::path(PADSTAGE_BINARY_DIR) / "demo";
}

Result run_render(const std::vector<std::string>& args, const fs::path& data_dir) {
    return run_program(render_binary(), args, data_dir);
}

std::vector<TraceLine> read_trace(const fs::path& path) {
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        TraceLine line;
        words >> line.us >> line.word;
        for (std::string a; words >> a;) line.args.push_back(a);
        lines.push_back(line);
    }
    return lines;
}

std::string corpus_song(const std::string& name) {
    return std::string(PADSTAGE_CORPUS_DIR) + "/midi/" + name;
}

fs::path render_binary() {
    return fs::path(PADSTAGE_BINARY_DIR) / "apps" / "padstage-render" / "padstage-render";
}

}  // namespace render_test

#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace render_test {
namespace {

std::vector<std::uint8_t> rix3(int width, int height, std::uint8_t index) {
    std::vector<std::uint8_t> f = {'R',
                                   'I',
                                   'X',
                                   '3',
                                   static_cast<std::uint8_t>(width & 0xFF),
                                   static_cast<std::uint8_t>(width >> 8),
                                   static_cast<std::uint8_t>(height & 0xFF),
                                   static_cast<std::uint8_t>(height >> 8),
                                   0xAF,
                                   0};
    std::vector<std::uint8_t> palette(768, 0);
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {20, 20, 20}, {63, 0, 0}, {0, 63, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = colours[i][c];
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), static_cast<std::size_t>(width) * height, index);
    return f;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TestBand::TestBand(const std::string& name)
    : dir_(fs::temp_directory_path() / ("padstage-render-" + name + "-" + std::to_string(getpid()) +
                                        "-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(dir_);
    write_file(dir_ / "stage.rix", rix3(320, 200, 1));
    write_file(dir_ / "a.rix", rix3(kPadSize, kPadSize, 2));
    write_file(dir_ / "b.rix", rix3(kPadSize, kPadSize, 3));
    std::ofstream layout(dir_ / "default.stg");
    layout << ":stage.rix\n";
    for (int note = 27; note <= 87; ++note)
        layout << "a.rix b.rix 10 " << note << ' ' << pad_x(note) << ' ' << pad_y(note) << '\n';
}

TestBand::~TestBand() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

Result run_program(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& data_dir, const std::vector<std::string>& environment) {
    const fs::path out = fs::temp_directory_path() / ("render-out-" + std::to_string(getpid()));
    const fs::path err = fs::temp_directory_path() / ("render-err-" + std::to_string(getpid()));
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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result r;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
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

/*
 * Runs an encoding program as a child process and feeds it raw frames and sound. start() makes the
 * pipes and spawns it; write_video() and write_audio() append to one buffer per stream, and pump()
 * empties both buffers into the pipes when too much waits. finish() sends what is left, closes the
 * pipes so that the program sees the end of its input, and turns its exit status into the result.
 */
#include "apps/padstage-render/encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace render {
namespace {

constexpr int kVideoFd = 3;
constexpr int kAudioFd = 4;
constexpr int kPipeBytes = 1 << 20;
// The unsent bytes of both streams together that may stay in memory. A frame is 320 x 200 x 3 =
// 192,000 bytes, so without sound 21 frames (4,032,000) wait below the limit of 4,194,304, and the
// 22nd makes pump() write.
constexpr std::size_t kMostPending = 4u << 20;

// A pipe whose reading end sits above the descriptors the child is given.
bool make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // From 10 up, a reading end cannot be descriptor 3 or 4. Otherwise, putting the video pipe on
    // 3 in the child could replace the audio pipe's end before it is copied.
    read_end = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
    close(fds[0]);
    write_end = fds[1];
    if (read_end < 0) {
        close(write_end);
        return false;
    }
    fcntl(write_end, F_SETPIPE_SZ, kPipeBytes);
    // A pipe that polls as ready may have room for only part of a buffer; a blocking write would
    // then hold up the other stream until the rest fitted.
    fcntl(write_end, F_SETFL, O_NONBLOCK);
    return true;
}

}  // namespace

std::vector<std::string> Encoder::command(const EncoderSettings& s) {
    // Raw inputs need no probing; probing would wait for seconds of one stream before the other.
    const std::vector<std::string> raw_input = {"-thread_queue_size", "64", "-probesize", "32",
                                                "-analyzeduration",   "0"};
    std::vector<std::string> args = {s.program,   "-hide_banner", "-nostdin",
                                     "-loglevel", "error",        "-y"};
    args.insert(args.end(), raw_input.begin(), raw_input.end());
    args.insert(args.end(),
                {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", "320x200", "-framerate",
                 std::to_string(s.frame_rate), "-i", "pipe:" + std::to_string(kVideoFd)});
    // ffmpeg applies these options to the next -i only, so the sound needs them again.
    args.insert(args.end(), raw_input.begin(), raw_input.end());
    args.insert(args.end(), {"-f", "s16le", "-ar", std::to_string(s.sample_rate), "-ac", "2", "-i",
                             "pipe:" + std::to_string(kAudioFd)});
    // A frame that repeats the one before it is stored only once a second: the frames keep
    // their times at 70 a second, and the encoder's work follows what changes on the screen.
    std::string filters = "mpdecimate=hi=0:lo=0:frac=0.0001:max=" + std::to_string(s.frame_rate);
    if (s.width != 320 || s.height != 200)
        filters += ",scale=" + std::to_string(s.width) + ":" + std::to_string(s.height) +
                   ":flags=neighbor";
    // With vfr the dropped frames stay gaps; a constant rate would fill them with copies.
    args.insert(args.end(), {"-vf", filters, "-fps_mode", "vfr"});
    // WebM takes neither H.264 nor AAC, hence VP8 and Opus. The test is case-sensitive: .WEBM goes
    // to the other branch.
    if (s.path.ends_with(".webm")) {
        args.insert(args.end(), {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8",
                                 "-b:v", "4M", "-c:a", "libopus", "-b:a", "160k"});
    } else {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-c:a",
                                 "aac", "-aac_coder", "fast", "-b:a", "192k"});
    }
    args.insert(args.end(), {"-pix_fmt", "yuv420p", s.path});
    return args;
}

bool Encoder::start(const EncoderSettings& settings) {
    program_ = settings.program;
    int video_read = -1, audio_read = -1;
    if (!make_pipe(video_read, video_.fd) || !make_pipe(audio_read, audio_.fd)) {
        error_ = std::string("cannot make pipes for ") + program_ + ": " + std::strerror(errno);
        if (video_read >= 0) close(video_read);
        close_streams();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 3 and 4 lose close-on-exec, while the pipes' other descriptors keep it. If the
    // program inherited a writing end, it would never see the end of its input.
    posix_spawn_file_actions_adddup2(&actions, video_read, kVideoFd);
    posix_spawn_file_actions_adddup2(&actions, audio_read, kAudioFd);
    std::vector<std::string> args = command(settings);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed =
        posix_spawnp(&child_, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If a reading end stayed open here, writes would not fail once the program had died, and
    // pump() could wait forever on a full pipe.
    close(video_read);
    close(audio_read);
    if (failed != 0) {
        child_ = -1;
        error_ = "cannot run the program '" + program_ + "' (" + std::strerror(failed) +
                 "); videos are made by ffmpeg: install it, or name it with --ffmpeg";
        close_streams();
        return false;
    }
    return true;
}

bool Encoder::queue(Stream& stream, const void* data, std::size_t bytes) {
    if (stream.fd < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    stream.pending.insert(stream.pending.end(), p, p + bytes);
    return pump(kMostPending);
}

bool Encoder::write_video(std::span<const std::uint8_t> rgb) {
    return queue(video_, rgb.data(), rgb.size());
}

bool Encoder::write_audio(std::span<const std::int16_t> samples) {
    return queue(audio_, samples.data(), samples.size_bytes());
}

// Writes whichever stream the program is ready to read, until at most `keep_at_most` bytes
// wait; the program may read the two in any order without either side blocking the other.
bool Encoder::pump(std::size_t keep_at_most) {
    Stream* streams[] = {&video_, &audio_};
    auto waiting = [&] {
        std::size_t n = 0;
        for (Stream* s : streams) n += s->pending.size() - s->sent;
        return n;
    };
    while (waiting() > keep_at_most) {
        pollfd fds[2];
        Stream* polled[2];
        nfds_t count = 0;
        for (Stream* s : streams) {
            // A stream with nothing to send would poll as ready at once and keep the loop
            // spinning.
            if (s->pending.size() == s->sent) continue;
            fds[count] = {s->fd, POLLOUT, 0};
            polled[count++] = s;
        }
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            error_ = std::string("waiting for ") + program_ + ": " + std::strerror(errno);
            return false;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // This also lets POLLERR through, set when the program has closed its end: the write
            // below then fails and supplies the reason.
            if (fds[i].revents == 0) continue;
            Stream& s = *polled[i];
            const ssize_t n = write(s.fd, s.pending.data() + s.sent, s.pending.size() - s.sent);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n < 0) {
                error_ = program_ + " stopped reading (" + std::strerror(errno) + ")";
                return false;
            }
            s.sent += static_cast<std::size_t>(n);
            if (s.sent == s.pending.size()) {
                s.pending.clear();
                // Reset together with the buffer, since size minus `sent` is the unsigned count of
                // unsent bytes and would wrap.
                s.sent = 0;
            }
        }
    }
    return true;
}

void Encoder::close_streams() {
    for (Stream* s : {&video_, &audio_}) {
        if (s->fd >= 0) close(s->fd);
        s->fd = -1;
        s->pending.clear();
        s->sent = 0;
    }
}

bool Encoder::finish() {
    if (child_ < 0) return false;
    // Send, close, then wait: the program reads until its inputs end, so waiting first would hang.
    // After a failed pump() the child is still waited for, which leaves no zombie, and the error
    // from pump() is kept.
    const bool sent = pump(0);
    close_streams();
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (!sent) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error_ =
        program_ + (WIFEXITED(status) ? " failed with status " + std::to_string(WEXITSTATUS(status))
                                      : std::string(" was ended by a signal"));
    return false;
}

// The result of finish() is lost here, so a caller that must know whether the encoding succeeded
// calls it beforehand.
Encoder::~Encoder() {
    if (child_ >= 0) finish();
}

}  // namespace render

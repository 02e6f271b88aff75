#include "media.h"

#include <png.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>

namespace render_test {

Picture read_png(const std::filesystem::path& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return p;
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) p = Picture{};
    png_image_free(&image);
    return p;
}

Sound read_sound(const std::filesystem::path& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return s;
    s.sample_rate = info.samplerate;
    s.channels = info.channels;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, s.samples.data(), info.frames);
    sf_close(file);
    return s;
}

std::vector<Picture> read_video_frames(const std::filesystem::path& path, int width, int height) {
    const std::string command =
        "ffmpeg -v error -nostdin -i '" + path.string() +
        "' -map 0:v -vf setpts=PTS-STARTPTS,fps=70 -f rawvideo -pix_fmt rgb24 -";
    std::vector<Picture> frames;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return frames;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    while (true) {
        Picture p{width, height, std::vector<std::uint8_t>(bytes)};
        if (std::fread(p.rgb.data(), 1, bytes, pipe) != bytes) break;
        frames.push_back(std::move(p));
    }
    pclose(pipe);
    return frames;
}

bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace render_test

// AAC sound encoded in pieces on several threads at once decodes as one encoder's: the same
// packets in time, and no worse at the joins between pieces than anywhere else.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <cmath>

#include "render/encoders/sound_pieces.h"

namespace render {
namespace {

// With 200 frames in pieces of 24, eight pieces are full and the ninth holds the last 8, so a
// short piece is tested too.
constexpr int kRate = 44100, kFrame = 1024, kFrames = 200, kPiece = 24;

// Opens the single reference encoder and, handed to SoundPieces as its opener, the encoders of the
// pieces, so all have the same settings. On failure the result is empty and error says why.
av::Codec open_aac(std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    av::Codec c(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!c) {
        error = "no AAC encoder";
        return c;
    }
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kRate;
    // Times count in samples, which is why frame_at can give index * kFrame as a frame's time.
    c->time_base = {1, kRate};
    c->bit_rate = 192'000;
    av_channel_layout_default(&c->ch_layout, 2);
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        error = "cannot open the AAC encoder";
        c.reset();
    }
    return c;
}

// Tones under drum-like bursts, a few of them on the joins of pieces, so that the encoder
// switches between long and short windows there.
float sample_at(int channel, int n) {
    const double t = static_cast<double>(n) / kRate;
    double v =
        0.3 * std::sin(2 * M_PI * (220 + 110 * channel) * t) + 0.1 * std::sin(2 * M_PI * 3520 * t);
    // Each burst starts 300 samples into its frame and is cut after 3000, when it has decayed to
    // about e^-7.5. The one in frame 23 runs from sample 23852 to 26851, across the join at 24 *
    // 1024 = 24576.
    for (const int at : {5, kPiece - 1, kPiece, 2 * kPiece + 1, 100, 5 * kPiece, 170})
        if (const int d = n - at * kFrame - 300; d >= 0 && d < 3000)
            v += 0.6 * std::exp(-d / 400.0) * std::sin(d * 0.7 + channel);
    return static_cast<float>(v);
}

// Works out the samples from their place in the whole sound, so the reference and the pieces are
// given the same frames. The last has 1024 / 3 = 341 samples.
av::Frame frame_at(int index) {
    av::Frame f(av_frame_alloc());
    f->nb_samples = index == kFrames - 1 ? kFrame / 3 : kFrame;  // a short last frame
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = kRate;
    av_channel_layout_default(&f->ch_layout, 2);
    EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < f->nb_samples; ++i)
            reinterpret_cast<float*>(f->data[ch])[i] = sample_at(ch, index * kFrame + i);
    f->pts = std::int64_t{index} * kFrame;
    return f;
}

struct Encoded {
    std::vector<std::int64_t> times;
    std::vector<float> left;  // decoded, from the first sample on
};

// Decodes the packets as a player would, leaving out the encoder's lead-in.
Encoded decoded(const std::vector<av::Packet>& packets) {
    Encoded e;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    av::Codec d(avcodec_alloc_context3(codec));
    d->sample_rate = kRate;
    av_channel_layout_default(&d->ch_layout, 2);
    EXPECT_GE(avcodec_open2(d.get(), codec, nullptr), 0);
    av::Frame frame(av_frame_alloc());
    for (const av::Packet& p : packets) {
        e.times.push_back(p->pts);
        EXPECT_GE(avcodec_send_packet(d.get(), p.get()), 0);
        while (avcodec_receive_frame(d.get(), frame.get()) >= 0) {
            const auto* left = reinterpret_cast<const float*>(frame->data[0]);
            e.left.insert(e.left.end(), left, left + frame->nb_samples);
        }
    }
    // Dropping the 1024 samples of lead-in makes left[i] line up with sample_at(0, i), which
    // frame_snr relies on; the min keeps the erase in range when less was decoded.
    e.left.erase(e.left.begin(), e.left.begin() + std::min<std::size_t>(kFrame, e.left.size()));
    return e;
}

// The signal-to-noise ratio of each frame's time, in dB.
std::vector<double> frame_snr(const std::vector<float>& left) {
    std::vector<double> snr;
    // The short last frame is left out, and so is a frame not decoded whole, so there are at most
    // 199 ratios.
    for (int f = 0; f + 1 < kFrames && (f + 1) * kFrame <= static_cast<int>(left.size()); ++f) {
        double signal = 0, noise = 0;
        for (int i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            const double s = sample_at(0, i);
            signal += s * s;
            noise +=
                (left[static_cast<std::size_t>(i)] - s) * (left[static_cast<std::size_t>(i)] - s);
        }
        snr.push_back(10 * std::log10(signal / std::max(noise, 1e-20)));
    }
    return snr;
}

TEST(RenderSoundPieces, AacInPiecesDecodesAsOneEncodersSound) {
    std::string error;
    const av::Codec one = open_aac(error);
    ASSERT_TRUE(one) << error;
    std::vector<av::Packet> whole;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(av::encode(*one, frame_at(i).get(), whole, error));
    ASSERT_TRUE(av::encode(*one, nullptr, whole, error));

    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<av::Packet> pieces;
        SoundPieces sound(
            open_aac,
            [&](AVPacket* p) {
                pieces.emplace_back(av_packet_clone(p));
                return true;
            },
            kPiece, threads);
        for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(sound.add(frame_at(i)));
        ASSERT_TRUE(sound.finish()) << sound.error();

        const Encoded a = decoded(whole), b = decoded(pieces);
        // Equal times, in order, mean no packet is lost, doubled or moved at a join.
        EXPECT_EQ(b.times, a.times);
        ASSERT_EQ(b.left.size(), a.left.size());
        const std::vector<double> snr_a = frame_snr(a.left), snr_b = frame_snr(b.left);
        ASSERT_EQ(snr_b.size(), snr_a.size());
        // A frame may be up to 6 dB worse than the one encoder's, and more than 20 dB is enough in
        // any case: against 30 dB it must beat 20, against 15 it must beat 9.
        for (std::size_t f = 0; f < snr_a.size(); ++f)
            EXPECT_GT(snr_b[f], std::min(snr_a[f] - 6, 20.0))
                << "frame " << f << (f % kPiece == 0 ? ", where a piece begins" : "");
    }
}

}  // namespace
}  // namespace render

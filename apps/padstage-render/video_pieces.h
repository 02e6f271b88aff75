// Video encoded in independent pieces on several threads at once. Each piece of a few seconds
// is encoded from its first frame, a key frame, by an encoder of its own, so that the pieces
// need nothing from each other; their packets are handed on in order, as one encoder's.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/padstage-render/av.h"
#include "apps/padstage-render/frame.h"

namespace render {

class VideoPieces {
  public:
    // Makes an opened encoder, or null with a message.
    using OpenEncoder = std::function<av::Codec(std::string& error)>;
    // Takes each packet, in order; false when it could not be written.
    using WritePacket = std::function<bool(AVPacket* packet)>;

    VideoPieces(OpenEncoder open, WritePacket write, FrameSize size, AVPixelFormat format,
                std::uint64_t frames_per_piece, int threads);
    ~VideoPieces();
    VideoPieces(const VideoPieces&) = delete;
    VideoPieces& operator=(const VideoPieces&) = delete;

    // `count` frames showing `screen`; false once encoding or writing has failed.
    bool add(const std::shared_ptr<const Image>& screen, std::uint64_t count);
    // Encodes what is left and writes every packet.
    bool finish();
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    struct Piece {
        std::vector<std::pair<std::shared_ptr<const Image>, std::uint64_t>> runs;
        std::int64_t first_frame = 0;
        std::uint64_t frames = 0;
        std::vector<av::Packet> packets;
        std::string error;
        bool done = false;
    };
    void hand_on();
    bool write_done(bool wait_for_all);
    void work();
    void encode(Piece& piece) const;

    OpenEncoder open_;
    WritePacket write_;
    FrameSize size_;
    AVPixelFormat format_;
    std::uint64_t frames_per_piece_;
    std::size_t most_waiting_;
    std::shared_ptr<Piece> current_ = std::make_shared<Piece>();
    std::int64_t next_frame_ = 0;
    std::deque<std::shared_ptr<Piece>> handed_on_;  // in order, until written
    std::string error_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> todo_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace render

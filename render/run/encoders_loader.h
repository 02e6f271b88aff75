// Loads the encoders' module the first time a run needs it, from beside the program (as in the
// build tree) or from the installed lib/padstage/ folder, and unloads it when done.
#pragma once

#include <memory>
#include <string>

#include "render/run/encoders.h"

namespace render {

class EncodersLoader {
  public:
    EncodersLoader() = default;
    EncodersLoader(const EncodersLoader&) = delete;
    EncodersLoader& operator=(const EncodersLoader&) = delete;

    // The encoders; null when the module cannot be loaded, with error() naming the file and the
    // reason. Everything made by them must be gone before the loader is.
    [[nodiscard]] const Encoders* get();
    [[nodiscard]] const std::string& error() const { return error_; }

  private:
    struct Unload {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, Unload> module_;
    const Encoders* encoders_ = nullptr;
    std::string error_;
};

}  // namespace render

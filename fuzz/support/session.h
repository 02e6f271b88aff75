// What every fuzz input starts from: a fresh simulated PC, the program's settings as at start-up,
// and a directory of data files named by PADSTAGE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pc/sim/machine.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define PADSTAGE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PADSTAGE_LEAK_CHECKER 1
#endif
#endif
#if defined(PADSTAGE_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

namespace fuzz {

using Bytes = std::span<const std::uint8_t>;

// A machine that throws pc::sim::ProgramExit where the program would end, with the program's
// globals reset; the pad table is emptied again when the session ends.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pc::sim::Machine& machine() { return machine_; }

  private:
    pc::sim::Machine machine_;
};

// A private directory for data files, in memory where the system offers it; PADSTAGE names it
// while the object lives.
class DataDir {
  public:
    DataDir();

    void write(const std::string& name, Bytes bytes) const;
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    test_support::TempDir dir_;
    std::string path_;
    test_support::ScopedDataDir padstage_;
};

// Runs f with the leak checker ignoring every block allocated inside it.
template <class F>
void without_leak_checks(F&& f) {
#if defined(PADSTAGE_LEAK_CHECKER)
    __lsan::ScopedDisabler ignored;
#endif
    f();
}

// Ends the process at once with a message: the harness saw a fault that no sanitizer reports.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz

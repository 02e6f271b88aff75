#include "fuzz/support/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/state.h"
#include "pads/pads.h"

namespace fuzz {
namespace {

std::string make_private_dir() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/padstage-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a data directory");
    return pattern;
}

}  // namespace

Session::Session() {
    machine_.set_throw_on_exit(true);
    program_reset();
}

Session::~Session() {
    pads_free_all();
}

DataDir::DataDir() : path_(make_private_dir()) {
    setenv("PADSTAGE", path_.c_str(), 1);
}

DataDir::~DataDir() {
    unsetenv("PADSTAGE");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void DataDir::write(const std::string& name, Bytes bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write a data file");
}

void fail(const char* what) {
    std::fprintf(stderr, "padstage fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

/*
 * Gives a fuzz input a reset program and a data directory, and aborts the process when a check
 * fails.
 */
#include "fuzz/support/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "driver/base/state.h"
#include "pads/pads.h"

namespace fuzz {
namespace {

std::filesystem::path memory_if_offered() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

}  // namespace

Session::Session() {
    machine_.set_throw_on_exit(true);
    program_reset();
}

// The pad table is global, so its pictures would otherwise stay allocated after the session, until
// the next reset.
Session::~Session() {
    pads_free_all();
}

DataDir::DataDir() : dir_(memory_if_offered()), path_(dir_.path().string()), padstage_(path_) {}

void DataDir::write(const std::string& name, Bytes bytes) const {
    dir_.write(name, test_support::Bytes(bytes.begin(), bytes.end()));
}

void fail(const char* what) {
    std::fprintf(stderr, "padstage fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

// Why a tool refuses its command line: the message that follows the tool's name.
#pragma once

#include <stdexcept>

namespace command_line {

class Refusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace command_line

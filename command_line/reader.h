// A tool's command line: its table of options, its --help and --version, and its refusals.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace command_line {

// Long-only options take numbers from here up; below, an option's number is its letter.
inline constexpr int kLongOnly = 256;
// The exit status after a refused command line.
inline constexpr int kUsageStatus = 2;

enum class Value { kNone, kRequired };

// One of a tool's options: its long name, the number its handler is given (which, when it is a
// letter, is also the option's short form), and whether it takes a value. Every tool has
// --help (-h) and --version (-V) besides.
struct Option {
    const char* name;
    int id;
    Value value = Value::kNone;
};

// Where options stand: anywhere among the operands, or only before the first operand, every
// word from there on being an operand.
enum class Order { kAnywhere, kBeforeOperands };

struct Program {
    const char* name;  // the first word of every message and of the version line
    const char* help;  // the whole text of --help
    Order order = Order::kAnywhere;
};

// Takes one option and its value (nullptr for an option without one); may throw a Refusal.
using TakeOption = std::function<void(int id, const char* value)>;
// Takes the operands once every option is taken; may throw a Refusal.
using TakeOperands = std::function<void(std::span<char* const> operands)>;

class Reader {
  public:
    Reader(Program program, std::initializer_list<Option> options);

    // Reads the command line: answers --help and --version on standard output, refuses an
    // unknown option or one without its value, hands every other option to take_option in the
    // order typed and then the operands to take_operands. A refusal is shown on standard error
    // as "NAME: MESSAGE" with the way to learn more. Returns the exit status when the run ends
    // here: 0 after an answer (1 when it could not be written), kUsageStatus after a refusal.
    [[nodiscard]] std::optional<int> read(int argc, char** argv, const TakeOption& take_option,
                                          const TakeOperands& take_operands) const;

  private:
    Program program_;
    std::vector<Option> options_;
};

// Sends what the tool has written on standard output: 0, or 1 after saying that it could not
// be written.
[[nodiscard]] int flush_answer(const char* program_name);

}  // namespace command_line

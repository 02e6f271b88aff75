#include "command_line/reader.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <utility>

#include "command_line/refusal.h"
#include "padstage/version.h"
#include "pc/console.h"

namespace command_line {
namespace {

constexpr int kHelp = 'h';
constexpr int kVersion = 'V';
// getopt_long is given each long option as this plus its place in the table, so that a refused
// long option (its optopt) is never taken for a short one of the same letter.
constexpr int kLongBase = 1 << 16;

// getopt_long's view of the options.
class Table {
  public:
    Table(const std::vector<Option>& options, Order order) {
        letters_ = order == Order::kBeforeOperands ? "+:" : ":";
        for (std::size_t i = 0; i < options.size(); ++i) {
            const Option& o = options[i];
            const int has_arg = o.value == Value::kRequired ? required_argument : no_argument;
            longs_.push_back({o.name, has_arg, nullptr, kLongBase + static_cast<int>(i)});
            if (o.id >= kLongOnly) continue;
            letters_ += static_cast<char>(o.id);
            if (o.value == Value::kRequired) letters_ += ':';
        }
        longs_.push_back({nullptr, 0, nullptr, 0});
    }
    const char* letters() const { return letters_.c_str(); }
    const option* longs() const { return longs_.data(); }

  private:
    std::string letters_;
    std::vector<option> longs_;
};

// The option getopt_long has just refused, as typed: a long one with the whole word, a short
// one as its letter.
std::string refused_option(char** argv) {
    if (optopt == 0 || optopt >= kLongBase) return argv[optind - 1];
    return std::string{'-', static_cast<char>(optopt)};
}

int answer(const char* program_name, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return flush_answer(program_name);
}

}  // namespace

Reader::Reader(Program program, std::initializer_list<Option> options)
    : program_(program), options_(options) {
    options_.push_back({"help", kHelp});
    options_.push_back({"version", kVersion});
}

std::optional<int> Reader::read(int argc, char** argv, const TakeOption& take_option,
                                const TakeOperands& take_operands) const {
    const Table table(options_, program_.order);
    opterr = 0;
    optind = 0;  // a fresh start, the order included
    try {
        for (int got;
             (got = getopt_long(argc, argv, table.letters(), table.longs(), nullptr)) != -1;) {
            if (got == '?') throw Refusal("unknown option '" + refused_option(argv) + "'");
            if (got == ':') throw Refusal("option '" + refused_option(argv) + "' needs a value");
            const int id = got >= kLongBase ? options_[got - kLongBase].id : got;
            if (id == kHelp) return answer(program_.name, program_.help);
            if (id == kVersion)
                return answer(program_.name,
                              std::string(program_.name) + " " + padstage::kVersion + "\n");
            take_option(id, optarg);
        }
        take_operands({argv + optind, argv + argc});
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_.name,
                     pc::shown_text(refusal.what()).c_str(), program_.name);
        return kUsageStatus;
    }
    return std::nullopt;
}

int flush_answer(const char* program_name) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::perror((std::string(program_name) + ": standard output").c_str());
    return 1;
}

}  // namespace command_line

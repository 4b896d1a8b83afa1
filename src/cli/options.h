#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace lumora::cli {

// Exit status of every command.
enum class Exit { Done = 0, Failed = 1, Usage = 2 };

// One option of a command: "--name VALUE" (or "--name=VALUE"), or a flag "--name"
// when `value` is empty.
struct CommandOption {
  std::string name;
  std::string value;
  std::string help;
};

struct Invocation;

// A batch command: its name, the positional arguments in its usage line, a
// one-line summary, a longer description, its options and the code that runs it.
struct BatchCommand {
  std::string name;
  std::string arguments;
  std::string summary;
  std::string description;
  std::vector<CommandOption> options;
  int minPositional = 0;
  int maxPositional = 0;
  Exit (*run)(Invocation&) = nullptr;
};

// The parsed command line of one command.
class ParsedArgs {
 public:
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // flags map to ""

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Text(const std::string& name, const std::string& fallback = "") const;
};

// Splits argv (after the command name) by the command's options. False with a
// one-line `error` for an unknown option, a missing value or a wrong number of
// positional arguments. "-h" and "--help" set `help` and stop.
[[nodiscard]] bool ParseArguments(const BatchCommand& command, const std::vector<std::string>& argv,
                                  ParsedArgs& out, bool& help, std::string& error);

// The command's help text: usage line, description, options.
void PrintCommandHelp(const BatchCommand& command, std::ostream& out);

// Everything a running command has at hand.
struct Invocation {
  const BatchCommand& command;
  ParsedArgs args;
  std::ostream& out;
  std::ostream& err;
  bool progressBar = false;  // stderr is a terminal

  // "lumora <command>: <message>" on err; the failure status.
  Exit Fail(const std::string& message) const;
  // The same, then a hint at --help; the usage status.
  Exit Usage(const std::string& message) const;

  // Typed option values: true with `out` set (to `fallback` when the option is
  // absent); false when the text is not a number in range (the caller reports
  // through Usage with `error`).
  [[nodiscard]] bool Int(const std::string& name, int fallback, int lo, int hi, int& out,
                         std::string& error) const;
  [[nodiscard]] bool Double(const std::string& name, double fallback, double lo, double hi,
                            double& out, std::string& error) const;
};

// Locale-independent number parsing of a whole text.
[[nodiscard]] bool ParseNumber(const std::string& text, double& out);
[[nodiscard]] bool ParseWhole(const std::string& text, long long& out);

// A progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar {
 public:
  ProgressBar(const Invocation& inv, std::string label, int total);
  ~ProgressBar();
  void Step(int done);

 private:
  std::ostream* err_;
  std::string label_;
  int total_;
  bool shown_ = false;
};

}  // namespace lumora::cli

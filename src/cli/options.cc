/*
 * Splits a batch command's argv by its option table into positional arguments and a name-to-value
 * map, and prints that command's help. Invocation turns option text into range-checked int and
 * double values through ParseWhole and ParseNumber, which use std::from_chars and so do not depend
 * on the locale. Fail and Usage print one "lumora <command>:" line on err and return the matching
 * exit status. ProgressBar redraws a single line on err with carriage returns, and its destructor
 * ends that line.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace lumora::cli {

std::string ParsedArgs::Text(const std::string& name, const std::string& fallback) const {
  const auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

// from_chars does not accept a leading '+', so it is skipped here. The whole text must be
// consumed, and isfinite rejects "inf" and "nan". For example, "+1.5" gives 1.5, while "1.5x"
// fails.
bool ParseNumber(const std::string& text, double& out) {
  const char* begin = text.data();
  if (!text.empty() && text[0] == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
         std::isfinite(out);
}

// Unlike ParseNumber, no '+' is skipped, so "+3" fails. Values out of long long range fail through
// ec.
bool ParseWhole(const std::string& text, long long& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool ParseArguments(const BatchCommand& command, const std::vector<std::string>& argv,
                    ParsedArgs& out, bool& help, std::string& error) {
  help = false;
  bool optionsEnded = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // "-h" and "--help" count only before "--" and win over any errors in the rest of argv.
    if (!optionsEnded && (a == "-h" || a == "--help")) {
      help = true;
      return true;
    }
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    // A word is positional after "--", if it is shorter than two characters, or if it does not
    // start with "--". Among single-dash words, only numbers such as "-5" or "-.5" are accepted;
    // "-x" is an error.
    if (optionsEnded || a.size() < 2 || a[0] != '-' || (a[1] != '-' && a != "-")) {
      // A lone "-" or a negative number is a positional argument.
      if (!optionsEnded && a.size() >= 2 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') &&
          a[1] != '.') {
        error = "unknown option \"" + a + "\"";
        return false;
      }
      out.positional.push_back(a);
      continue;
    }
    // "--size=320x240" splits at the first '='. "--out=" still counts as an inline value, which is
    // empty.
    std::string name = a.substr(2), value;
    const size_t eq = name.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const CommandOption* option = nullptr;
    for (const CommandOption& o : command.options)
      if (o.name == name) option = &o;
    if (!option) {
      error = "unknown option \"--" + name + "\"";
      return false;
    }
    if (option->value.empty()) {
      if (inlineValue) {
        error = "option --" + name + " takes no value";
        return false;
      }
    } else if (!inlineValue) {
      if (i + 1 >= argv.size()) {
        error = "option --" + name + " needs a value (" + option->value + ")";
        return false;
      }
      // The next word is taken verbatim even if it begins with '-', so "--near -1" gives the value
      // "-1".
      value = argv[++i];
    }
    // A repeated option overwrites its earlier value; a flag stores "".
    out.values[name] = value;
  }
  // Counts are checked only after every option is read. For example, with minPositional 1 and no
  // positionals, the error reads "missing argument " followed by the usage arguments.
  const int n = static_cast<int>(out.positional.size());
  if (n < command.minPositional) {
    error = "missing argument" + std::string(command.minPositional - n > 1 ? "s " : " ") +
            command.arguments;
    return false;
  }
  if (n > command.maxPositional) {
    error = "unexpected argument \"" + out.positional[command.maxPositional] + "\"";
    return false;
  }
  return true;
}

void PrintCommandHelp(const BatchCommand& command, std::ostream& out) {
  out << "Usage: lumora " << command.name
      << (command.arguments.empty() ? "" : " " + command.arguments)
      << (command.options.empty() ? "" : " [options]") << "\n\n"
      << command.summary << "\n";
  if (!command.description.empty()) out << "\n" << command.description << "\n";
  out << "\nOptions:\n";
  for (const CommandOption& o : command.options) {
    std::string head = "  --" + o.name + (o.value.empty() ? "" : " " + o.value);
    // Help text starts at column 26. A longer head moves the help text to the next line, indented
    // to that column.
    if (head.size() < 26)
      head.resize(26, ' ');
    else
      head += "\n" + std::string(26, ' ');
    out << head << o.help << "\n";
  }
  out << "  -h, --help              this text\n";
}

Exit Invocation::Fail(const std::string& message) const {
  err << "lumora " << command.name << ": " << message << "\n";
  return Exit::Failed;
}

Exit Invocation::Usage(const std::string& message) const {
  err << "lumora " << command.name << ": " << message << "\n"
      << "Try 'lumora " << command.name << " --help'.\n";
  return Exit::Usage;
}

bool Invocation::Int(const std::string& name, int fallback, int lo, int hi, int& out,
                     std::string& error) const {
  if (!args.Has(name)) {
    out = fallback;
    return true;
  }
  long long v = 0;
  // The range is checked on the long long before narrowing, so the value stored fits in an int. A
  // flag given as an option with an empty value fails here.
  if (!ParseWhole(args.Text(name), v) || v < lo || v > hi) {
    error = "--" + name + ": \"" + args.Text(name) + "\" is not a whole number from " +
            std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool Invocation::Double(const std::string& name, double fallback, double lo, double hi, double& out,
                        std::string& error) const {
  if (!args.Has(name)) {
    out = fallback;
    return true;
  }
  double v = 0;
  if (!ParseNumber(args.Text(name), v) || v < lo || v > hi) {
    error = "--" + name + ": \"" + args.Text(name) + "\" is not a number in the allowed range";
    return false;
  }
  out = v;
  return true;
}

ProgressBar::ProgressBar(const Invocation& inv, std::string label, int total)
    : err_(inv.progressBar ? &inv.err : nullptr), label_(std::move(label)), total_(total) {}

ProgressBar::~ProgressBar() {
  if (err_ && shown_) *err_ << "\n" << std::flush;
}

void ProgressBar::Step(int done) {
  if (!err_ || total_ <= 0) return;
  constexpr int kWidth = 30;
  // Multiplying in long long keeps a large done times 30 from overflowing int. For example, done
  // 12 of total 36 draws 10 '=' signs.
  const int filled = static_cast<int>(static_cast<long long>(kWidth) * done / total_);
  *err_ << "\r" << label_ << " [" << std::string(filled, '=') << std::string(kWidth - filled, ' ')
        << "] " << done << "/" << total_ << std::flush;
  shown_ = true;
}

}  // namespace lumora::cli

#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"

// Lumora's batch commands: the same program as the desktop window, run as
// `lumora <command> [options]`, without any display (3D drawing goes to an
// off-screen EGL context).
namespace lumora::cli {

// Every batch command, in the order `lumora help` lists them.
const std::vector<BatchCommand>& Commands();

// True when the arguments after the program name ask for a batch command (a
// command name, "help", "-h", "--help" or "--version") rather than the window
// (no arguments, or a project file).
bool IsBatchCommandLine(const std::vector<std::string>& args);

// Runs the batch command line `args` (the arguments after the program name) and
// returns the exit status (0 done, 1 failed, 2 bad usage). `stderrIsTerminal`
// turns on the progress bar. Nothing throws out of here.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool stderrIsTerminal);

}  // namespace lumora::cli

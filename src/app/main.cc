// Lumora: the desktop program and its batch commands.
//
//   lumora [project.opj]          the window, with no project or the one named
//   lumora COMMAND [options]      a batch command, without any display
//   lumora help | --version
//
// Batch command lines never start the toolkit, so they run where there is no X
// server at all.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/lumora_app.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (lumora::cli::IsBatchCommandLine(args))
    return lumora::cli::RunBatch(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
  return lumora::RunDesktop(argc, argv);
}

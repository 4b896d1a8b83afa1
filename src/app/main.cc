// Lumora: the desktop program.
//
//   lumora [project.opj]
//   lumora --version
//
// Starts with no project open, or with the project named on the command line.

#include <cstdio>
#include <cstring>

#include "app/lumora_app.h"
#include "app/version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Lumora Version %s\n", lumora::kVersionLabel);
    return 0;
  }
  return lumora::RunDesktop(argc, argv);
}

// Writes the manual page lumora(1) from the batch commands' own table, so the page
// lists every command and option `lumora help` does.
//
//   lumora_write_manual_page <lumora.1>

#include <cstdio>
#include <fstream>

#include "cli/manual_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumora_write_manual_page <lumora.1>\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  lumora::cli::WriteManualPage(out);
  out.close();
  if (!out) {
    std::fprintf(stderr, "lumora_write_manual_page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

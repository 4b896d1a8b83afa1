#pragma once

#include <iosfwd>

namespace lumora::cli {

// Writes the manual page lumora(1) in roff: the window, every batch command with
// its options (from the same table `lumora help` prints), exit status, files and
// an example. The installed page is written by this at build time.
void WriteManualPage(std::ostream& out);

}  // namespace lumora::cli

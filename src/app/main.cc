// Lumora: the desktop program.
//
//   lumora [project.opj]
//
// Starts with no project open, or with the project named on the command line.

#include "app/lumora_app.h"

int main(int argc, char** argv) { return lumora::RunDesktop(argc, argv); }

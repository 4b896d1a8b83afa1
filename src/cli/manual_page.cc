/*
 * Writes the lumora(1) manual page in roff man macros to a stream. A fixed title, synopsis and
 * description come first. One section per command follows, generated from the Commands() table,
 * and then fixed options, exit status, files, examples and see-also sections. Every piece of table
 * text passes through Roff, and descriptions go through Paragraphs first; literal text written
 * directly is already escaped by hand.
 */
#include "cli/manual_page.h"

#include <ostream>
#include <string>

#include "base/version.h"
#include "cli/cli.h"

namespace lumora::cli {

namespace {

// Text as roff shows it: backslashes escaped, hyphens as minus signs (so options
// can be searched and copied), a leading dot or quote kept from being a request.
std::string Roff(const std::string& text) {
  // `lineStart` starts true, so a dot or quote opening the text is guarded just like one that
  // follows a newline. For example, ".lys file" becomes "\&.lys file", "--out" becomes "\-\-out",
  // and "a\b" becomes "a\eb".
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Only a newline starts a new line. Every other character, including the escapes just written,
    // clears the flag.
    lineStart = c == '\n';
  }
  return out;
}

// A paragraph of the help text: the line breaks of the terminal text go.
std::string Paragraphs(const std::string& text) {
  // In the text handed to Roff, a pair of newlines is replaced by a ".PP" line and each remaining
  // newline by a space. For example, "a\nb\n\nc" becomes "a b\n.PP\nc".
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\n.PP\n";
      // This skips the second newline of the pair. With three newlines in a row, the first two
      // give ".PP" and the third becomes a space.
      ++i;
    } else {
      out += text[i] == '\n' ? ' ' : text[i];
    }
  }
  return Roff(out);
}

}  // namespace

void WriteManualPage(std::ostream& out) {
  // The date field of .TH is left empty. The version label fills the source field.
  out << ".TH LUMORA 1 \"\" \"Lumora " << kVersionLabel << "\" \"User Commands\"\n"
      << ".SH NAME\n"
      << "lumora \\- workbench for computer vision on images with known cameras\n"
      << ".SH SYNOPSIS\n"
      << ".B lumora\n.RI [ project.opj ]\n.br\n"
      << ".B lumora\n.I command\n.RI [ options ]\n.br\n"
      << ".B lumora help\n.RI [ command ]\n.br\n"
      << ".B lumora \\-\\-version\n"
      << ".SH DESCRIPTION\n"
      << ".B lumora\n"
      << "without a command opens the desktop program: build a 3D scene of primitives,\n"
         "imported meshes and surfaces made from B\\-spline curves, look at it through a\n"
         "virtual pinhole camera, capture views as images together with their exact\n"
         "3 x 4 projection matrix, draw B\\-spline contours on the images and pull them\n"
         "onto the image edges with the B\\-snake, export calibrated image series\n"
         "(colour, grey, masked, binary silhouettes) with their camera and contour\n"
         "files, and compare a point cloud with the scene model. A project file\n"
         ".RI ( .opj )\n"
         "named on the command line is opened at start.\n"
      << ".PP\n"
      << "With a\n.IR command ,\n.B lumora\n"
         "runs without a window and without any display: the 3D scene is drawn in an\n"
         "off\\-screen OpenGL context, so the commands suit scripts and batch queues.\n"
      << ".SH COMMANDS\n";
  // Each command heading shows its name, its escaped arguments and "[options]". The summary
  // follows, then the description under .PP when there is one.
  for (const BatchCommand& command : Commands()) {
    out << ".SS \"" << command.name;
    if (!command.arguments.empty()) out << " " << Roff(command.arguments);
    out << " [options]\"\n" << Roff(command.summary) << "\n";
    if (!command.description.empty()) out << ".PP\n" << Paragraphs(command.description) << "\n";
    for (const CommandOption& option : command.options) {
      // An option without a value name is a bold --name. One with a value uses .BI, so the name is
      // bold and the value italic.
      if (option.value.empty())
        out << ".TP\n.B \\-\\-" << Roff(option.name) << "\n";
      else
        out << ".TP\n.BI \"\\-\\-" << Roff(option.name) << " \" " << Roff(option.value) << "\n";
      out << Roff(option.help) << "\n";
    }
  }
  // Hyphens and backslashes in this literal text are already written as "\-" and "\e", because
  // Roff is not applied to it.
  out << ".SH OPTIONS\n"
      << ".TP\n.B \\-\\-version\nPrints the version shown in the About box.\n"
      << ".TP\n.BR \\-h \", \" \\-\\-help\nAfter a command: prints its usage and options.\n"
      << ".SH EXIT STATUS\n"
      << ".TP\n.B 0\nThe command was done.\n"
      << ".TP\n.B 1\nThe command failed; one line on standard error names the file and what\n"
         "is wrong, and no output file is left half\\-written.\n"
      << ".TP\n.B 2\nThe command line was wrong.\n"
      << ".SH FILES\n"
      << ".TP\n.I ~/.config/Local AppWizard\\-Generated Applications/Lumora.conf\n"
         "Recent projects, window places and the snake settings of the window.\n"
      << ".SH EXAMPLES\n"
      << "A 36\\-view turntable of a torus with depth maps, in three processes:\n"
      << ".PP\n.nf\n.RS\n"
      << "parallel lumora render torus \\-\\-out data/torus \\-\\-views 36 \\-\\-depth \\e\n"
         "  \\-\\-range {} ::: 0..11 12..23 24..35\n"
      << ".RE\n.fi\n"
      << ".PP\nThe cameras of a project for COLMAP:\n"
      << ".PP\n.nf\n.RS\n"
      << "lumora cameras data/torus.opj \\-\\-colmap data/sparse\n"
      << ".RE\n.fi\n"
      << ".SH SEE ALSO\n.BR parallel (1)\n";
}

}  // namespace lumora::cli

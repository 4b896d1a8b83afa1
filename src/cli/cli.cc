/*
 * Builds the table of batch commands once and dispatches a command line to it. Help, version and
 * unknown names are answered here; otherwise the command's options are parsed into an Invocation
 * and its run function is called. While a command runs, a StderrSink routes core messages to the
 * error stream with the command name as prefix. Any std::exception the command throws becomes a
 * failure status. Commands() is the single table behind the help overview, lookup by name and the
 * listing order.
 */
#include "cli/cli.h"

#include <exception>
#include <ostream>

#include "base/messages.h"
#include "base/version.h"
#include "cli/command_runs.h"

namespace lumora::cli {

namespace {

// Takes the first list by value so the append works on that copy; used to put the shared primitive
// options after a command's own.
std::vector<CommandOption> Concat(std::vector<CommandOption> a,
                                  const std::vector<CommandOption>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Entries appear in the order help lists them: name, positional label, one-line summary, long
// help, options, then two counts matching the positional arguments in the label (diff's SCENE
// CLOUD has 2, 2), and the run function.
std::vector<BatchCommand> BuildCommands() {
  std::vector<BatchCommand> c;
  c.push_back(
      {"render", "SCENE",
       "Draw a scene from a turntable of views or a camera list, without a display.",
       "SCENE is a primitive (cube, torus, cylinder, patch) or a .lys, .ply or .obj model.\n"
       "Writes PREFIX_NN.EXT with PREFIX_NN.pa (camera) and PREFIX_NN.snk (no contours) for\n"
       "every view, numbered as Save Project numbers a series, and PREFIX.opj, a project\n"
       "that opens the series in the window. The turntable turns about the scene's centre;\n"
       "view 0 looks along -z (--up y) or +y (--up z). Depth maps are PFM (32-bit float,\n"
       "bottom row first) holding the depth along the optical axis in scene units, 0 where\n"
       "nothing was drawn. A --range run writes exactly the files of those views in a full\n"
       "run (the project file comes from the run that draws view 0).",
       Concat({{"out", "PREFIX", "series prefix, e.g. out/torus (required)"},
               {"format", "FMT", "png (default), jpg, bmp or pgm"},
               {"size", "WxH", "image size (640x480)"},
               {"views", "N", "turntable views (36)"},
               {"elevation", "DEG", "turntable elevation above the equator (20)"},
               {"distance", "D", "turntable eye distance from the centre (12)"},
               {"fov", "DEG", "vertical field of view (45)"},
               {"up", "AXIS", "turntable axis: y (default) or z"},
               {"cameras", "FILE",
                "camera list instead of the turntable: per line 12 numbers "
                "(P row by row) or a .pa file"},
               {"cloud", "FILE", "a point cloud drawn with the scene (.lys, .ply, .xyz)"},
               {"heatmap", "", "colour the cloud by each point's distance to the scene"},
               {"range", "A..B", "only views A to B (from 0, inclusive)"},
               {"depth", "", "also PREFIX_NN.pfm depth maps"},
               {"silhouettes", "", "also PREFIX_silhouette_NN: white where the scene is"},
               {"masked", "", "also PREFIX_masked_NN: the picture, background black"},
               {"near", "Z", "near plane (default: fitted to the scene)"},
               {"far", "Z", "far plane (default: fitted to the scene)"},
               {"no-project", "", "do not write PREFIX.opj"}},
              PrimitiveOptions()),
       1, 1, RunRender});
  // Here jpg is the default format, unlike render's png.
  c.push_back({"export",
               "PROJECT.opj",
               "Export a project's images as a numbered series.",
               "As Export Images: PREFIX_N.EXT with .pa and .snk (or .sa) companions. An\n"
               "unconverted picture that already exists at its name is left as it is.",
               {{"out", "PREFIX", "series prefix (required)"},
                {"format", "FMT", "jpg (default), bmp, png or pgm"},
                {"grey", "", "Grayscale (8 bits) instead of Colored image (24 bits)"},
                {"kind", "KIND", "original (default), no-background or binary"},
                {"images", "LIST", "only these images, e.g. 0,2,5-7 (default all)"},
                {"range", "A..B", "only images A to B, named as in a full export"},
                {"sa", "", "silhouettes as text files (.sa) instead of .snk"}},
               1,
               1,
               RunExport});
  c.push_back({"snake",
               "IMAGE",
               "Move the contours of IMAGE's .snk onto the image edges.",
               "Runs MoveToEdges on every contour, --steps times or until converged, and\n"
               "writes the contours back to the .snk (or to --out).",
               {{"steps", "K", "moves per contour (default: until converged, at most 50)"},
                {"samples", "N", "samples per segment (15)"},
                {"range", "PIXELS", "search half-range along the normals (3)"},
                {"threshold", "T", "edge strength threshold (0)"},
                {"strongest", "", "take the strongest edge rather than the nearest peak"},
                {"snap", "", "snap the normals to the axes"},
                {"out", "FILE", "write the contours here instead of IMAGE's .snk"}},
               1,
               1,
               RunSnake});
  // diff shares render's primitive options because its SCENE can be a primitive as well.
  c.push_back(
      {"diff", "SCENE CLOUD", "Distances of a point cloud's points to a scene's surface.",
       "Prints the mean, RMS and maximum distance (signed mean too where the surface is\n"
       "closed: negative inside). SCENE as for render; CLOUD .lys, .ply or .xyz.",
       Concat({{"ply", "FILE", "per-point distances as a PLY cloud with a 'distance' property"},
               {"csv", "FILE", "per-point distances as CSV: x,y,z,distance"}},
              PrimitiveOptions()),
       2, 2, RunDiff});
  c.push_back({"convert",
               "IN OUT",
               "Convert an image file to another format.",
               "The formats follow the extensions: bmp, jpg, gif (read only), png, pgm/ppm.",
               {{"grey", "", "write 8-bit grey"}},
               2,
               2,
               RunConvert});
  c.push_back({"calibrate",
               "POINTS",
               "A camera from 3D-2D correspondences.",
               "POINTS holds one correspondence per line: X Y Z u v (at least 6, in general\n"
               "position). Prints P and its K, R, t; --out writes P as a .pa file.",
               {{"out", "FILE.pa", "write the camera matrix"}},
               1,
               1,
               RunCalibrate});
  // info has no long help text and no options.
  c.push_back({"info",
               "FILE",
               "What a project, model, point cloud or image holds.",
               "",
               {},
               1,
               1,
               RunInfo});
  c.push_back({"cameras",
               "PROJECT.opj",
               "Write a project's cameras for reconstruction tools.",
               "COLMAP text (cameras.txt with PINHOLE fx fy cx cy, images.txt, empty\n"
               "points3D.txt) and/or OpenCV YAML (camera matrix, zero distortion, R and t per\n"
               "view), each in that tool's pixel convention. Skew, which PINHOLE cannot hold,\n"
               "and non-square pixels are reported on stderr. Images without a camera are left\n"
               "out.",
               {{"colmap", "DIR", "write the COLMAP text files into DIR"},
                {"opencv", "FILE", "write an OpenCV YAML file"}},
               1,
               1,
               RunCameras});
  return c;
}

// The resize pads "  " plus the name to 13 characters so summaries line up; resize also truncates,
// so a name longer than 11 characters would be cut.
void PrintOverview(std::ostream& out) {
  out << "Usage: lumora [PROJECT.opj]          open the window (with a project)\n"
         "       lumora COMMAND [options]      run a command without a display\n"
         "       lumora help [COMMAND]         this text, or a command's options\n"
         "       lumora --version\n\nCommands:\n";
  for (const BatchCommand& c : Commands()) {
    std::string name = "  " + c.name;
    name.resize(13, ' ');
    out << name << c.summary << "\n";
  }
  out << "\nExit status: 0 done, 1 failed, 2 bad usage.\n";
}

// Linear search by exact name; the pointer refers into the static table and stays valid for the
// program's life.
const BatchCommand* Find(const std::string& name) {
  for (const BatchCommand& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Messages the core shows in a box appear on stderr.
class StderrSink : public MessageSink {
 public:
  // Installs itself as the message sink and keeps the previous one, which the destructor puts
  // back. Sinks therefore nest, and the earlier sink returns however the command ends.
  StderrSink(std::ostream& err, std::string command)
      : err_(err), command_(std::move(command)), previous_(SetMessageSink(this)) {}
  ~StderrSink() override { SetMessageSink(previous_); }
  // Trailing newlines are stripped so a message written for a box ends in exactly one newline
  // after the "lumora COMMAND: " prefix.
  void Show(const std::string& text) override {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    err_ << "lumora " << command_ << ": " << line << "\n";
  }

 private:
  std::ostream& err_;
  std::string command_;
  MessageSink* previous_;
};

}  // namespace

// A function-local static, built on the first call and never rebuilt; every caller shares the same
// vector.
const std::vector<BatchCommand>& Commands() {
  static const std::vector<BatchCommand> commands = BuildCommands();
  return commands;
}

// Only the first argument decides; a project path or any other unknown word goes to the window.
bool IsBatchCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& a = args[0];
  return a == "help" || a == "-h" || a == "--help" || a == "--version" || Find(a) != nullptr;
}

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool stderrIsTerminal) {
  // No arguments, -h and --help all print the overview with status 0.
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    PrintOverview(out);
    return static_cast<int>(Exit::Done);
  }
  if (args[0] == "--version") {
    out << "Lumora Version " << kVersionLabel << "\n";
    return static_cast<int>(Exit::Done);
  }
  if (args[0] == "help") {
    if (args.size() == 1) {
      PrintOverview(out);
      return static_cast<int>(Exit::Done);
    }
    const BatchCommand* command = Find(args[1]);
    // Extra words after the command name get the same unknown-command message and usage status.
    if (!command || args.size() > 2) {
      err << "lumora help: unknown command \"" << args[1] << "\"\nTry 'lumora help'.\n";
      return static_cast<int>(Exit::Usage);
    }
    PrintCommandHelp(*command, out);
    return static_cast<int>(Exit::Done);
  }
  const BatchCommand* command = Find(args[0]);
  if (!command) {
    err << "lumora: unknown command \"" << args[0] << "\"\nTry 'lumora help'.\n";
    return static_cast<int>(Exit::Usage);
  }
  // inv.args starts empty; ParseArguments fills it from the words after the command name.
  Invocation inv{*command, {}, out, err, stderrIsTerminal};
  bool help = false;
  std::string error;
  // A parse error returns the usage status through the Invocation; a help option found while
  // parsing prints the command's help instead of running it.
  if (!ParseArguments(*command, std::vector<std::string>(args.begin() + 1, args.end()), inv.args,
                      help, error))
    return static_cast<int>(inv.Usage(error));
  if (help) {
    PrintCommandHelp(*command, out);
    return static_cast<int>(Exit::Done);
  }
  // Installed only after parsing, so usage errors and help go straight to the streams and only the
  // running command's messages pass through the sink; it is removed when RunBatch returns.
  StderrSink sink(err, command->name);
  // The command's boundary: nothing it lets out (running out of memory above all)
  // goes further than a failure status.
  try {
    // out is flushed before returning so everything the command printed has been written before
    // the caller exits with the status.
    const int status = static_cast<int>(command->run(inv));
    out.flush();
    return status;
  } catch (const std::exception& e) {
    // The message uses the same "lumora COMMAND: " prefix as sink messages, and the sink is still
    // installed here because the catch lies within its scope.
    err << "lumora " << command->name << ": " << e.what() << "\n";
    return static_cast<int>(Exit::Failed);
  }
}

}  // namespace lumora::cli

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"

namespace lumora {
class C3DObject;
}

// The commands' entry points and what several of them share; internal to the
// batch library.
namespace lumora::cli {

Exit RunRender(Invocation& inv);
Exit RunExport(Invocation& inv);
Exit RunSnake(Invocation& inv);
Exit RunDiff(Invocation& inv);
Exit RunConvert(Invocation& inv);
Exit RunCalibrate(Invocation& inv);
Exit RunInfo(Invocation& inv);
Exit RunCameras(Invocation& inv);

// The options that give a primitive its dimensions.
std::vector<CommandOption> PrimitiveOptions();

// The scene named on a command line: "cube", "torus", "cylinder" or "patch" (with
// the dimensions of PrimitiveOptions), or a ".lys", ".ply" or ".obj" model file.
// Null with a one-line `error` (naming the file) on failure; `usage` is set when
// the fault is in the command line rather than the file.
std::unique_ptr<C3DObject> LoadScene(const Invocation& inv, const std::string& name,
                                     std::string& error, bool& usage);

// A point cloud file (".lys", ".ply", ".xyz"); null with `error` naming the file.
std::unique_ptr<C3DObject> LoadCloud(const std::string& path, std::string& error);

// Parses "a..b" (both inclusive, "a.." up to the last) against `count` views.
[[nodiscard]] bool ParseRange(const std::string& text, int count, int& first, int& last,
                              std::string& error);

}  // namespace lumora::cli

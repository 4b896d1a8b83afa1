#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumora {

class CArchive;

// The project file (".opj"): 8-bit text, the header line, then the stored path of
// every image in project order (MakeRelativePath), every line ended by "\n".
inline constexpr char kProjectHeader[] = "Orbatex Project, Version 1.0";
inline constexpr char kProjectExtension[] = ".opj";

// Writes the whole project file. Returns false when the archive failed.
[[nodiscard]] bool WriteProjectFile(CArchive& ar, const std::vector<std::string>& imagePaths,
                                    const std::string& projectPath);

// Reads a project file: false (and no callback) when the first line is not
// exactly the header. Otherwise calls `onImage` with the absolute path of every
// further line, in order, an empty line included, until the end of the file (or
// the first read error) and returns true.
[[nodiscard]] bool ReadProjectFile(
    CArchive& ar, const std::string& projectPath,
    const std::function<void(const std::string& imagePath)>& onImage);

}  // namespace lumora

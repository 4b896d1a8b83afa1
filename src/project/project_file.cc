/*
 * Writes and reads the project file as text: the header line, then one line per image path, stored
 * through MakeRelativePath and turned back into absolute paths through MakeAbsolutePath when read.
 */
#include "project/project_file.h"

#include "base/archive.h"
#include "project/file_path.h"

namespace lumora {

bool WriteProjectFile(CArchive& ar, const std::vector<std::string>& imagePaths,
                      const std::string& projectPath) {
  ar.WriteString(kProjectHeader);
  ar.WriteString("\n");
  for (const std::string& path : imagePaths) {
    ar.WriteString(MakeRelativePath(path, projectPath));
    ar.WriteString("\n");
  }
  // The result comes only from the archive's failed state after every line is written.
  return !ar.Failed();
}

bool ReadProjectFile(CArchive& ar, const std::string& projectPath,
                     const std::function<void(const std::string& imagePath)>& onImage) {
  std::string line;
  // A missing first line, or any difference from the header, returns false before any callback.
  if (!ar.ReadString(line) || line != kProjectHeader) return false;
  while (ar.ReadString(line)) onImage(MakeAbsolutePath(line, projectPath));
  return true;
}

}  // namespace lumora

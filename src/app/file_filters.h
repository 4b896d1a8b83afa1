#pragma once

#include <vector>

namespace lumora {

// One line of a file dialog's type list: the text shown and the patterns it
// selects, ";"-separated ("*.jpg;*.jpe").
struct FileFilter {
  const char* description;
  const char* patterns;
};

// Open Images ...: "All Formats" first.
const std::vector<FileFilter>& ImageOpenFilters();
// The save-images dialog (Export Images, and the new images of a project being
// saved): filter index i + 1 gives FormatOfFilterIndex(i + 1).
const std::vector<FileFilter>& ImageSeriesFilters();
// Open Project ... and Save Project As...
const std::vector<FileFilter>& ProjectFilters();
// The scene imports: Import Model (the first filter selected), Import Tubular
// Surface, Import Surface of Revolution, Import Point Cloud.
const std::vector<FileFilter>& ModelFilters();
const std::vector<FileFilter>& TubularSurfaceFilters();
const std::vector<FileFilter>& SurfaceOfRevolutionFilters();
const std::vector<FileFilter>& PointCloudFilters();

}  // namespace lumora

/*
 * Holds the fixed type lists of the file dialogs, one function per command family. Each list is a
 * function-local static built on the first call. Callers therefore get a reference to the same
 * vector every time and may keep it; the entries point at string literals.
 */
#include "app/file_filters.h"

namespace lumora {

const std::vector<FileFilter>& ImageOpenFilters() {
  // The patterns of this first entry are the union of the five single-format lines below it, so
  // all of them can be browsed at once.
  static const std::vector<FileFilter> filters = {
      {"All Formats", "*.bmp;*.jpg;*.jpe;*.gif;*.png;*.pgm;*.ppm"},
      {"BMP (*.BMP)", "*.bmp"},
      {"JPEG (*.JPG;*.JPE)", "*.jpg;*.jpe"},
      {"CompuServe GIF (*.GIF)", "*.gif"},
      {"PNG (*.PNG)", "*.png"},
      {"PGM (*.PGM;*.PPM)", "*.pgm;*.ppm"},
  };
  return filters;
}

const std::vector<FileFilter>& ImageSeriesFilters() {
  static const std::vector<FileFilter> filters = {
      {"JPEG Image (*.jpg)", "*.jpg"},
      {"Bitmap (*.bmp)", "*.bmp"},
      {"PNG Image (*.png)", "*.png"},
      {"Portable Bit Map (*.pgm, *.ppm)", "*.pgm"},
  };
  return filters;
}

const std::vector<FileFilter>& ProjectFilters() {
  static const std::vector<FileFilter> filters = {{"Lumora Project", "*.opj"}};
  return filters;
}

const std::vector<FileFilter>& ModelFilters() {
  // QtNameFilter turns the last line's "*.*" into "*", so that line lists every file.
  static const std::vector<FileFilter> filters = {{"ASCII Model File (*.lys)", "*.lys"},
                                                  {"PLY Mesh (*.ply)", "*.ply"},
                                                  {"Wavefront Mesh (*.obj)", "*.obj"},
                                                  {"All Model Files (*.*)", "*.*"}};
  return filters;
}

const std::vector<FileFilter>& TubularSurfaceFilters() {
  static const std::vector<FileFilter> filters = {{"Wavefront NURBS file (*.obj)", "*.obj"}};
  return filters;
}

const std::vector<FileFilter>& SurfaceOfRevolutionFilters() {
  static const std::vector<FileFilter> filters = {{"B-Spline file (*.b)", "*.b"},
                                                  {"B-Spline ASCII file (*.ba)", "*.ba"}};
  return filters;
}

const std::vector<FileFilter>& PointCloudFilters() {
  static const std::vector<FileFilter> filters = {{"ASCII Model File (*.lys)", "*.lys"},
                                                  {"PLY Point Cloud (*.ply)", "*.ply"},
                                                  {"XYZ Point Cloud (*.xyz)", "*.xyz"}};
  return filters;
}

}  // namespace lumora

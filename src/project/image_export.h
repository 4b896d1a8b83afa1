#pragma once

#include <string>
#include <vector>

#include "numerics/matrix.h"
#include "project/even_odd_fill.h"

namespace lumora {

class CBSpline;
class CCameraMatrix;
class CImageFile;
class CSnake;
// The choices of one series save (Export Images, or the new images of a project
// being saved).
struct ExportRequest {
  std::string prefixPath;          // only its folder and title are used
  bool allImages = false;          // project mode: every image is written and re-pointed
  std::vector<int> selection;      // one entry per project image, non-zero = write it
  int format = 1;                  // image format code: 0 BMP, 1 JPEG, 4 PNG, 5 PGM/PPM
  int colorMode = 0;               // 0 "Colored image (24 bits)", 1 "Grayscale (8 bits)"
  int imageKind = 0;               // 0 "Original image", 1 "... w/o background", 2 "Binary image"
  bool silhouettesAsText = false;  // ".sa" control-point text instead of ".snk"
};

enum ImageKind { kOriginalImage = 0, kWithoutBackground = 1, kBinaryImage = 2 };

// Format code of a filter index of the save-images dialog (1 JPEG, 2 BMP, 3 PNG,
// 4 PGM; anything else JPEG) and the extension written for a format code.
int FormatOfFilterIndex(int filterIndex);
const char* ExtensionOfFormat(int format);

// The series base: the prefix's folder (with its separator) and title, a title's
// trailing dot dropped ("/out/shot..jpg" gives "/out/shot").
std::string SeriesBase(const std::string& prefixPath);

// The name of the k-th written image of a series over `imageCount` project
// images: base + "_" + k zero-padded to the digits of imageCount + "." + ext.
std::string SeriesFileName(const std::string& base, int imageCount, int k, const char* ext);

// Writes one image to `path` with its companions: the camera as ".pa" (when there
// is one) and the contours as ".snk", or as ".sa" text with `asText`. With
// colorMode 0 and kind 0 the picture is saved as it is (and, with keepExisting,
// an existing file at path is left alone); otherwise a new 24-bit or 8-bit grey
// image is made, blacked out outside the contours (kind 1) or white inside them
// (kind 2). Every file goes through a temporary and is renamed into place.
// Returns true when every file it meant to write was written; the names of the
// files that could not be written are appended to `failedFiles` when given.
bool WriteImageAndCompanions(const std::string& path, CImageFile* image, bool keepExisting,
                             int format, int colorMode, int imageKind, CSnake* snake, bool asText,
                             const CCameraMatrix* camera,
                             std::vector<std::string>* failedFiles = nullptr);

// The sampled polygon of one contour: PointAt at u = 0, 0.1, 0.2, ... (the step
// added up) while u < GetSegmentCount, each coordinate rounded half away from
// zero. Coordinates beyond +-2^30 (or not finite) are clamped to that range.
Polygon ContourPolygon(const CBSpline& contour);

// The silhouette mask of an image: h rows (from the top) by w columns; a cell is
// 1 when it lies inside an odd number of the snake's sampled contour polygons
// (EvenOddFill, which documents the boundary rule). A null snake gives all 0.
void BuildSilhouetteMask(const CSnake* snake, CByteMatrix& mask, int width, int height);

}  // namespace lumora

#pragma once

#include <string>
#include <vector>

#include "images/image_file.h"
#include "numerics/matrix.h"
#include "project/even_odd_fill.h"

namespace lumora {

class CBSpline;
class CCameraMatrix;
class CSnake;

// The colour conversion of an export, in the order of the dialog's radio buttons.
enum class ColorMode {
  Colored = 0,    // "Colored image (24 bits)"
  Grayscale = 1,  // "Grayscale (8 bits)"
};

// What an export writes of each image, in the order of the dialog's radio buttons.
enum class ImageKind {
  Original = 0,           // "Original image"
  WithoutBackground = 1,  // "Original image w/o background": black outside the contours
  Binary = 2,             // "Binary image": white inside the contours, black outside
};

// The choices of one series save (Export Images, or the new images of a project
// being saved).
struct ExportRequest {
  std::string prefixPath;      // only its folder and title are used
  bool allImages = false;      // project mode: every image is written and re-pointed
  std::vector<int> selection;  // one entry per project image, non-zero = write it
  ImageFormatCode format = ImageFormatCode::Jpeg;  // BMP, JPEG, PNG or PGM/PPM
  ColorMode colorMode = ColorMode::Colored;
  ImageKind imageKind = ImageKind::Original;
  bool silhouettesAsText = false;  // ".sa" control-point text instead of ".snk"
};

// Format code of a filter index of the save-images dialog (1 JPEG, 2 BMP, 3 PNG,
// 4 PGM; anything else JPEG) and the extension written for a format code ("bmp",
// "png", "pgm" for PGM/PPM and for code 6, the PPM subtype; "jpg" for any other).
ImageFormatCode FormatOfFilterIndex(int filterIndex);
const char* ExtensionOfFormat(ImageFormatCode format);

// The series base: the prefix's folder (with its separator) and title, a title's
// trailing dot dropped ("/out/shot..jpg" gives "/out/shot").
std::string SeriesBase(const std::string& prefixPath);

// The name of the k-th written image of a series over `imageCount` project
// images: base + "_" + k zero-padded to the digits of imageCount + "." + ext.
std::string SeriesFileName(const std::string& base, int imageCount, int k, const char* ext);

// How WriteImageAndCompanions writes one image.
struct ImageWriteOptions {
  ImageFormatCode format = ImageFormatCode::Jpeg;
  ColorMode colorMode = ColorMode::Colored;
  ImageKind imageKind = ImageKind::Original;
  // An unconverted picture leaves a file that already exists at the path alone
  // (export); off, it is replaced (a project's own series).
  bool keepExisting = false;
  bool silhouettesAsText = false;  // the contours as ".sa" text instead of ".snk"
};

// Writes one image to `path` with its companions: the camera as ".pa" (when there
// is one) and the contours as ".snk", or as ".sa" text. In colour and of the
// original kind the picture is saved as it is (see keepExisting); otherwise a new
// 24-bit or 8-bit grey image is made, blacked out outside the contours
// (WithoutBackground) or white inside them and black outside (Binary). Every file
// goes through a temporary and is renamed into place; the companions only after
// the image, and not at all when it cannot be written. Returns true when every
// file it meant to write was written; the names of the files that could not be
// written are appended to `failedFiles` when given.
[[nodiscard]] bool WriteImageAndCompanions(const std::string& path, CImageFile* image,
                                           CSnake* snake, const CCameraMatrix* camera,
                                           const ImageWriteOptions& options,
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

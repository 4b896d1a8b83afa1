#include "project/image_export.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "base/archive.h"
#include "base/atomic_file.h"
#include "base/boundary.h"
#include "base/messages.h"
#include "contours/bspline.h"
#include "contours/snake.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/file_path.h"
#include "project/progress.h"
#include "project/project_document.h"

namespace lumora {

namespace {

constexpr char kFilesNotWritten[] = "The following files could not be written:";

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

int DecimalDigits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// Rounds half away from zero into the range the fill works in exactly.
int64_t RoundCoordinate(double v) {
  constexpr double kLimit = 1073741824.0;  // 2^30
  if (!(v == v)) return 0;                 // NaN
  if (v > kLimit) v = kLimit;
  if (v < -kLimit) v = -kLimit;
  return static_cast<int64_t>(std::round(v));
}

// Companions written beside their targets, committed only after the image.
using PreparedFiles = std::vector<std::unique_ptr<AtomicReplacement>>;

// Writes the companions to temporaries: the camera as ".pa" (when there is one),
// the contours as ".snk" or ".sa" text. The names of those that could not be
// written go to `failed`.
PreparedFiles PrepareCompanions(const std::string& path, CSnake* snake, bool asText,
                                const CCameraMatrix* camera, std::vector<std::string>& failed) {
  PreparedFiles prepared;
  auto prepare = [&](const std::string& target, const std::function<bool(std::ostream&)>& write) {
    auto file = std::make_unique<AtomicReplacement>(target);
    if (file->WriteStream(write))
      prepared.push_back(std::move(file));
    else
      failed.push_back(target);
  };
  if (camera) {
    CCameraMatrix copy(*camera);  // SerializeText is not const
    prepare(CompanionPath(path, ".pa"), [&](std::ostream& out) {
      CArchive ar(out);
      copy.SerializeText(ar);
      return !ar.Failed();
    });
  }
  CSnake empty;
  CSnake& contours = snake ? *snake : empty;
  prepare(CompanionPath(path, asText ? ".sa" : ".snk"), [&](std::ostream& out) {
    CArchive ar(out);
    if (asText) return contours.WriteText(ar) && !ar.Failed();
    return contours.Serialize(ar) && !ar.Failed();
  });
  return prepared;
}

// Saves the image to path through a temporary beside it, then gives the image
// back the path text it had (Save stores the temporary's name in it).
bool SaveImageFile(CImageFile& image, const std::string& path, ImageFormatCode format) {
  const std::string former = image.GetPath();
  const bool saved = WriteViaTemporary(
      path, [&](const std::string& temp) { return image.Save(temp, format) != 0; });
  image.SetPath(former);
  return saved;
}

}  // namespace

ImageFormatCode FormatOfFilterIndex(int filterIndex) {
  switch (filterIndex) {
    case 2:
      return ImageFormatCode::Bmp;
    case 3:
      return ImageFormatCode::Png;
    case 4:
      return ImageFormatCode::Pnm;
    default:
      return ImageFormatCode::Jpeg;
  }
}

const char* ExtensionOfFormat(ImageFormatCode format) {
  switch (format) {
    case ImageFormatCode::Bmp:
      return "bmp";
    case ImageFormatCode::Png:
      return "png";
    case ImageFormatCode::Pnm:
      return "pgm";
    default:
      // 6, no format of its own but the subtype number of a PPM file, is one too.
      return static_cast<int>(format) == 6 ? "pgm" : "jpg";
  }
}

std::string SeriesBase(const std::string& prefixPath) {
  std::string title = FilePath(prefixPath).GetTitle();
  if (!title.empty() && title.back() == '.') title.pop_back();
  return DirectoryPrefix(prefixPath) + title;
}

std::string SeriesFileName(const std::string& base, int imageCount, int k, const char* ext) {
  char number[32];
  std::snprintf(number, sizeof number, "_%.*d.", DecimalDigits(imageCount), k);
  return base + number + ext;
}

Polygon ContourPolygon(const CBSpline& contour) {
  Polygon polygon;
  const int segments = contour.GetSegmentCount();
  if (segments <= 0) return polygon;
  polygon.reserve(static_cast<size_t>(segments) * 10 + 2);
  // The step is added up, as the samples have always been taken; the drift puts
  // some samples at t just below 1 instead of t = 0 of the next segment.
  for (double u = 0.0; u < segments; u += 0.1) {
    const int segment = static_cast<int>(std::floor(u));
    double x = 0.0, y = 0.0;
    if (contour.PointAt(segment, u - segment, x, y))
      polygon.push_back({RoundCoordinate(x), RoundCoordinate(y)});
  }
  return polygon;
}

void BuildSilhouetteMask(const CSnake* snake, CByteMatrix& mask, int width, int height) {
  if (!mask.SetSize(height, width, 0)) return;
  if (!snake) return;
  std::vector<Polygon> polygons;
  for (const auto& contour : snake->GetSplines())
    if (contour) polygons.push_back(ContourPolygon(*contour));
  EvenOddFill(polygons, mask.data.get(), height, width);
}

namespace {

// The image file alone: true when it was written, or kept as the user's own.
bool WriteImageFile(const std::string& path, CImageFile* image, CSnake* snake,
                    const ImageWriteOptions& options, std::vector<std::string>& failed) {
  const ImageFormatCode format = options.format;
  const ImageKind imageKind = options.imageKind;
  if (!image) return false;

  if (options.colorMode == ColorMode::Colored && imageKind == ImageKind::Original) {
    if (options.keepExisting && FileExists(path)) return true;
    if (!SaveImageFile(*image, path, format)) {
      failed.push_back(path);
      return false;
    }
    return true;
  }

  if (!image->IsValid()) {
    failed.push_back(path);
    return false;
  }
  const int w = image->GetWidth();
  const int h = image->GetHeight();
  CImageFile converted;
  const bool grey = options.colorMode == ColorMode::Grayscale;
  if (grey) {
    uint8_t ramp[256 * 3];
    for (int i = 0; i < 256; ++i) ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = i;
    ImageFormatCode targetFormat = format;
    if (!converted.CreateImpl(path, targetFormat) || !converted.Create(w, h, 8, 1) ||
        !converted.SetPalette(256, ramp)) {
      failed.push_back(path);
      return false;
    }
  } else if (!converted.Create(w, h, 24, 2)) {
    // Colour type 2 (RGB): with type 0 the PNG writer would declare a grey image
    // and write a third of every row.
    failed.push_back(path);
    return false;
  }

  CByteMatrix mask;
  if (imageKind == ImageKind::WithoutBackground || imageKind == ImageKind::Binary)
    BuildSilhouetteMask(snake, mask, w, h);
  else
    mask.SetSize(h, w, 1);
  if (mask.rows != h || mask.cols != w) {
    failed.push_back(path);
    return false;
  }

  for (int y = 0; y < h; ++y) {
    // Image rows count from the bottom, mask rows from the top.
    const uint8_t* maskRow = mask.data.get() + static_cast<size_t>(h - 1 - y) * w;
    for (int x = 0; x < w; ++x) {
      uint8_t r = 0, g = 0, b = 0;
      if (maskRow[x]) {
        if (imageKind == ImageKind::Binary)
          r = g = b = 255;
        else
          image->GetPixelRGB(x, y, r, g, b);
      }
      if (grey)
        converted.SetPixel(
            x, y, static_cast<uint8_t>(static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b + 0.5)));
      else
        converted.SetPixelRGB(x, y, r, g, b);
    }
  }
  if (!SaveImageFile(converted, path, format)) {
    failed.push_back(path);
    return false;
  }
  return true;
}

// WriteImageAndCompanions' work: true when nothing but the files named in `failed`
// went wrong. May throw. The companions are written to temporaries first and put
// in place only after the image: a failed image write (a full disk, a folder in
// the image's place) leaves no new companions beside an old picture.
bool WriteImageFiles(const std::string& path, CImageFile* image, CSnake* snake,
                     const CCameraMatrix* camera, const ImageWriteOptions& options,
                     std::vector<std::string>& failed) {
  PreparedFiles companions =
      PrepareCompanions(path, snake, options.silhouettesAsText, camera, failed);
  if (!WriteImageFile(path, image, snake, options, failed)) return false;
  bool ok = true;
  for (const std::unique_ptr<AtomicReplacement>& file : companions) {
    if (!file->Commit()) {
      failed.push_back(file->TargetPath());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool WriteImageAndCompanions(const std::string& path, CImageFile* image, CSnake* snake,
                             const CCameraMatrix* camera, const ImageWriteOptions& options,
                             std::vector<std::string>* failedFiles) {
  std::vector<std::string> failed;
  // Empty when the writing ran out of memory on the way: the image is not written.
  const std::optional<bool> written = CatchAtBoundary(std::optional<bool>(), [&] {
    return std::optional<bool>(WriteImageFiles(path, image, snake, camera, options, failed));
  });
  if (!written) failed.push_back(path);
  if (failedFiles) failedFiles->insert(failedFiles->end(), failed.begin(), failed.end());
  return written.value_or(false) && failed.empty();
}

bool CLumoraDoc::SaveImageSeries(const ExportRequest& request) {
  const char* ext = ExtensionOfFormat(request.format);
  const std::string base = SeriesBase(request.prefixPath);
  const int n = GetImageCount();
  // Pumping the progress window runs other commands, which may change the
  // image list; the series stops rather than write from a list that moved.
  const unsigned listState = m_listChanges;
  auto selected = [&](int j) {
    return request.allImages ||
           (j < static_cast<int>(request.selection.size()) && request.selection[j] != 0);
  };

  std::unique_ptr<ProgressReporter> progress;
  if (m_shell) progress = m_shell->CreateProgress("Saving ...");
  if (progress) {
    progress->SetStatus("Saving all images");
    progress->SetPos(0);
    progress->SetRange(0, n, 1);
    progress->PumpMessages(true);
  }

  std::vector<int> written;  // project indices of the written images, in order
  for (int j = 0; j < n; ++j)
    if (selected(j)) written.push_back(j);
  if (written.empty()) return true;

  std::vector<std::string> names;
  for (size_t k = 0; k < written.size(); ++k)
    names.push_back(SeriesFileName(base, n, static_cast<int>(k), ext));

  ImageWriteOptions options;
  options.format = request.format;
  options.colorMode = request.colorMode;
  options.imageKind = request.imageKind;
  options.keepExisting = !request.allImages;
  options.silhouettesAsText = request.silhouettesAsText;
  std::vector<std::string> failed;
  size_t k = 0;
  for (int j = 0; j < n; ++j) {
    if (m_listChanges != listState) return false;
    if (selected(j)) {
      // The result is not needed: the names of the files not written are collected.
      static_cast<void>(WriteImageAndCompanions(names[k++], m_images[j].get(), m_snakes[j].get(),
                                                m_cameras[j].get(), options, &failed));
    }
    if (progress && progress->Cancelled()) return false;
    if (progress) {
      progress->SetPos(j + 1);
      progress->PumpMessages(true);
    }
  }
  progress.reset();
  if (m_listChanges != listState) return false;

  if (!failed.empty()) {
    std::string text = kFilesNotWritten;
    for (const std::string& name : failed) text += "\n" + name;
    ShowMessage(text);
    // A project must not point at files that are not there: nothing is
    // re-pointed and the project file is not written.
    if (request.allImages) return false;
  }

  if (request.allImages) {
    for (size_t i = 0; i < written.size(); ++i) {
      SetImagePath(written[i], names[i]);
      m_images[written[i]]->SetPath(names[i]);
    }
    // The project file still names the old paths until it is written.
    SetModifiedFlag(true);
  }
  RefreshViews();
  return true;
}

}  // namespace lumora

// The batch commands other than render: export, snake, diff, convert, calibrate,
// info and cameras.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/atomic_file.h"
#include "cli/command_runs.h"
#include "contours/bspline.h"
#include "contours/grey_copy.h"
#include "contours/snake.h"
#include "contours/snake_settings.h"
#include "images/image_file.h"
#include "numerics/camera_matrix.h"
#include "project/camera_export.h"
#include "project/file_path.h"
#include "project/image_export.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/model.h"
#include "scene/model_import.h"
#include "scene/primitives.h"
#include "scene/scene_object.h"

namespace lumora::cli {

namespace {

// Formats with printf's "%.9g", which keeps nine significant digits and picks fixed or exponent
// form, so 0.1234567891 prints as "0.123456789" and 1e-12 as "1e-12". The 64-byte buffer holds any
// double in this form.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// The extension is lower-cased first, so "PNG" and "Png" match too. Both "pgm" and "ppm" give Pnm.
// Any other extension clears `ok` and returns None, and callers turn that into a usage error.
ImageFormatCode FormatOfExtension(const std::string& path, bool& ok) {
  std::string ext = FilePath(path).GetExtension();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ok = true;
  if (ext == "bmp") return ImageFormatCode::Bmp;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return ImageFormatCode::Jpeg;
  if (ext == "png") return ImageFormatCode::Png;
  if (ext == "pgm" || ext == "ppm") return ImageFormatCode::Pnm;
  ok = false;
  return ImageFormatCode::None;
}

// Opens a project the way the window does; false with `error` when the file is
// missing or is not a project file.
bool OpenProject(const std::string& path, CLumoraDoc& doc, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string first;
  // The path must be a regular file and the stream must have opened. Either failure gives the same
  // message.
  if (!IsRegularFile(path) || !in) {
    error = path + ": cannot open the project";
    return false;
  }
  // Only the first line is read here, to check the header before the document parses anything.
  std::getline(in, first);
  // A trailing carriage return is dropped, so a project saved with CRLF line endings still matches
  // kProjectHeader.
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first != kProjectHeader) {
    error = path + ": not a project file (the first line is not \"" + kProjectHeader + "\")";
    return false;
  }
  std::error_code ec;
  // The error_code overload keeps a failing absolute() from throwing. The document gets the
  // normalised absolute path, so "a/../p.opj" is passed on as "<cwd>/p.opj".
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  doc.SetPathName(absolute);
  if (!doc.OnOpenDocument(absolute)) {
    error = path + ": cannot read the project";
    return false;
  }
  return true;
}

// Out of a scene object, the distance function the difference uses: the exact
// surfaces of the cube, torus and cylinder, the triangle mesh of anything else.
std::unique_ptr<C3DObject> DistanceSurface(std::unique_ptr<C3DObject> scene) {
  // Cube, torus, cylinder and model objects are returned as they came, since each computes its own
  // distances. Any other class is rebuilt as a model from its vertices and triangles. If MakeModel
  // returns null, the original object is kept. Ownership passes in and back out.
  const SceneClass* cls = scene->GetRuntimeClass();
  if (cls == &C3DCube::classC3DCube || cls == &C3DTorus::classC3DTorus ||
      cls == &CCylinder::classCCylinder || cls == &C3DModel::classC3DModel)
    return scene;
  auto mesh = MakeModel(scene->Vertices(), scene->Triangles());
  return mesh ? std::move(mesh) : std::move(scene);
}

bool IsSignedSurface(C3DObject* surface) {
  // A model counts as signed only when HasSignedDistance says so. The three exact primitives
  // always count as signed, and every other class does not. RunDiff prints the signed mean only
  // when this returns true.
  const SceneClass* cls = surface->GetRuntimeClass();
  if (cls == &C3DModel::classC3DModel) return static_cast<C3DModel*>(surface)->HasSignedDistance();
  return cls == &C3DCube::classC3DCube || cls == &C3DTorus::classC3DTorus ||
         cls == &CCylinder::classCCylinder;
}

bool LoadSnake(const std::string& path, CSnake& snake) {
  std::ifstream in(path, std::ios::binary);
  // Returns false when the path is not a regular file or cannot be opened. Otherwise the result is
  // whatever Serialize reports.
  if (!IsRegularFile(path) || !in) return false;
  CArchive ar(in);
  return snake.Serialize(ar);
}

bool SaveSnake(const std::string& path, CSnake& snake) {
  // Success needs both a true Serialize and an archive that has not failed. That result is what
  // the callback hands to WriteFileAtomically.
  return WriteFileAtomically(path, [&](std::ostream& out) {
    CArchive ar(out);
    return snake.Serialize(ar) && !ar.Failed();
  });
}

// "0,2,5-7" into a selection of `n` entries.
bool ParseImageList(const std::string& text, int n, std::vector<int>& selection) {
  // The selection is reset to `n` zeros first, so images not named stay unselected. Each
  // comma-separated item is one number or an inclusive "a-b" span. With n = 8, "0,2,5-7" gives 1 0
  // 1 0 0 1 1 1. Overlapping or repeated items just set the same entries again.
  selection.assign(n, 0);
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t dash = item.find('-');
    long long a, b;
    if (dash == std::string::npos) {
      if (!ParseWhole(item, a)) return false;
      b = a;
    } else if (!ParseWhole(item.substr(0, dash), a) || !ParseWhole(item.substr(dash + 1), b)) {
      return false;
    }
    // One bad item rejects the whole list. With n = 8, "5-9" fails because 9 ≥ n, and "4-2" fails
    // because b < a.
    if (a < 0 || b < a || b >= n) return false;
    for (long long i = a; i <= b; ++i) selection[i] = 1;
  }
  return true;
}

}  // namespace

Exit RunExport(Invocation& inv) {
  const std::string out = inv.args.Text("out");
  // The output prefix is the only required option. Every other option has a default.
  if (out.empty()) return inv.Usage("--out PREFIX is required");
  ExportRequest request;
  const std::string fmt = inv.args.Text("format", "jpg");
  bool ok = true;
  // The bare --format value is given a dummy "x." stem so FormatOfExtension can read it as an
  // extension. The default "jpg" gives Jpeg.
  request.format = FormatOfExtension("x." + fmt, ok);
  if (!ok) return inv.Usage("--format: expected jpg, bmp, png or pgm");
  request.colorMode = inv.args.Has("grey") ? ColorMode::Grayscale : ColorMode::Colored;
  const std::string kind = inv.args.Text("kind", "original");
  if (kind == "original")
    request.imageKind = ImageKind::Original;
  else if (kind == "no-background")
    request.imageKind = ImageKind::WithoutBackground;
  else if (kind == "binary")
    request.imageKind = ImageKind::Binary;
  else
    return inv.Usage("--kind: expected original, no-background or binary");
  request.silhouettesAsText = inv.args.Has("sa");
  // The two options choose images in different ways and cannot both apply: --range writes a shard
  // directly, while --images goes through OnExportImages.
  if (inv.args.Has("images") && inv.args.Has("range"))
    return inv.Usage("--images and --range cannot be combined");

  CLumoraDoc doc;
  std::string error;
  if (!OpenProject(inv.args.positional[0], doc, error)) return inv.Fail(error);
  const int n = doc.GetImageCount();
  std::error_code ec;
  // The prefix is made absolute and normalised before the series base is derived. The base's
  // directory is created before any image is written. A failure there is not reported here; it
  // shows up later as a failed write.
  request.prefixPath = std::filesystem::absolute(out, ec).lexically_normal().string();
  const std::string base = SeriesBase(request.prefixPath);
  if (!DirectoryPrefix(base).empty())
    std::filesystem::create_directories(DirectoryPrefix(base), ec);
  // A project with no images is a success. By this point only the output directory has been
  // created.
  if (n == 0) return Exit::Done;

  if (inv.args.Has("range")) {
    // A shard: every image keeps the name it has in the full export.
    int first = 0, last = 0;
    if (!ParseRange(inv.args.Text("range"), n, first, last, error)) return inv.Usage(error);
    ImageWriteOptions options;
    options.format = request.format;
    options.colorMode = request.colorMode;
    options.imageKind = request.imageKind;
    options.keepExisting = true;
    options.silhouettesAsText = request.silhouettesAsText;
    // The progress bar counts only the images of this shard. For "3..5" it runs to 3, stepping 1,
    // 2, 3.
    ProgressBar progress(inv, "export", last - first + 1);
    for (int j = first; j <= last; ++j) {
      // The total count `n`, not the shard size, is passed to SeriesFileName.
      const std::string name = SeriesFileName(base, n, j, ExtensionOfFormat(request.format));
      std::vector<std::string> failed;
      if (!WriteImageAndCompanions(name, doc.GetImage(j), doc.GetSnake(j), doc.GetCamera(j),
                                   options, &failed))
        return inv.Fail((failed.empty() ? name : failed.front()) + ": cannot write the file");
      progress.Step(j - first + 1);
    }
    return Exit::Done;
  }
  if (inv.args.Has("images")) {
    if (!ParseImageList(inv.args.Text("images"), n, request.selection))
      return inv.Usage("--images: \"" + inv.args.Text("images") +
                       "\" is not a list of image numbers from 0 to " + std::to_string(n - 1));
  } else {
    // With neither --range nor --images, every image is selected.
    request.selection.assign(n, 1);
  }
  if (!doc.OnExportImages(request)) return inv.Fail("the export was not completed");
  return Exit::Done;
}

Exit RunSnake(Invocation& inv) {
  SnakeSettings settings;
  std::string error;
  int steps = 0;
  // --steps has no default in its range 1..100000. When it is absent, `steps` stays 0, and that
  // selects converge mode below. The other defaults are 15 samples per segment, a half range of 3
  // and a threshold of 0.
  if (!inv.Int("steps", 0, 1, 100000, steps, error) ||
      !inv.Int("samples", 15, SnakeSettings::kMinSamples, SnakeSettings::kMaxSamples,
               settings.samplesPerSegment, error) ||
      !inv.Int("range", 3, SnakeSettings::kMinHalfRange, SnakeSettings::kMaxHalfRange,
               settings.halfRange, error) ||
      !inv.Double("threshold", 0, 0, SnakeSettings::kMaxThreshold, settings.threshold, error))
    return inv.Usage(error);
  // --strongest picks StrongestEdge. Without it the search uses NearestPeak.
  settings.search = inv.args.Has("strongest") ? EdgeSearch::StrongestEdge : EdgeSearch::NearestPeak;
  settings.snap = inv.args.Has("snap");

  const std::string imagePath = inv.args.positional[0];
  CImageFile image;
  if (!IsRegularFile(imagePath) || !image.Load(imagePath))
    return inv.Fail(imagePath + ": cannot read the image");
  // The contours come from the ".snk" companion of the image. Unless --out names another file,
  // they are written back to that same path.
  const std::string snk = CompanionPath(imagePath, ".snk");
  CSnake snake;
  if (!LoadSnake(snk, snake)) return inv.Fail(snk + ": cannot read the contours");
  // The snake moves on a grey copy of the image. A copy with zero rows means the image has no
  // pixels to search.
  const CByteMatrix grey = GreyCopy(image);
  if (grey.rows == 0) return inv.Fail(imagePath + ": the image has no pixels");
  // The contour count is taken once, before any step runs. Each pass of the loop prints one report
  // line numbered c.
  const int contours = static_cast<int>(snake.GetSplines().size());
  snake.Select(0);
  for (int c = 0; c < contours; ++c) {
    snake.Select(1);
    if (steps > 0) {
      int moved = 0;
      // In fixed-step mode, "moves" counts the steps in which MoveSelectedToEdges returned a
      // positive value. It can never exceed `steps`.
      for (int k = 0; k < steps; ++k)
        if (MoveSelectedToEdges(snake, grey, settings) > 0) ++moved;
      inv.out << "contour " << c << ": " << moved << " moves\n";
    } else {
      // Converge mode reports the number of moves, whether the snake converged, and the last
      // motion in pixels.
      const ConvergeResult r = MoveUntilConverged(snake, grey, settings);
      inv.out << "contour " << c << ": " << r.moves << " moves, "
              << (r.converged ? "converged" : "not converged") << " (last motion "
              << Num(r.lastMotion) << " pixels)\n";
    }
  }
  const std::string target = inv.args.Text("out", snk);
  if (!SaveSnake(target, snake)) return inv.Fail(target + ": cannot write the contours");
  return Exit::Done;
}

Exit RunDiff(Invocation& inv) {
  std::string error;
  bool usage = false;
  std::unique_ptr<C3DObject> scene = LoadScene(inv, inv.args.positional[0], error, usage);
  // LoadScene sets `usage` when the fault lies in the command line. That exit gets the usage
  // status; a bad file gets the failure status.
  if (!scene) return usage ? inv.Usage(error) : inv.Fail(error);
  // A scene without triangles is rejected before the cloud is read.
  if (scene->GetTriangleCount() == 0) return inv.Fail(inv.args.positional[0] + ": no surface");
  std::unique_ptr<C3DObject> cloud = LoadCloud(inv.args.positional[1], error);
  if (!cloud) return inv.Fail(error);
  std::unique_ptr<C3DObject> surface = DistanceSurface(std::move(scene));
  // The cloud's vertices are packed x, y, z per point. DistancesTo writes one distance for each of
  // the `n` points into `d`.
  const size_t n = static_cast<size_t>(cloud->GetVertexCount());
  std::vector<double> d(n);
  surface->DistancesTo(cloud->Vertices().data(), n, d.data());
  const bool isSigned = IsSignedSurface(surface.get());
  // sumAbs gives the mean absolute distance, sumSq the RMS, sum the signed mean, and maxAbs the
  // largest absolute distance.
  double sumAbs = 0, sumSq = 0, sum = 0, maxAbs = 0;
  for (double v : d) {
    sumAbs += std::abs(v);
    sumSq += v * v;
    sum += v;
    maxAbs = std::max(maxAbs, std::abs(v));
  }
  // Worked example for distances -1 and 2: the mean is 1.5, the RMS is sqrt(2.5) = 1.58113883, the
  // max is 2, and a signed surface adds a signed mean of 0.5.
  inv.out << "points: " << n << "\n"
          << "mean distance: " << Num(sumAbs / n) << "\n"
          << "rms distance: " << Num(std::sqrt(sumSq / n)) << "\n"
          << "max distance: " << Num(maxAbs) << "\n";
  if (isSigned) inv.out << "signed mean: " << Num(sum / n) << " (negative inside)\n";
  const std::vector<double>& p = cloud->Vertices();
  if (inv.args.Has("ply")) {
    const std::string path = inv.args.Text("ply");
    const bool ok = WriteFileAtomically(path, [&](std::ostream& out) {
      // The header declares `n` vertices, each with four doubles. The records that follow are 32
      // bytes each, in binary little-endian order.
      out << "ply\nformat binary_little_endian 1.0\ncomment point distances from lumora diff\n"
             "element vertex "
          << n
          << "\nproperty double x\nproperty double y\nproperty double z\n"
             "property double distance\nend_header\n";
      for (size_t i = 0; i < n; ++i) {
        const double rec[4] = {p[3 * i], p[3 * i + 1], p[3 * i + 2], d[i]};
        unsigned char bytes[sizeof rec];
        std::memcpy(bytes, rec, sizeof rec);
        // On a big-endian host, each 8-byte double is byte-reversed so the file matches the
        // little-endian format its header declares.
        if constexpr (std::endian::native == std::endian::big)
          for (int k = 0; k < 4; ++k) std::reverse(bytes + 8 * k, bytes + 8 * k + 8);
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
      }
      return true;
    });
    if (!ok) return inv.Fail(path + ": cannot write the file");
  }
  if (inv.args.Has("csv")) {
    const std::string path = inv.args.Text("csv");
    const bool ok = WriteFileAtomically(path, [&](std::ostream& out) {
      // The CSV writes every value through ExactNumber, while the printed summary uses the shorter
      // Num.
      out << "x,y,z,distance\n";
      for (size_t i = 0; i < n; ++i)
        out << ExactNumber(p[3 * i]) << "," << ExactNumber(p[3 * i + 1]) << ","
            << ExactNumber(p[3 * i + 2]) << "," << ExactNumber(d[i]) << "\n";
      return true;
    });
    if (!ok) return inv.Fail(path + ": cannot write the file");
  }
  return Exit::Done;
}

Exit RunConvert(Invocation& inv) {
  const std::string in = inv.args.positional[0], out = inv.args.positional[1];
  bool ok = true;
  // The output format comes from the output file's extension. It is checked before the input is
  // read, so a bad extension is a usage error and no image is loaded.
  ImageFormatCode format = FormatOfExtension(out, ok);
  if (!ok) return inv.Usage(out + ": cannot write this format (use bmp, jpg, png, pgm or ppm)");
  CImageFile image;
  if (!IsRegularFile(in) || !image.Load(in)) return inv.Fail(in + ": cannot read the image");
  if (inv.args.Has("grey")) {
    const int w = image.GetWidth(), h = image.GetHeight();
    CImageFile grey;
    ImageFormatCode f = format;
    uint8_t palette[3 * 256];
    // The 8-bit grey image gets an identity palette: entry i is the colour (i, i, i).
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = i;
    if (!grey.CreateImpl(out, f) || !grey.Create(w, h, 8, 1) || !grey.SetPalette(256, palette))
      return inv.Fail(out + ": cannot make a grey image");
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t r = 0, g = 0, b = 0;
        image.GetPixelRGB(x, y, r, g, b);
        // Luma weights are 0.299 R + 0.587 G + 0.114 B, and adding 0.5 rounds the result. Pure red
        // (255, 0, 0) gives 76.745, which truncates to 76. White gives 255.5, which truncates to
        // 255, so the cast never exceeds 255.
        grey.SetPixel(x, y, static_cast<uint8_t>(0.587 * g + 0.299 * r + 0.114 * b + 0.5));
      }
    // The grey image replaces the loaded one, so the save below writes it in the format taken from
    // the extension.
    image = std::move(grey);
  }
  // The image is saved to a temporary path that WriteViaTemporary supplies. Only a Save return of
  // exactly 1 counts as success.
  if (!WriteViaTemporary(out,
                         [&](const std::string& temp) { return image.Save(temp, format) == 1; }))
    return inv.Fail(out + ": cannot write the image");
  return Exit::Done;
}

Exit RunCalibrate(Invocation& inv) {
  const std::string path = inv.args.positional[0];
  std::ifstream in(path);
  if (!IsRegularFile(path) || !in) return inv.Fail(path + ": cannot open the file");
  std::vector<std::array<double, 5>> rows;
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    // Text from '#' to the end of the line is a comment. Blank and comment-only lines are skipped.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream tokens(line);
    std::vector<double> v;
    for (std::string tok; tokens >> tok;) {
      double x;
      if (!ParseNumber(tok, x))
        return inv.Fail(path + ": line " + std::to_string(lineNo) + ": \"" + tok +
                        "\" is not a number");
      v.push_back(x);
    }
    if (v.empty()) continue;
    // Each data line must hold exactly five numbers: X Y Z u v. Any other count fails and names
    // the line.
    if (v.size() != 5)
      return inv.Fail(path + ": line " + std::to_string(lineNo) + ": expected X Y Z u v");
    rows.push_back({v[0], v[1], v[2], v[3], v[4]});
  }
  const int n = static_cast<int>(rows.size());
  // A 3 x 4 camera has 11 degrees of freedom and each correspondence gives two equations. Six
  // points (12 equations) is therefore the least that can fix it.
  if (n < 6)
    return inv.Fail(path + ": needs at least 6 correspondences, found " + std::to_string(n));
  // Both matrices are stored row by row, with one column per point. Element (k, i) sits at k*n+i;
  // with n = 6, point 2's Y is X.data[8].
  CMatrix X(3, n), x(2, n);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) X.data[k * n + i] = rows[i][k];
    for (int k = 0; k < 2; ++k) x.data[k * n + i] = rows[i][3 + k];
  }
  CCameraMatrix P;
  if (!P.Calibrate(X, x)) return inv.Fail(path + ": the correspondences do not fix a camera");
  std::array<double, 12> p;
  for (int k = 0; k < 12; ++k) p[k] = P.data[k];
  PinholeCamera cam;
  // The fitted P is split into K, R and t. A failed split is reported as a degenerate point set.
  if (!DecomposeCamera(p, cam))
    return inv.Fail(path + ": the points are degenerate (all on a plane or a line?)");
  // The RMS reprojection error is sqrt(sum of squared pixel offsets / n). Offsets of (3, 4) and
  // (0, 0) give sqrt(25 / 2) = 3.54.
  double sq = 0;
  for (const auto& r : rows) {
    double u = 0, v = 0;
    P.Project(r[0], r[1], r[2], u, v);
    sq += (u - r[3]) * (u - r[3]) + (v - r[4]) * (v - r[4]);
  }
  // Prints `m` as rcount rows of ccount values, taken in storage order. The first value of each
  // row is indented by two spaces and the rest are separated by one.
  auto print = [&](const char* title, const double* m, int rcount, int ccount) {
    inv.out << title << ":\n";
    for (int r = 0; r < rcount; ++r) {
      for (int c = 0; c < ccount; ++c) inv.out << (c ? " " : "  ") << Num(m[r * ccount + c]);
      inv.out << "\n";
    }
  };
  print("P", p.data(), 3, 4);
  print("K", cam.K.data(), 3, 3);
  print("R", cam.R.data(), 3, 3);
  print("t", cam.t.data(), 3, 1);
  inv.out << "rms reprojection error: " << Num(std::sqrt(sq / n)) << " pixels\n";
  // With --out, P is written in its text serialisation to that file. The write is atomic.
  if (inv.args.Has("out")) {
    const std::string target = inv.args.Text("out");
    const bool ok = WriteFileAtomically(target, [&](std::ostream& out) {
      CArchive ar(out);
      P.SerializeText(ar);
      return !ar.Failed();
    });
    if (!ok) return inv.Fail(target + ": cannot write the file");
  }
  return Exit::Done;
}

Exit RunInfo(Invocation& inv) {
  const std::string path = inv.args.positional[0];
  if (!IsRegularFile(path)) return inv.Fail(path + ": no such file");
  // The lower-cased extension picks the report: "opj" for a project, "pa" for a camera, a model
  // format, or otherwise an image.
  std::string ext = FilePath(path).GetExtension();
  for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string error;
  if (ext == "opj") {
    CLumoraDoc doc;
    if (!OpenProject(path, doc, error)) return inv.Fail(error);
    inv.out << "project: " << doc.GetImageCount() << " images\n";
    for (int i = 0; i < doc.GetImageCount(); ++i) {
      const CImageFile* image = doc.GetImage(i);
      const CSnake* snake = doc.GetSnake(i);
      // A missing snake is reported as 0 contours.
      inv.out << "  " << i << ": " << doc.GetImagePath(i).Text() << "  " << image->GetWidth() << "x"
              << image->GetHeight() << ", " << (doc.GetCamera(i) ? "camera" : "no camera") << ", "
              << (snake ? snake->GetSplines().size() : 0) << " contours\n";
    }
    return Exit::Done;
  }
  if (ext == "pa") {
    std::ifstream in(path);
    std::vector<double> v;
    for (std::string tok; in >> tok;) {
      double x;
      if (!ParseNumber(tok, x)) return inv.Fail(path + ": \"" + tok + "\" is not a number");
      v.push_back(x);
    }
    std::array<double, 12> p;
    PinholeCamera cam;
    // A camera file must hold exactly 12 whitespace-separated numbers. They are read into p in
    // file order.
    if (v.size() != 12) return inv.Fail(path + ": expected the 12 numbers of a 3 x 4 camera");
    std::copy(v.begin(), v.end(), p.begin());
    if (!DecomposeCamera(p, cam)) return inv.Fail(path + ": not a finite pinhole camera");
    // K is read row by row: K[0] is fx, K[4] fy, K[1] the skew, and K[2], K[5] the principal
    // point.
    inv.out << "camera: fx " << Num(cam.K[0]) << ", fy " << Num(cam.K[4]) << ", skew "
            << Num(cam.K[1]) << ", principal point (" << Num(cam.K[2]) << ", " << Num(cam.K[5])
            << ")\n";
    double c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = -(cam.R[k] * cam.t[0] + cam.R[3 + k] * cam.t[1] + cam.R[6 + k] * cam.t[2]);
    inv.out << "centre: " << Num(c[0]) << " " << Num(c[1]) << " " << Num(c[2]) << "\n";
    return Exit::Done;
  }
  const ModelFormat mf = ModelFormatOfPath(path);
  if (mf != ModelFormat::Unknown) {
    // A file without faces is a point cloud; an OBJ can only be a mesh.
    std::string meshError;
    // An XYZ file is never tried as a mesh, and an OBJ is never tried as a point cloud. Other
    // formats try a mesh first and fall back to a cloud. The error shown comes from the mesh
    // import for OBJ and from the cloud import otherwise.
    std::unique_ptr<C3DModel> model =
        mf == ModelFormat::Xyz ? nullptr : ImportMesh(path, meshError);
    if (!model && mf != ModelFormat::Obj) model = ImportPointCloud(path, error);
    if (!model) return inv.Fail(path + ": " + (mf == ModelFormat::Obj ? meshError : error));
    const auto& v = model->Vertices();
    // The bounds start at ±HUGE_VAL, so the first vertex sets both ends. A model with no vertices
    // prints them as "inf" and "-inf". The `i + 2 < size` test skips a trailing partial triple.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t i = 0; i + 2 < v.size(); i += 3)
      for (int k = 0; k < 3; ++k)
        lo[k] = std::min(lo[k], v[i + k]), hi[k] = std::max(hi[k], v[i + k]);
    inv.out << (model->GetTriangleCount() ? "mesh: " : "point cloud: ") << model->GetVertexCount()
            << " vertices, " << model->GetTriangleCount() << " triangles\n"
            << "bounds: " << Num(lo[0]) << " " << Num(lo[1]) << " " << Num(lo[2]) << " .. "
            << Num(hi[0]) << " " << Num(hi[1]) << " " << Num(hi[2]) << "\n";
    // The "closed" line appears only for meshes and reflects HasSignedDistance.
    if (model->GetTriangleCount())
      inv.out << "closed: " << (model->HasSignedDistance() ? "yes" : "no") << "\n";
    return Exit::Done;
  }
  CImageFile image;
  if (!image.Load(path)) return inv.Fail(path + ": not a model, project, camera or readable image");
  static const char* const names[] = {"BMP", "JPEG", "GIF", "XPM", "PNG", "PGM/PPM"};
  // The format code indexes `names`. Any code outside 0..5 prints "unknown format".
  const int code = static_cast<int>(image.GetFormat());
  inv.out << "image: " << image.GetWidth() << "x" << image.GetHeight() << ", " << image.GetBpp()
          << " bits per pixel, " << (code >= 0 && code < 6 ? names[code] : "unknown format")
          << "\n";
  // The ".pa" companion is reported only by whether it exists. The ".snk" contour count appears
  // only when that file also loads.
  const std::string pa = CompanionPath(path, ".pa"), snk = CompanionPath(path, ".snk");
  inv.out << "camera file: " << (IsRegularFile(pa) ? pa : "none") << "\n";
  CSnake snake;
  if (IsRegularFile(snk) && LoadSnake(snk, snake))
    inv.out << "contours: " << snake.GetSplines().size() << " (" << snk << ")\n";
  return Exit::Done;
}

Exit RunCameras(Invocation& inv) {
  if (!inv.args.Has("colmap") && !inv.args.Has("opencv"))
    return inv.Usage("nothing to write: give --colmap DIR and/or --opencv FILE");
  CLumoraDoc doc;
  std::string error;
  const std::string project = inv.args.positional[0];
  if (!OpenProject(project, doc, error)) return inv.Fail(error);
  std::vector<CameraView> views;
  std::error_code ec;
  const std::string projectPath =
      std::filesystem::absolute(project, ec).lexically_normal().string();
  for (int i = 0; i < doc.GetImageCount(); ++i) {
    const CCameraMatrix* cam = doc.GetCamera(i);
    // Images with no camera, or with a camera that is not 3 x 4, are left out of `views`.
    if (!cam || !cam->Is3x4()) continue;
    CameraView view;
    // The image path is made relative to the project's absolute path, and a leading "./" is
    // dropped, so "./img/a.png" becomes "img/a.png".
    std::string name = MakeRelativePath(doc.GetImagePath(i).Text(), projectPath);
    if (name.rfind("./", 0) == 0) name = name.substr(2);
    view.imageName = name;
    view.width = doc.GetImage(i)->GetWidth();
    view.height = doc.GetImage(i)->GetHeight();
    for (int k = 0; k < 12; ++k) view.P[k] = cam->data[k];
    views.push_back(view);
  }
  if (views.empty()) return inv.Fail(project + ": no image has a camera");
  std::vector<std::string> notes;
  if (inv.args.Has("colmap")) {
    const std::string dir = inv.args.Text("colmap");
    // The COLMAP directory is created first. Any failure here is not reported; it surfaces when
    // the writer cannot write there.
    std::filesystem::create_directories(dir, ec);
    if (!WriteColmapText(dir, views, notes, error)) return inv.Fail(error);
  }
  if (inv.args.Has("opencv")) {
    std::vector<std::string> more;
    if (!WriteOpenCvYaml(inv.args.Text("opencv"), views, more, error)) return inv.Fail(error);
    // The COLMAP notes are kept when there are any. The OpenCV writer's notes are used only when
    // COLMAP produced none or was not asked for.
    if (notes.empty()) notes = more;
  }
  for (const std::string& note : notes) inv.err << "lumora cameras: " << note << "\n";
  // The count is the number of camera views collected, whichever of the two formats were written.
  inv.out << views.size() << " cameras written\n";
  return Exit::Done;
}

}  // namespace lumora::cli

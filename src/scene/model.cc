/*
 * Reads the whitespace-separated ".lys" text format into a C3DModel, keeps an optional BGR
 * texture, and answers point-to-mesh distance queries. LoadModel reads the two counts and checks
 * them against the bytes left. It then reads coordinates and index triples through TokenReader,
 * computes normals with AreaWeightedNormals, and only then installs the arrays and calls
 * MarkChanged. Hierarchy builds the distance hierarchy on the first distance query. ClearGeometry
 * throws it away through DropDistanceCache, and LoadModel calls ClearGeometry before replacing the
 * mesh, so a newly loaded mesh never meets a tree built for the previous one. FindModelTexture and
 * PadTexture serve texture lookup and upload.
 */
#include "scene/model.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/messages.h"
#include "base/number_text.h"
#include "scene/mesh_distance.h"

namespace lumora {

// Runtime class record returned by GetRuntimeClass, pairing the name "C3DModel" with
// CreateSceneObjectOf<C3DModel>.
const SceneClass C3DModel::classC3DModel{"C3DModel", &CreateSceneObjectOf<C3DModel>};

namespace {

// Blank-separated items of a text buffer, each parsed in full (so "1.5abc" or
// "3.0" where an integer is due is a fault, not a number and a leftover).
class TokenReader {
 public:
  // Holds only a view, so the text must outlive the reader, as the local string does in LoadModel.
  explicit TokenReader(std::string_view text) : text_(text) {}

  // Skips separators, then takes the longest run of non-separators: for "  12 3" the first call
  // yields "12" and leaves the position on the blank before "3". At the end of the text it returns
  // false and leaves token unchanged.
  bool Next(std::string_view& token) {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    token = text_.substr(start, pos_ - start);
    return true;
  }

  // On failure value keeps its old contents, and a missing token looks the same to the caller as
  // one ParseInteger refuses.
  bool ReadInt(int64_t& value) {
    std::string_view t;
    long long v = 0;
    if (!Next(t) || !ParseInteger(t, v)) return false;
    value = v;
    return true;
  }

  // kMissing covers both the end of the text and a token that is no number at all, which LoadModel
  // refuses without a message.
  enum class Number { kRead, kMissing, kAbsurd };

  // A coordinate: a whole number token within +-kMaxModelCoordinate. Tokens that
  // are numbers but not finite or too large ("nan", "inf", "1e400", "1e20") are
  // absurd rather than missing, so the user is told why the model was refused.
  Number ReadCoordinate(double& value) {
    std::string_view t;
    if (!Next(t)) return Number::kMissing;
    switch (ParseRealChecked(t, value)) {
      case RealText::kRead:
        // A finite value beyond the bound still counts as absurd: "1e20" parses, then fails the
        // fabs test.
        return std::fabs(value) <= kMaxModelCoordinate ? Number::kRead : Number::kAbsurd;
      case RealText::kOutOfRange:
        return Number::kAbsurd;
      default:
        return Number::kMissing;
    }
  }

  // Includes the separator before the next token; LoadModel uses it as the upper bound on what the
  // file can still hold.
  size_t Remaining() const { return text_.size() - pos_; }

 private:
  // A fixed set of the six ASCII white-space characters, so the split does not depend on the
  // current locale.
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// Binary mode keeps the bytes as they are. An empty file gives an empty text and true; a failed
// open, an unknown size or a short read gives false.
bool ReadWholeFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  text.resize(static_cast<size_t>(size));
  in.read(text.data(), size);
  return static_cast<std::streamoff>(in.gcount()) == size;
}

// Smallest power of two not below v: 300 gives 512, 256 stays 256, and any v of 1 or less gives 1.
int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

std::vector<double> AreaWeightedNormals(const std::vector<double>& pos,
                                        const std::vector<int32_t>& tri) {
  std::vector<double> nrm(pos.size(), 0.0);
  // The k + 2 < size test ignores a trailing partial triple.
  for (size_t k = 0; k + 2 < tri.size(); k += 3) {
    const int32_t* idx = &tri[k];
    const double* p0 = &pos[3 * static_cast<size_t>(idx[0])];
    const double* p1 = &pos[3 * static_cast<size_t>(idx[1])];
    const double* p2 = &pos[3 * static_cast<size_t>(idx[2])];
    const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The cross product's length is twice the triangle's area, so adding it unscaled weights each
    // face by area. For p0 (0,0,0), p1 (1,0,0), p2 (0,1,0) it is (0,0,1), twice the area 0.5, and
    // its direction follows the order of the three indices.
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c) nrm[3 * static_cast<size_t>(idx[i]) + c] += n[c];
  }
  // A vertex of no triangle (or only of flat ones) keeps a zero normal.
  for (size_t i = 0; i < nrm.size(); i += 3) {
    const double len =
        std::sqrt(nrm[i] * nrm[i] + nrm[i + 1] * nrm[i + 1] + nrm[i + 2] * nrm[i + 2]);
    // A length that overflowed to infinity or became NaN is treated like a zero one.
    if (len > 0.0 && std::isfinite(len))
      for (int c = 0; c < 3; ++c) nrm[i + c] /= len;
    else
      nrm[i] = nrm[i + 1] = nrm[i + 2] = 0.0;
  }
  return nrm;
}

C3DModel::C3DModel() = default;

C3DModel::~C3DModel() = default;

int C3DModel::LoadModel(const char* path, const char* texturePath) {
  std::string text;
  if (path == nullptr || !ReadWholeFile(path, text)) return 0;
  TokenReader reader(text);
  int64_t v = 0, t = 0;
  // These refusals come before ClearGeometry, so the object keeps its previous mesh; every later
  // failure leaves it empty.
  if (!reader.ReadInt(v) || !reader.ReadInt(t) || v < 1 || t < 0) return 0;

  ClearGeometry();
  // Every announced number needs at least one character and one separator, so
  // a header the rest of the file cannot hold is refused before any allocation
  // (the counts are bounded first, so the sum cannot overflow).
  if (v > INT32_MAX / 3 || t > INT32_MAX / 3) return 0;
  const int64_t numbers = 3 * v + 3 * t;
  // For v = 2 and t = 1 there are 12 numbers, so at least 22 bytes must remain after the counts.
  if (numbers > static_cast<int64_t>(reader.Remaining() / 2) + 1) return 0;

  // The allocations below may throw std::bad_alloc; the handler empties the object and returns 0.
  try {
    std::vector<double> pos(3 * static_cast<size_t>(v));
    for (double& c : pos) {
      const TokenReader::Number read = reader.ReadCoordinate(c);
      // Only an absurd coordinate gets a message, and its text repeats the bound
      // kMaxModelCoordinate.
      if (read == TokenReader::Number::kAbsurd) {
        ShowMessageF(
            "The model \"%s\" was not loaded: its coordinates must be finite numbers "
            "between -1e15 and 1e15.",
            path);
        return 0;
      }
      if (read != TokenReader::Number::kRead) return 0;
    }
    std::vector<int32_t> tri(3 * static_cast<size_t>(t));
    for (int32_t& index : tri) {
      int64_t idx;
      // Indices must lie in [0, v). Tokens after the last triple are not read.
      if (!reader.ReadInt(idx) || idx < 0 || idx >= v) return 0;
      index = static_cast<int32_t>(idx);
    }
    // Normals come from the local arrays before these are moved into the members. The casts below
    // fit because both counts were bounded by INT32_MAX / 3.
    normals = AreaWeightedNormals(pos, tri);
    vertices = std::move(pos);
    triangles = std::move(tri);
    vertexCount = static_cast<int32_t>(v);
    triangleCount = static_cast<int32_t>(t);
    MarkChanged();
  } catch (const std::bad_alloc&) {
    ClearGeometry();
    return 0;
  }

  // A texture that fails to load is skipped, and the load still returns 1.
  if (texturePath != nullptr) {
    int w = 0, h = 0;
    std::vector<uint8_t> bgr;
    if (LoadTextureImage(texturePath, w, h, bgr)) SetTexturePixels(w, h, std::move(bgr));
  }
  return 1;
}

// The old texture is dropped and the object marked changed before the size check, so a refused
// image still leaves the model untextured. A 4 x 2 image needs exactly 24 bytes.
bool C3DModel::SetTexturePixels(int width, int height, std::vector<uint8_t> bgr) {
  MarkChanged();
  texture = SceneTexture();
  if (width <= 0 || height <= 0 ||
      bgr.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height))
    return false;
  texture.bgr = std::move(bgr);
  texture.width = width;
  texture.height = height;
  return true;
}

// Expects bgr to hold at least 3 * width * height bytes. For 300 x 200 the padded image is 512 x
// 256: each 900-byte source row goes to the start of a 1536-byte padded row, the rest staying
// zero. Row order is kept, so the bottom row stays first.
void C3DModel::PadTexture(int width, int height, const std::vector<uint8_t>& bgr, int& paddedWidth,
                          int& paddedHeight, std::vector<uint8_t>& padded) {
  paddedWidth = NextPowerOfTwo(width);
  paddedHeight = NextPowerOfTwo(height);
  padded.assign(3 * static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight), 0);
  const size_t row = 3 * static_cast<size_t>(width);
  for (int r = 0; r < height; ++r)
    std::memcpy(&padded[3 * static_cast<size_t>(paddedWidth) * r], &bgr[row * r], row);
}

void C3DModel::Draw() const {
  // A model without triangles draws nothing, so one loaded with T = 0 is not drawn here.
  if (triangleCount <= 0 || vertexCount <= 0) return;
  // Point size and line width are set before DrawTriangles so that they apply to what it sends.
  glPointSize(3.0f);
  glLineWidth(0.5f);
  DrawTriangles(true);
}

// Both loaders call this before installing new arrays, so neither texture nor hierarchy survives a
// reload.
void C3DModel::ClearGeometry() {
  texture = SceneTexture();
  DropDistanceCache();
  C3DObject::ClearGeometry();
}

void C3DModel::DropDistanceCache() {
  distanceTree.reset();
  // The hint is passed to each Distance call on the tree, so it is reset together with the tree.
  distanceHint = -1;
}

// When Build fails nothing is cached, so each later query tries to build again and gets null until
// one build succeeds.
const TriangleMeshDistance* C3DModel::Hierarchy() {
  if (triangleCount <= 0) return nullptr;
  if (!distanceTree) {
    auto d = std::make_unique<TriangleMeshDistance>();
    if (!d->Build(vertices.data(), vertexCount, triangles.data(), triangleCount)) return nullptr;
    distanceTree = std::move(d);
  }
  return distanceTree.get();
}

double C3DModel::DistanceTo(double x, double y, double z) {
  const TriangleMeshDistance* d = Hierarchy();
  return d ? d->Distance(x, y, z, &distanceHint) : 0.0;
}

void C3DModel::DistancesTo(const double* points, size_t n, double* out) {
  // Without a hierarchy all n outputs are set to 0.0, as DistanceTo would give for each point.
  if (const TriangleMeshDistance* d = Hierarchy())
    d->Distances(points, n, out);
  else
    std::fill(out, out + n, 0.0);
}

bool C3DModel::HasSignedDistance() {
  const TriangleMeshDistance* d = Hierarchy();
  return d && d->IsSigned();
}

std::string FindModelTexture(const std::string& modelPath) {
  const size_t slash = modelPath.find_last_of("/\\");
  // For "data/cube.lys" the folder is "data/" and the base "cube". A bare name gives an empty
  // folder, and the directory is then listed as ".".
  const std::string folder = slash == std::string::npos ? "" : modelPath.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? modelPath : modelPath.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  // Only the last extension goes, so "a.b.lys" leaves "a.b".
  if (dot != std::string::npos) base.resize(dot);
  // Model folders often come from systems whose file names ignore case, so a
  // name that differs only in case ("CUBE.JPG") counts when the exact one is
  // missing.
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::filesystem::path> entries;
  bool listed = false;
  // For each extension the exact name is tried before any case variant, so "CUBE.JPG" wins over an
  // exact "cube.bmp".
  for (const char* ext : {"jpg", "bmp", "gif", "pgm"}) {
    const std::string name = base + "." + ext;
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder + name, ec)) return folder + name;
    // The folder is listed once, only after the first exact lookup misses, and the list is reused
    // for later extensions; a listing error ends it with whatever was gathered.
    if (!listed) {
      listed = true;
      std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
      for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    }
    const std::string wanted = lower(name);
    for (const std::filesystem::path& entry : entries) {
      std::error_code fileError;
      if (lower(entry.filename().string()) == wanted &&
          std::filesystem::is_regular_file(entry, fileError))
        return folder + entry.filename().string();
    }
  }
  return {};
}

}  // namespace lumora

/*
 * Turns model and point-cloud files into C3DModel objects, choosing a reader by file extension.
 * ImportMesh sends ".lys" to C3DModel::LoadModel, ".ply" to the PLY reader here and ".obj" to
 * Assimp. ImportPointCloud takes ".lys", the vertices of a ".ply", or ".xyz" text. The mesh
 * readers collect flat position and index arrays, weld vertices that share a position, and pass
 * both to MakeModel, whose ImportedModel::Take checks them, computes normals and installs them. A
 * failure returns null with a reason in error, and both public entry points turn std::bad_alloc
 * into "out of memory".
 */
#include "scene/model_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <unordered_map>
#include <vector>

namespace lumora {

namespace {

// The model classes' mesh arrays are theirs; this one fills them from what an
// importer read and is otherwise a plain imported model.
class ImportedModel final : public C3DModel {
 public:
  // Everything is checked and the normals computed before ClearGeometry, so a refused input leaves
  // the model as it was. With 9 coordinates v is 3, so an index of 3 or -1 is refused, as is an
  // array length that is no multiple of three.
  bool Take(std::vector<double> pos, std::vector<int32_t> tri) {
    const size_t v = pos.size() / 3, t = tri.size() / 3;
    if (pos.size() % 3 || tri.size() % 3 || v > INT32_MAX / 3 || t > INT32_MAX / 3) return false;
    for (int32_t index : tri)
      if (index < 0 || static_cast<size_t>(index) >= v) return false;
    std::vector<double> nrm = AreaWeightedNormals(pos, tri);
    ClearGeometry();
    vertices = std::move(pos);
    normals = std::move(nrm);
    triangles = std::move(tri);
    vertexCount = static_cast<int32_t>(v);
    triangleCount = static_cast<int32_t>(t);
    MarkChanged();
    return true;
  }
};

// The error_code overload reports a filesystem error as false instead of throwing.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Only the ASCII letters A to Z change, whatever the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Checking for a regular file first gives a directory or a missing path the message "no such file"
// instead of a failed read. An empty file is read as zero bytes and accepted.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  if (!IsRegularFile(path)) {
    error = "no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) {
    error = "cannot read the file";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), size);
  if (static_cast<std::streamoff>(in.gcount()) != size) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

// std::from_chars takes no leading '+', so one is dropped first. The whole token must be used and
// the value must be finite: "nan", "inf" and "1.5x" fail, and "1e400" fails as out of range.
bool ParseDouble(std::string_view token, double& out) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
  return ec == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

// The whole token must be used, so "12.0" or "3x" fail, and from_chars reports a value beyond
// int64_t as out of range.
bool ParseInt(std::string_view token, int64_t& out) {
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
  return ec == std::errc() && end == token.data() + token.size();
}

// Splits one line into blank-separated tokens.
void Tokens(std::string_view line, std::vector<std::string_view>& out) {
  // Blank, tab, carriage return and comma all separate, and runs of them yield no empty tokens:
  // "1,, 2\r" gives "1" and "2". Newlines do not separate, because callers split lines first.
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() &&
           (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == ','))
      ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
           line[i] != ',')
      ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
}

// ---- PLY vertices (the point-cloud reader; fast on large binary clouds).

enum class PlyType { Int8, Uint8, Int16, Uint16, Int32, Uint32, Float32, Float64, Invalid };

// The classic and the sized type names map to the same types; any other name is Invalid, which the
// header parser refuses.
PlyType PlyTypeOf(std::string_view name) {
  static const struct {
    const char* name;
    PlyType type;
  } table[] = {
      {"char", PlyType::Int8},      {"int8", PlyType::Int8},       {"uchar", PlyType::Uint8},
      {"uint8", PlyType::Uint8},    {"short", PlyType::Int16},     {"int16", PlyType::Int16},
      {"ushort", PlyType::Uint16},  {"uint16", PlyType::Uint16},   {"int", PlyType::Int32},
      {"int32", PlyType::Int32},    {"uint", PlyType::Uint32},     {"uint32", PlyType::Uint32},
      {"float", PlyType::Float32},  {"float32", PlyType::Float32}, {"double", PlyType::Float64},
      {"float64", PlyType::Float64}};
  for (const auto& e : table)
    if (name == e.name) return e.type;
  return PlyType::Invalid;
}

// Byte width of one value, 0 for Invalid.
size_t PlySize(PlyType t) {
  switch (t) {
    case PlyType::Int8:
    case PlyType::Uint8:
      return 1;
    case PlyType::Int16:
    case PlyType::Uint16:
      return 2;
    case PlyType::Int32:
    case PlyType::Uint32:
    case PlyType::Float32:
      return 4;
    case PlyType::Float64:
      return 8;
    case PlyType::Invalid:
      break;
  }
  return 0;
}

// A list property keeps its count type in countType and its item type in type.
struct PlyProperty {
  std::string name;
  PlyType type = PlyType::Invalid;
  PlyType countType = PlyType::Invalid;  // valid for a list property
  bool IsList() const { return countType != PlyType::Invalid; }
};

// count is the record count from the element line, never negative.
struct PlyElement {
  std::string name;
  int64_t count = 0;
  std::vector<PlyProperty> properties;
};

enum class PlyEncoding { Ascii, Little, Big };

// One binary value as a double, swapping bytes when the file's order is not ours.
double ReadBinary(const char* p, PlyType t, bool swap) {
  // The caller must make sure PlySize(t) bytes are readable at p. Copying through a local buffer
  // allows unaligned data; with swap, a big-endian int16 stored as 01 02 is reversed to 02 01 and
  // read on a little-endian host as 258.
  unsigned char b[8];
  const size_t n = PlySize(t);
  std::memcpy(b, p, n);
  if (swap) std::reverse(b, b + n);
  switch (t) {
    case PlyType::Int8: {
      int8_t v;
      std::memcpy(&v, b, 1);
      return v;
    }
    case PlyType::Uint8:
      return b[0];
    case PlyType::Int16: {
      int16_t v;
      std::memcpy(&v, b, 2);
      return v;
    }
    case PlyType::Uint16: {
      uint16_t v;
      std::memcpy(&v, b, 2);
      return v;
    }
    case PlyType::Int32: {
      int32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyType::Uint32: {
      uint32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyType::Float32: {
      float v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyType::Float64: {
      double v;
      std::memcpy(&v, b, 8);
      return v;
    }
    case PlyType::Invalid:
      break;
  }
  return 0.0;
}

bool ParsePlyHeader(const std::string& bytes, PlyEncoding& encoding,
                    std::vector<PlyElement>& elements, size_t& bodyStart, std::string& error) {
  // The first line must be exactly "ply" ended by LF or CR LF.
  if (bytes.compare(0, 4, "ply\n") != 0 && bytes.compare(0, 5, "ply\r\n") != 0) {
    error = "not a PLY file (no \"ply\" first line)";
    return false;
  }
  size_t pos = 0;
  bool haveFormat = false;
  std::vector<std::string_view> tok;
  int lineNo = 0;
  while (true) {
    // Lines end at '\n'; a trailing '\r' is dropped by Tokens as a separator.
    const size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) {
      error = "PLY header has no end_header line";
      return false;
    }
    ++lineNo;
    Tokens(std::string_view(bytes).substr(pos, end - pos), tok);
    pos = end + 1;
    if (tok.empty() || tok[0] == "ply" || tok[0] == "comment" || tok[0] == "obj_info") continue;
    const std::string where = "PLY header line " + std::to_string(lineNo) + ": ";
    if (tok[0] == "end_header") break;
    if (tok[0] == "format") {
      if (tok.size() < 2) {
        error = where + "format without a name";
        return false;
      }
      // A later format line replaces an earlier one.
      if (tok[1] == "ascii")
        encoding = PlyEncoding::Ascii;
      else if (tok[1] == "binary_little_endian")
        encoding = PlyEncoding::Little;
      else if (tok[1] == "binary_big_endian")
        encoding = PlyEncoding::Big;
      else {
        error = where + "unknown format \"" + std::string(tok[1]) + "\"";
        return false;
      }
      haveFormat = true;
    } else if (tok[0] == "element") {
      int64_t count = 0;
      // An element line needs exactly a name and a non-negative count.
      if (tok.size() != 3 || !ParseInt(tok[2], count) || count < 0) {
        error = where + "bad element line";
        return false;
      }
      elements.push_back({std::string(tok[1]), count, {}});
    } else if (tok[0] == "property") {
      if (elements.empty()) {
        error = where + "property before any element";
        return false;
      }
      PlyProperty prop;
      // A list property needs five tokens and an integer count type; a scalar one needs three. Any
      // other shape leaves type Invalid and is refused below.
      if (tok.size() == 5 && tok[1] == "list") {
        prop.countType = PlyTypeOf(tok[2]);
        prop.type = PlyTypeOf(tok[3]);
        prop.name = std::string(tok[4]);
        if (prop.countType == PlyType::Invalid || prop.countType == PlyType::Float32 ||
            prop.countType == PlyType::Float64) {
          error = where + "bad list count type";
          return false;
        }
      } else if (tok.size() == 3) {
        prop.type = PlyTypeOf(tok[1]);
        prop.name = std::string(tok[2]);
      }
      if (prop.type == PlyType::Invalid) {
        error = where + "bad property line";
        return false;
      }
      elements.back().properties.push_back(prop);
    } else {
      error = where + "unknown keyword \"" + std::string(tok[0]) + "\"";
      return false;
    }
  }
  if (!haveFormat) {
    error = "PLY header has no format line";
    return false;
  }
  // The body begins just after the newline of end_header.
  bodyStart = pos;
  return true;
}

// Appends the fan triangulation of one polygon (i0, i1, i2), (i0, i2, i3), ...
void AddPolygon(const std::vector<int64_t>& face, std::vector<int32_t>& tris, bool& badIndex) {
  for (int64_t i : face)
    if (i < 0 || i > INT32_MAX) badIndex = true;
  if (badIndex) return;
  for (size_t j = 1; j + 1 < face.size(); ++j)
    tris.insert(tris.end(), {static_cast<int32_t>(face[0]), static_cast<int32_t>(face[j]),
                             static_cast<int32_t>(face[j + 1])});
}

// Reads the vertex positions of a PLY file and, when `tris` is given, its faces
// (the list property "vertex_indices" or "vertex_index", polygons as fans).
bool ReadPly(const std::string& bytes, std::vector<double>& pos, std::vector<int32_t>* tris,
             std::string& error) {
  PlyEncoding encoding = PlyEncoding::Ascii;
  std::vector<PlyElement> elements;
  size_t at = 0;
  if (!ParsePlyHeader(bytes, encoding, elements, at, error)) return false;
  // Swap when the file's byte order differs from the host's; ASCII bodies never use the flag.
  const bool swap = (encoding == PlyEncoding::Big) != (std::endian::native == std::endian::big);
  std::vector<std::string_view> tok;
  size_t asciiLine = 0;

  bool haveVertices = false, badIndex = false;
  std::vector<int64_t> face;
  for (const PlyElement& element : elements) {
    // Only the first element named "vertex" is read as positions.
    const bool isVertex = element.name == "vertex" && !haveVertices;
    int faceProp = -1;
    // When both names occur, the later property is the one used.
    if (tris && element.name == "face")
      for (size_t i = 0; i < element.properties.size(); ++i)
        if (element.properties[i].IsList() && (element.properties[i].name == "vertex_indices" ||
                                               element.properties[i].name == "vertex_index"))
          faceProp = static_cast<int>(i);
    int xyz[3] = {-1, -1, -1};
    if (isVertex) {
      for (size_t i = 0; i < element.properties.size(); ++i)
        for (int c = 0; c < 3; ++c)
          if (element.properties[i].name == std::string(1, static_cast<char>('x' + c)) &&
              !element.properties[i].IsList())
            xyz[c] = static_cast<int>(i);
      if (xyz[0] < 0 || xyz[1] < 0 || xyz[2] < 0) {
        error = "PLY vertex element has no x, y and z properties";
        return false;
      }
      // At least one byte per number: a count the file cannot hold is refused
      // before anything is allocated.
      if (element.count > INT32_MAX / 3 ||
          element.count * static_cast<int64_t>(element.properties.size()) >
              static_cast<int64_t>(bytes.size() - at)) {
        error = "PLY announces " + std::to_string(element.count) +
                " vertices, more than the file holds";
        return false;
      }
      pos.resize(3 * static_cast<size_t>(element.count));
    }
    // An ASCII body has one record per line, with values in property order.
    if (encoding == PlyEncoding::Ascii) {
      for (int64_t r = 0; r < element.count; ++r) {
        // Also ends the loop over an element without properties at the end.
        if (at >= bytes.size()) {
          error = "PLY file ends inside the " + element.name + " element";
          return false;
        }
        const size_t end = bytes.find('\n', at);
        const std::string_view line = std::string_view(bytes).substr(
            at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        ++asciiLine;
        Tokens(line, tok);
        // Blank lines are skipped without counting as records, and --r repeats the index. A final
        // chunk with no newline is not skipped, so a blank tail where a record is still due fails
        // as too few values.
        if (tok.empty() && end != std::string::npos) {  // blank lines between records
          --r;
          continue;
        }
        size_t k = 0;
        for (size_t i = 0; i < element.properties.size(); ++i) {
          const PlyProperty& prop = element.properties[i];
          if (k >= tok.size()) {
            error = "PLY body line " + std::to_string(asciiLine) + ": too few values";
            return false;
          }
          if (prop.IsList()) {
            int64_t n = 0;
            // A count above the number of tokens on the line cannot fit, and the bound keeps
            // face.assign small.
            if (!ParseInt(tok[k], n) || n < 0 || n > static_cast<int64_t>(tok.size())) {
              error = "PLY body line " + std::to_string(asciiLine) + ": bad list count";
              return false;
            }
            if (faceProp == static_cast<int>(i)) {
              face.assign(static_cast<size_t>(n), 0);
              for (int64_t j = 0; j < n; ++j)
                if (k + 1 + j >= tok.size() || !ParseInt(tok[k + 1 + j], face[j])) {
                  error = "PLY body line " + std::to_string(asciiLine) + ": bad vertex index";
                  return false;
                }
              AddPolygon(face, *tris, badIndex);
            }
            // Every list is stepped over whole, count and items, whether or not it is the face
            // list.
            k += 1 + static_cast<size_t>(n);
            continue;
          }
          // Values other than the x, y and z of the vertex element are skipped without being
          // checked as numbers.
          if (isVertex) {
            for (int c = 0; c < 3; ++c)
              if (xyz[c] == static_cast<int>(i) &&
                  !ParseDouble(tok[k], pos[3 * static_cast<size_t>(r) + c])) {
                error = "PLY body line " + std::to_string(asciiLine) + ": \"" +
                        std::string(tok[k]) + "\" is not a number";
                return false;
              }
          }
          ++k;
        }
        // A list whose count runs past the end of the line leaves k beyond the tokens. Extra
        // tokens at the end of a line are ignored.
        if (k > tok.size()) {
          error = "PLY body line " + std::to_string(asciiLine) + ": too few values";
          return false;
        }
      }
    } else {
      // Offsets of x, y, z when every property has a fixed size (the usual cloud).
      bool fixed = true;
      // recordSize sums the property widths as it goes, so offsets record where x, y and z start
      // within each record.
      size_t recordSize = 0;
      size_t offsets[3] = {0, 0, 0};
      for (size_t i = 0; i < element.properties.size(); ++i) {
        if (element.properties[i].IsList()) fixed = false;
        for (int c = 0; c < 3; ++c)
          if (xyz[c] == static_cast<int>(i)) offsets[c] = recordSize;
        recordSize += PlySize(element.properties[i].type);
      }
      if (fixed) {
        if (recordSize > 0 &&
            static_cast<uint64_t>(element.count) > (bytes.size() - at) / recordSize) {
          error = "PLY file ends inside the " + element.name + " element";
          return false;
        }
        if (isVertex) {
          const PlyType types[3] = {element.properties[xyz[0]].type,
                                    element.properties[xyz[1]].type,
                                    element.properties[xyz[2]].type};
          const char* p = bytes.data() + at;
          double* out = pos.data();
          // Native-order float32 coordinates, the common cloud layout, are copied directly, and
          // memcpy allows any alignment. Every other type or order goes through ReadBinary.
          if (!swap && types[0] == PlyType::Float32 && types[1] == PlyType::Float32 &&
              types[2] == PlyType::Float32) {
            for (int64_t r = 0; r < element.count; ++r, p += recordSize, out += 3) {
              float f[3];
              for (int c = 0; c < 3; ++c) std::memcpy(&f[c], p + offsets[c], 4);
              out[0] = f[0], out[1] = f[1], out[2] = f[2];
            }
          } else {
            for (int64_t r = 0; r < element.count; ++r, p += recordSize, out += 3)
              for (int c = 0; c < 3; ++c) out[c] = ReadBinary(p + offsets[c], types[c], swap);
          }
        }
        // Other fixed-size elements are skipped whole, so the next element starts at the right
        // byte.
        at += static_cast<size_t>(element.count) * recordSize;
      } else {
        // Records with list properties are walked value by value.
        for (int64_t r = 0; r < element.count; ++r) {
          for (size_t i = 0; i < element.properties.size(); ++i) {
            const PlyProperty& prop = element.properties[i];
            size_t n = 1;
            if (prop.IsList()) {
              if (PlySize(prop.countType) > bytes.size() - at) {
                error = "PLY file ends inside the " + element.name + " element";
                return false;
              }
              // The count is decoded like any value; only a signed count type can give a negative
              // one.
              const double c = ReadBinary(bytes.data() + at, prop.countType, swap);
              at += PlySize(prop.countType);
              if (c < 0) {
                error = "PLY list with a negative count";
                return false;
              }
              n = static_cast<size_t>(c);
            }
            // A list longer than the whole file is refused before its byte size n *
            // PlySize(prop.type) is formed and compared with what remains.
            if (n > bytes.size()) {
              error = "PLY file ends inside the " + element.name + " element";
              return false;
            }
            const size_t size = n * PlySize(prop.type);
            if (size > bytes.size() - at) {
              error = "PLY file ends inside the " + element.name + " element";
              return false;
            }
            if (faceProp == static_cast<int>(i)) {
              face.resize(n);
              for (size_t j = 0; j < n; ++j) {
                const double v =
                    ReadBinary(bytes.data() + at + j * PlySize(prop.type), prop.type, swap);
                // Fractions are truncated; negative or too large values become -1 so that
                // AddPolygon sets badIndex.
                face[j] = v >= 0 && v <= INT32_MAX ? static_cast<int64_t>(v) : -1;
              }
              AddPolygon(face, *tris, badIndex);
            }
            if (isVertex && !prop.IsList())
              for (int c = 0; c < 3; ++c)
                if (xyz[c] == static_cast<int>(i))
                  pos[3 * static_cast<size_t>(r) + c] =
                      ReadBinary(bytes.data() + at, prop.type, swap);
            at += size;
          }
        }
      }
    }
    // Coordinates are checked only after the whole element is read: NaN and infinities get one
    // message, and finite values beyond kMaxModelCoordinate another.
    if (isVertex) {
      for (double v : pos)
        if (!std::isfinite(v) || std::fabs(v) > kMaxModelCoordinate) {
          error = std::isfinite(v) ? "PLY vertex with an absurd coordinate"
                                   : "PLY vertex with a coordinate that is not a finite number";
          return false;
        }
      haveVertices = true;
      // For a cloud, elements after the vertices are never read, so faults there do not matter.
      if (!tris) return true;  // a cloud needs nothing after its vertices
    }
  }
  if (!haveVertices) {
    error = "PLY file has no vertex element";
    return false;
  }
  if (tris) {
    const size_t v = pos.size() / 3;
    // AddPolygon already refused negative indices. Each index must also be below the vertex count,
    // which is only known here, because a face element may come before the vertex element.
    for (int32_t i : *tris)
      if (static_cast<size_t>(i) >= v) badIndex = true;
    if (badIndex) {
      error = "a face refers to a vertex that does not exist";
      return false;
    }
  }
  return true;
}

// One point per line: text after '#' is dropped, values are separated by blanks or commas, and
// columns after the third are ignored, so "1,2,3 255 0 0" gives the point (1, 2, 3). Lines holding
// only blanks or a comment are skipped.
bool ReadXyz(const std::string& bytes, std::vector<double>& pos, std::string& error) {
  std::vector<std::string_view> tok;
  size_t at = 0;
  size_t lineNo = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // A last line without a newline is still read; at then passes the end and stops the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string_view line = std::string_view(bytes).substr(at, end - at);
    at = end + 1;
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    Tokens(line, tok);
    if (tok.empty()) continue;
    double v[3];
    if (tok.size() < 3 || !ParseDouble(tok[0], v[0]) || !ParseDouble(tok[1], v[1]) ||
        !ParseDouble(tok[2], v[2])) {
      error = "line " + std::to_string(lineNo) + ": expected three numbers x y z";
      return false;
    }
    if (std::fabs(v[0]) > kMaxModelCoordinate || std::fabs(v[1]) > kMaxModelCoordinate ||
        std::fabs(v[2]) > kMaxModelCoordinate) {
      error = "line " + std::to_string(lineNo) + ": absurdly large coordinate";
      return false;
    }
    // The point count stops at INT32_MAX / 3, the same limit Take applies.
    if (pos.size() / 3 >= static_cast<size_t>(INT32_MAX / 3)) {
      error = "too many points";
      return false;
    }
    pos.insert(pos.end(), v, v + 3);
  }
  if (pos.empty()) {
    error = "no points in the file";
    return false;
  }
  return true;
}

// Welds vertices at exactly the same position; triangles are renumbered.
void WeldVertices(std::vector<double>& pos, std::vector<int32_t>& tri) {
  // Keys compare with ==, so 0.0 and -0.0 are one position.
  struct Key {
    double x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      // Zero of either sign is hashed as +0.0, so the keys that compare equal also hash equal.
      auto bits = [](double d) { return std::bit_cast<uint64_t>(d == 0.0 ? 0.0 : d); };
      uint64_t h = bits(k.x) * 0x9E3779B97F4A7C15ull;
      h ^= bits(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
      h ^= bits(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
      return static_cast<size_t>(h);
    }
  };
  const size_t n = pos.size() / 3;
  std::unordered_map<Key, int32_t, Hash> index;
  index.reserve(n);
  std::vector<int32_t> remap(n);
  std::vector<double> out;
  out.reserve(pos.size());
  for (size_t i = 0; i < n; ++i) {
    const Key key{pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]};
    // The first vertex at a position keeps its place in order, and later ones map to it. Two
    // triangles sharing an edge but stored with six vertices end up with four.
    const auto [it, inserted] = index.emplace(key, static_cast<int32_t>(out.size() / 3));
    if (inserted) out.insert(out.end(), {key.x, key.y, key.z});
    remap[i] = it->second;
  }
  // Every index must be below the original vertex count.
  for (int32_t& t : tri) t = remap[static_cast<size_t>(t)];
  pos = std::move(out);
}

std::unique_ptr<C3DModel> ImportWithAssimp(const std::string& path, std::string& error) {
  if (!IsRegularFile(path)) {
    error = "no such file";
    return nullptr;
  }
  Assimp::Importer importer;
  // Points and lines are not part of a triangle model.
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  const aiScene* scene =
      importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                  aiProcess_SortByPType | aiProcess_ValidateDataStructure);
  if (!scene) {
    // Assimp's own message is passed on when it gives one.
    const std::string why = importer.GetErrorString();
    error = why.empty() ? "cannot read the model" : why;
    return nullptr;
  }
  std::vector<double> pos;
  std::vector<int32_t> tri;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (!mesh || !(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) continue;
    // base offsets this mesh's indices into the combined arrays.
    const size_t base = pos.size() / 3;
    if (base + mesh->mNumVertices > static_cast<size_t>(INT32_MAX / 3)) {
      error = "too many vertices";
      return nullptr;
    }
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D& p = mesh->mVertices[v];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        error = "a vertex coordinate is not a finite number";
        return nullptr;
      }
      if (std::fabs(p.x) > kMaxModelCoordinate || std::fabs(p.y) > kMaxModelCoordinate ||
          std::fabs(p.z) > kMaxModelCoordinate) {
        error = "a vertex coordinate is absurdly large";
        return nullptr;
      }
      pos.insert(pos.end(),
                 {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)});
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      // Faces that are still not triangles after triangulation are skipped.
      if (face.mNumIndices != 3) continue;
      for (int i = 0; i < 3; ++i) {
        if (face.mIndices[i] >= mesh->mNumVertices) {
          error = "a face refers to a vertex that does not exist";
          return nullptr;
        }
        tri.push_back(static_cast<int32_t>(base + face.mIndices[i]));
      }
    }
  }
  if (tri.empty()) {
    error = "the file holds no triangles";
    return nullptr;
  }
  // Welding makes triangles that touch at a position share one vertex, so AreaWeightedNormals sums
  // their faces together instead of leaving a seam.
  WeldVertices(pos, tri);
  auto model = MakeModel(std::move(pos), std::move(tri));
  // MakeModel returns null only when Take refuses the arrays.
  if (!model) error = "the mesh is too large";
  return model;
}

// PLY meshes are read here rather than by the mesh library: it loops forever on
// a header cut short, and this reader is the cloud reader anyway.
std::unique_ptr<C3DModel> ImportPlyMesh(const std::string& path, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) return nullptr;
  std::vector<double> pos;
  std::vector<int32_t> tri;
  if (!ReadPly(bytes, pos, &tri, error)) return nullptr;
  // A PLY holding only vertices is a cloud, so it is refused as a mesh.
  if (tri.empty()) {
    error = "the file holds no triangles";
    return nullptr;
  }
  WeldVertices(pos, tri);
  auto model = MakeModel(std::move(pos), std::move(tri));
  if (!model) error = "the mesh is too large";
  return model;
}

// LoadModel gives only 1 or 0, so every fault other than a missing file gets the same message. The
// object is a plain C3DModel and may have no triangles.
std::unique_ptr<C3DModel> LoadLys(const std::string& path, std::string& error) {
  if (!IsRegularFile(path)) {
    error = "no such file";
    return nullptr;
  }
  auto model = std::make_unique<C3DModel>();
  if (model->LoadModel(path.c_str(), nullptr) != 1) {
    error = "not a valid .lys model (counts, numbers or indices are wrong)";
    return nullptr;
  }
  return model;
}

}  // namespace

// The extension is what follows the last dot, compared without regard to case, and only when that
// dot lies after the last separator: "CUBE.PLY" is Ply, while "dir.v2/model" and "model." are
// Unknown.
ModelFormat ModelFormatOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                              ? std::string()
                              : Lower(path.substr(dot + 1));
  if (ext == "lys") return ModelFormat::Lys;
  if (ext == "ply") return ModelFormat::Ply;
  if (ext == "obj") return ModelFormat::Obj;
  // Plain text point lists named ".txt" or ".pts" are read as XYZ.
  if (ext == "xyz" || ext == "txt" || ext == "pts") return ModelFormat::Xyz;
  return ModelFormat::Unknown;
}

std::unique_ptr<C3DModel> MakeModel(std::vector<double> vertices, std::vector<int32_t> triangles) {
  // Null when Take refuses the arrays; an empty triangle list gives a point cloud.
  auto model = std::make_unique<ImportedModel>();
  if (!model->Take(std::move(vertices), std::move(triangles))) return nullptr;
  return model;
}

std::unique_ptr<C3DModel> ImportMesh(const std::string& path, std::string& error) {
  try {
    switch (ModelFormatOfPath(path)) {
      case ModelFormat::Lys: {
        auto model = LoadLys(path, error);
        // A ".lys" file with T = 0 loads as a cloud, which is not a mesh.
        if (model && model->GetTriangleCount() == 0) {
          error = "the file holds no triangles";
          return nullptr;
        }
        return model;
      }
      case ModelFormat::Ply:
        return ImportPlyMesh(path, error);
      case ModelFormat::Obj:
        return ImportWithAssimp(path, error);
      case ModelFormat::Xyz:
        error = "an XYZ file is a point cloud, not a mesh";
        return nullptr;
      case ModelFormat::Unknown:
        break;
    }
    error = "unknown model format (expected .lys, .ply or .obj)";
    return nullptr;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return nullptr;
  }
}

std::unique_ptr<C3DModel> ImportPointCloud(const std::string& path, std::string& error) {
  try {
    const ModelFormat format = ModelFormatOfPath(path);
    // A ".lys" file is returned as read, triangles included.
    if (format == ModelFormat::Lys) return LoadLys(path, error);
    if (format != ModelFormat::Ply && format != ModelFormat::Xyz) {
      error = "unknown point cloud format (expected .lys, .ply or .xyz)";
      return nullptr;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return nullptr;
    std::vector<double> pos;
    // ReadPly without a triangle list stops after the vertex element.
    const bool ok = format == ModelFormat::Ply ? ReadPly(bytes, pos, nullptr, error)
                                               : ReadXyz(bytes, pos, error);
    if (!ok) return nullptr;
    // ReadXyz already refuses a file without points; a PLY whose vertex count is 0 reaches this
    // check.
    if (pos.empty()) {
      error = "no points in the file";
      return nullptr;
    }
    auto model = MakeModel(std::move(pos), {});
    if (!model) error = "too many points";
    return model;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return nullptr;
  }
}

}  // namespace lumora

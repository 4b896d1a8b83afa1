// PLY, OBJ and XYZ files written here byte by byte (little- and big-endian
// binary PLY included), read back as meshes and point clouds, checked against the
// same mesh read from ".lys"; broken files give an error line, never a crash.
#include "scene/model_import.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Puts each test file in the test framework's temporary directory, with a prefix so these names do
// not clash with other tests' files there.
std::string Scratch(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / ("lumora_import_" + name)).string();
}

// Writes in binary mode so CR LF pairs and zero bytes reach the file unchanged. The unnamed stream
// closes at the end of the statement, so the bytes are on disk before the path is returned and
// read.
std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = Scratch(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Appends the raw bytes of `value` to `out` in the chosen byte order, to build binary PLY bodies
// for either endianness.
template <class T>
void Put(std::string& out, T value, bool bigEndian) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  // Swaps only when the wanted order differs from the machine's. For example, uint32_t 1 asked
  // big-endian on a little-endian machine is copied as 01 00 00 00 and swapped to 00 00 00 01. A
  // one-byte type has sizeof(T) / 2 == 0, so it is never swapped.
  if (bigEndian == (std::endian::native == std::endian::little))
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

// An octahedron, closed and wound outward: 6 vertices, 8 triangles.
const double kOcta[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Indices are 0-based as in ".lys" and PLY; OctaObj adds 1 for OBJ.
const int kOctaFaces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                              {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};

// The ".lys" text starts with the vertex and triangle counts, then one vertex and then one
// triangle per line. to_string writes six decimals, which are exact for these integer coordinates.
std::string OctaLys() {
  std::string s = "6 8\n";
  for (const auto& v : kOcta)
    s += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  for (const auto& f : kOctaFaces)
    s += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  return s;
}

// The comment line must be skipped, and each face line starts with its corner count 3, as the
// uchar list length says.
std::string OctaPlyAscii() {
  std::string s =
      "ply\nformat ascii 1.0\ncomment written by the test\nelement vertex 6\n"
      "property float x\nproperty float y\nproperty float z\n"
      "element face 8\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& v : kOcta)
    s += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  for (const auto& f : kOctaFaces)
    s += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) +
         "\n";
  return s;
}

// Each vertex is three doubles plus a uchar "red" the reader must step over (25 bytes), and each
// face is a one-byte count plus three uint indices (13 bytes). That makes a body of 6 × 25 + 8 ×
// 13 = 254 bytes.
std::string OctaPlyBinary(bool big) {
  std::string s = std::string("ply\nformat ") +
                  (big ? "binary_big_endian" : "binary_little_endian") +
                  " 1.0\nelement vertex 6\nproperty double x\nproperty double y\n"
                  "property double z\nproperty uchar red\n"
                  "element face 8\nproperty list uchar uint vertex_indices\nend_header\n";
  for (const auto& v : kOcta) {
    for (double c : v) Put<double>(s, c, big);
    Put<uint8_t>(s, 200, big);
  }
  for (const auto& f : kOctaFaces) {
    Put<uint8_t>(s, 3, big);
    for (int i : f) Put<uint32_t>(s, static_cast<uint32_t>(i), big);
  }
  return s;
}

// The same octahedron as OBJ, with or without texture coordinates and normals
std::string OctaObj(bool withExtras) {
  // The "#" comment and the "o" object line are lines a reader must accept without effect.
  std::string s = "# written by the test\no octa\n";
  for (const auto& v : kOcta)
    s += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) +
         "\n";
  // The single normal (0, 0, 1) is wrong for most faces. The outward-normal check in the first
  // test can only pass because normals come from the faces, not from the file.
  if (withExtras) s += "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n";
  for (const auto& f : kOctaFaces) {
    s += "f";
    for (int i : f)
      s += withExtras ? " " + std::to_string(i + 1) + "/1/1" : " " + std::to_string(i + 1);
    s += "\n";
  }
  return s;
}

// Distances at the probe points, compared with the ".lys" model, show that positions and
// connectivity came through the same way for every reader.
TEST(ModelImportTest, MeshesOfEveryFormatMatchTheLysModel) {
  std::string error;
  auto lys = ImportMesh(Write("octa.lys", OctaLys()), error);
  ASSERT_TRUE(lys) << error;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"octa_ascii.ply", OctaPlyAscii()},
               {"octa_le.ply", OctaPlyBinary(false)},
               {"octa_be.ply", OctaPlyBinary(true)},
               {"octa_plain.obj", OctaObj(false)},
               {"octa_extras.OBJ", OctaObj(true)}};
  // The probes include the centre, points outside in several directions, and (0.2, 0.2, 0.2),
  // which is inside near a face.
  const double probes[][3] = {
      {0, 0, 0}, {2, 0.1, 0.3}, {0.2, 0.2, 0.2}, {-0.5, 1.5, -2}, {0.1, -0.9, 0}};
  for (const auto& c : cases) {
    auto mesh = ImportMesh(Write(c.name, c.bytes), error);
    ASSERT_TRUE(mesh) << c.name << ": " << error;
    EXPECT_EQ(mesh->GetVertexCount(), 6) << c.name;
    EXPECT_EQ(mesh->GetTriangleCount(), 8) << c.name;
    EXPECT_TRUE(mesh->HasSignedDistance()) << c.name;
    for (const auto& p : probes)
      EXPECT_NEAR(mesh->DistanceTo(p[0], p[1], p[2]), lys->DistanceTo(p[0], p[1], p[2]), 1e-6)
          << c.name;
    // The centre is inside, at 1/sqrt(3) from every face.
    EXPECT_NEAR(mesh->DistanceTo(0, 0, 0), -1.0 / std::sqrt(3.0), 1e-6) << c.name;
    // Outward normals: vertex (1, 0, 0) has normal (1, 0, 0).
    for (int v = 0; v < 6; ++v) {
      double x, y, z;
      mesh->GetVertex(v, x, y, z);
      // Only vertex (1, 0, 0) passes this test. Its four faces have normals (1, ±1, ±1)/sqrt(3),
      // whose area-weighted sum points along +x.
      if (x > 0.5) {
        EXPECT_NEAR(mesh->Normals()[3 * v], 1.0, 1e-6) << c.name;
      }
    }
  }
}

// An n-gon gives n − 2 triangles: 2 for the quad and 3 for the pentagon. Whatever diagonals are
// chosen, the triangles cover the polygon, so points straight above the square and below the
// pentagon are exactly 2 and 1 away.
TEST(ModelImportTest, ObjPolygonsAreTriangulated) {
  // A unit square as one quad and a pentagon beside it.
  std::string error;
  auto mesh = ImportMesh(Write("poly.obj",
                               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                               "v 3 0 0\nv 4 0 0\nv 4.5 1 0\nv 3.5 2 0\nv 2.5 1 0\n"
                               "f 1 2 3 4\nf 5 6 7 8 9\n"),
                         error);
  ASSERT_TRUE(mesh) << error;
  EXPECT_EQ(mesh->GetTriangleCount(), 2 + 3);
  EXPECT_NEAR(mesh->DistanceTo(0.5, 0.5, 2), 2.0, 1e-12);
  EXPECT_NEAR(mesh->DistanceTo(3.5, 1.0, -1), 1.0, 1e-12);
}

TEST(ModelImportTest, PointCloudsFromPlyAndXyz) {
  const std::vector<std::array<double, 3>> points = {{0.5, -1.25, 3}, {1e-3, 2, -7.5}, {4, 5, 6}};
  // Binary little-endian floats with normals and colours between the coordinates.
  std::string le =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
      "property float nx\nproperty float y\nproperty uchar red\nproperty float z\nend_header\n";
  // The properties are interleaved as x, nx, y, red, z, 17 bytes per vertex, so the reader must
  // follow the declared order and sizes rather than assume x, y, z come first.
  for (const auto& p : points) {
    Put<float>(le, static_cast<float>(p[0]), false);
    Put<float>(le, 9.f, false);
    Put<float>(le, static_cast<float>(p[1]), false);
    Put<uint8_t>(le, 7, false);
    Put<float>(le, static_cast<float>(p[2]), false);
  }
  // Big-endian doubles, a face element after the vertices.
  std::string be =
      "ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty double x\n"
      "property double y\nproperty double z\nelement face 1\n"
      "property list uchar int vertex_indices\nend_header\n";
  // Doubles written and read back exactly, hence tolerance 0 for this case. The face element after
  // the vertices must be tolerated by the cloud reader.
  for (const auto& p : points)
    for (double c : p) Put<double>(be, c, true);
  Put<uint8_t>(be, 3, true);
  for (int i = 0; i < 3; ++i) Put<int32_t>(be, i, true);
  // ASCII with CR LF line ends.
  std::string ascii =
      "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty double x\r\nproperty double y\r\n"
      "property double z\r\nend_header\r\n";
  for (const auto& p : points)
    ascii +=
        std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\r\n";
  // The XYZ file has a comment, a blank line, a tab between fields and three extra columns per
  // point, all of which the reader must skip.
  std::string xyz = "# x y z r g b\n\n";
  for (const auto& p : points)
    xyz += std::to_string(p[0]) + "\t" + std::to_string(p[1]) + " " + std::to_string(p[2]) +
           " 255 0 0\n";

  const struct {
    const char* name;
    std::string bytes;
    // Float storage and to_string's six decimals allow up to about 1e-6 of difference.
    double tolerance;
  } cases[] = {{"cloud_le.ply", le, 1e-6},
               {"cloud_be.ply", be, 0},
               {"cloud_ascii.ply", ascii, 1e-6},
               {"cloud.xyz", xyz, 1e-6}};
  for (const auto& c : cases) {
    std::string error;
    auto cloud = ImportPointCloud(Write(c.name, c.bytes), error);
    ASSERT_TRUE(cloud) << c.name << ": " << error;
    ASSERT_EQ(cloud->GetVertexCount(), 3) << c.name;
    EXPECT_EQ(cloud->GetTriangleCount(), 0) << c.name;
    for (int i = 0; i < 3; ++i) {
      double p[3];
      cloud->GetVertex(i, p[0], p[1], p[2]);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], points[i][k], c.tolerance) << c.name << i;
    }
  }
}

TEST(ModelImportTest, BrokenFilesGiveAnErrorLine) {
  // Dropping the last 5 bytes cuts into the last face's indices, so the file ends before all
  // declared data has been read.
  std::string truncated = OctaPlyBinary(false);
  truncated.resize(truncated.size() - 5);
  // The header promises a million vertices, but the zero bytes after it hold only two 12-byte
  // vertices.
  std::string shortCloud =
      "ply\nformat binary_little_endian 1.0\nelement vertex 1000000\nproperty float x\n"
      "property float y\nproperty float z\nend_header\n" +
      std::string(24, '\0');
  const struct {
    const char* name;
    std::string bytes;
    bool asCloud;
  } cases[] = {
      {"empty.ply", "", true},
      {"noend.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", true},
      {"noformat.ply", "ply\nelement vertex 1\nproperty float x\nend_header\n1\n", true},
      {"noxyz.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float u\nend_header\n1\n",
       true},
      {"word.ply",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n1 two 3\n",
       true},
      {"short.ply", shortCloud, true},
      {"nan.xyz", "1 2 3\nnan 0 0\n", true},
      {"huge.xyz", "1 2 3\n1e300 0 0\n", true},
      {"huge.ply",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty double x\nproperty double y\n"
       "property double z\nend_header\n0 -1e308 0\n",
       true},
      {"huge.obj", "v 0 0 0\nv 3e38 0 0\nv 0 1 0\nf 1 2 3\n", false},
      {"two.xyz", "1 2\n", true},
      {"nothing.xyz", "# only a comment\n", true},
      {"cloud.abc", "1 2 3\n", true},
      {"truncated.ply", truncated, false},
      {"emptyelement.ply",
       "ply\nformat ascii 1.0\nelement junk 4611686018427387904\nelement vertex 1\n"
       "property float x\nproperty float y\nproperty float z\nend_header\n1 2 3\n",
       true},
      {"wrapping.ply",
       "ply\nformat binary_little_endian 1.0\nelement junk 4611686018427387904\n"
       "property float a\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n" +
           std::string(12, '\0'),
       true},
      {"noend_mesh.ply", "ply\nformat ascii 1.0\nelement vertex 3\n", false},
      {"badindex.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
       false},
      {"hugelist.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
       "property float y\nproperty float z\nelement face 1\n"
       "property list uint int vertex_indices\nend_header\n" +
           std::string(12, '\0') + std::string("\xff\xff\xff\x7f", 4),
       false},
      {"badindex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", false},
      {"nofaces.obj", "v 0 0 0\nv 1 0 0\n", false},
      {"garbage.obj", std::string("\x01\x02\xff\xfe garbage", 13), false},
      {"cloud.xyz", "1 2 3\n", false},
      {"missing.lys", "", false},
  };
  for (const auto& c : cases) {
    std::string path = Write(c.name, c.bytes);
    // The file is created and then deleted, so the read meets a path that does not exist.
    if (std::string(c.name) == "missing.lys") std::filesystem::remove(path);
    std::string error;
    auto model = c.asCloud ? ImportPointCloud(path, error) : ImportMesh(path, error);
    EXPECT_FALSE(model) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    // Besides being refused, each case must give a non-empty error of exactly one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

// Damaged copies of good files (bytes changed, the file cut short): every read
// ends with a model or an error line, never outside the bytes it was given (the
// sanitizer build watches that).
TEST(ModelImportTest, DamagedPlyFilesEndCleanly) {
  // A fixed seed makes every damaged file the same on each run, so a failure can be repeated.
  std::mt19937 rng(2024);
  const std::string originals[] = {OctaPlyAscii(), OctaPlyBinary(false), OctaPlyBinary(true)};
  const std::string path = Scratch("damaged.ply");
  int refused = 0;
  for (const std::string& original : originals)
    for (int round = 0; round < 200; ++round) {
      std::string bytes = original;
      // Each round makes one to four byte changes. Half are random bytes; half come from a short
      // list of separators, digits, signs and high bytes that change how headers and numbers
      // split.
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const size_t at = rng() % bytes.size();
        static const char kInteresting[] = {'\0', '\n', ' ', '9', '-', '\xff', '\x7f'};
        bytes[at] = rng() % 2 ? static_cast<char>(rng()) : kInteresting[rng() % 7];
      }
      // In one round out of three, the file is also cut to a random shorter length, possibly to
      // nothing. The originals are non-empty and edits keep the size, so the modulus is never
      // zero.
      if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
      Write("damaged.ply", bytes);
      std::string error;
      // The same scratch path is overwritten each round, and the same file is read both as a mesh
      // and as a cloud.
      auto mesh = ImportMesh(path, error);
      if (!mesh) {
        EXPECT_FALSE(error.empty());
        ++refused;
      }
      // A refused cloud is allowed here. A returned cloud must have at least one vertex.
      auto cloud = ImportPointCloud(path, error);
      if (cloud) {
        EXPECT_GT(cloud->GetVertexCount(), 0);
      }
    }
  // Over 600 mesh reads, more than 100 refusals show that the damage really reached the parsers.
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace lumora

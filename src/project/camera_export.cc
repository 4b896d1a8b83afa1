/*
 * Takes each view's 3 x 4 camera apart into K, R and t and writes the results as COLMAP text files
 * or as one OpenCV YAML file. Both writers first decompose every view through DecomposeAll, so one
 * bad camera fails the export before any file is opened. NoteIntrinsics then appends notes about
 * skew and pixel shape, and WriteFileAtomically streams each file. Every number goes through
 * ExactNumber, so the files read back as the same doubles. The three COLMAP files are chained with
 * &&, so a failed write stops the files after it.
 */
#include "project/camera_export.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "base/atomic_file.h"

namespace lumora {

namespace {

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Unit quaternion (w, x, y, z), w >= 0, of a rotation matrix (Shepperd's method:
// the largest of the four candidates keeps the division well conditioned).
std::array<double, 4> QuaternionOf(const std::array<double, 9>& R) {
  // The identity gives tr = 3 and s = 4, hence q = (1, 0, 0, 0).
  const double tr = R[0] + R[4] + R[8];
  std::array<double, 4> q{};
  if (tr > 0) {
    const double s = 2.0 * std::sqrt(1.0 + tr);
    q = {0.25 * s, (R[7] - R[5]) / s, (R[2] - R[6]) / s, (R[3] - R[1]) / s};
  } else if (R[0] > R[4] && R[0] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[0] - R[4] - R[8]);
    q = {(R[7] - R[5]) / s, 0.25 * s, (R[1] + R[3]) / s, (R[2] + R[6]) / s};
  } else if (R[4] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[4] - R[0] - R[8]);
    q = {(R[2] - R[6]) / s, (R[1] + R[3]) / s, 0.25 * s, (R[5] + R[7]) / s};
  } else {
    const double s = 2.0 * std::sqrt(1.0 + R[8] - R[0] - R[4]);
    q = {(R[3] - R[1]) / s, (R[2] + R[6]) / s, (R[5] + R[7]) / s, 0.25 * s};
  }
  // q and -q are the same rotation; flipping to w >= 0 gives each rotation one written form.
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double sign = q[0] < 0 ? -1.0 : 1.0;
  for (double& c : q) c *= sign / n;
  return q;
}

// What PINHOLE and OpenCV's matrix make of K, as notes for the user.
void NoteIntrinsics(const CameraView& view, const PinholeCamera& cam, bool skewDropped,
                    std::vector<std::string>& notes) {
  // Below these, skew and unequal focal lengths are the rounding of a matrix file
  // (".pa" keeps seven digits), not a property of the camera.
  const double fx = cam.K[0], fy = cam.K[4], skew = cam.K[1];
  // Dropping the skew moves a pixel by skew * y / z: y / z is at most the image
  // height over fy at the bottom corners.
  const double shift = std::abs(skew) * view.height / fy;
  // Example: skew 7.5, height 200 and fy 510 give a shift of about 2.94 pixels, which is noted.
  if (shift > 1e-3) {
    notes.push_back(view.imageName + ": camera skew " + ExactNumber(skew) +
                    (skewDropped ? " cannot be held by PINHOLE and was dropped (moves points by up "
                                   "to " +
                                       ExactNumber(shift) + " pixels)"
                                 : " kept in the camera matrix"));
  }
  // The tolerance is relative to fx: fx = 900, fy = 700 differ by 200 > 0.009, so a note is added.
  if (std::abs(fx - fy) > 1e-5 * fx)
    notes.push_back(view.imageName + ": non-square pixels, fy / fx = " + ExactNumber(fy / fx));
}

bool DecomposeAll(const std::vector<CameraView>& views, std::vector<PinholeCamera>& cams,
                  std::string& error) {
  // On failure the error names the first view that cannot be taken apart; the entries already
  // filled stay in cams.
  cams.resize(views.size());
  for (size_t i = 0; i < views.size(); ++i)
    if (!DecomposeCamera(views[i].P, cams[i])) {
      error = views[i].imageName + ": the camera matrix is not a finite pinhole camera";
      return false;
    }
  return true;
}

void WriteMatrix(std::ostream& out, const char* name, int rows, int cols, const double* data) {
  out << "      " << name << ": !!opencv-matrix\n         rows: " << rows
      << "\n         cols: " << cols << "\n         dt: d\n         data: [ ";
  // The separator goes before every entry but the first.
  for (int i = 0; i < rows * cols; ++i) out << (i ? ", " : "") << ExactNumber(data[i]);
  out << " ]\n";
}

}  // namespace

// Plain std::to_chars gives the shortest text that round-trips and ignores the locale; 64 bytes
// hold any double.
std::string ExactNumber(double value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

bool DecomposeCamera(const std::array<double, 12>& P, PinholeCamera& out) {
  for (double v : P)
    if (!std::isfinite(v)) return false;
  double m[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = P[4 * r + c];
  // This is the determinant of the left 3 x 3 block, expanded along its first row.
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const double n3 = std::sqrt(Dot3(m[2], m[2]));
  // The form !(n3 > 0) also rejects NaN; a zero third row or a singular block cannot give a K with
  // K(2,2) = 1.
  if (!(n3 > 0) || det == 0 || !std::isfinite(det)) return false;
  // The scale's sign makes det(K R) positive, so R is a rotation.
  const double scale = det > 0 ? n3 : -n3;
  // After this division the third row has unit length, which makes K(2,2) = 1.
  for (auto& row : m)
    for (double& v : row) v /= scale;
  PinholeCamera c;
  double* r1 = &c.R[0];
  double* r2 = &c.R[3];
  double* r3 = &c.R[6];
  // Gram-Schmidt runs from the bottom row up because K is upper triangular. Row 3 is r3, row 2 is
  // k11 r2 + k12 r3, and row 1 is k00 r1 + k01 r2 + k02 r3.
  for (int k = 0; k < 3; ++k) r3[k] = m[2][k];
  const double k12 = Dot3(m[1], r3);
  double v2[3];
  for (int k = 0; k < 3; ++k) v2[k] = m[1][k] - k12 * r3[k];
  const double k11 = std::sqrt(Dot3(v2, v2));
  // Zero here means row 2 is parallel to row 3.
  if (!(k11 > 0)) return false;
  for (int k = 0; k < 3; ++k) r2[k] = v2[k] / k11;
  const double k02 = Dot3(m[0], r3);
  const double k01 = Dot3(m[0], r2);
  double v1[3];
  for (int k = 0; k < 3; ++k) v1[k] = m[0][k] - k01 * r2[k] - k02 * r3[k];
  const double k00 = std::sqrt(Dot3(v1, v1));
  if (!(k00 > 0)) return false;
  for (int k = 0; k < 3; ++k) r1[k] = v1[k] / k00;
  c.K = {k00, k01, k02, 0, k11, k12, 0, 0, 1};
  // t = K^-1 p4 / scale, by back substitution.
  const double p[3] = {P[3] / scale, P[7] / scale, P[11] / scale};
  // Since K(2,2) = 1, t[2] is p[2] itself. Example: P = 2 [I | (0, 0, 2)] has det 8 and scale 2,
  // so t[2] = 4 / 2 = 2.
  c.t[2] = p[2];
  c.t[1] = (p[1] - k12 * c.t[2]) / k11;
  c.t[0] = (p[0] - k01 * c.t[1] - k02 * c.t[2]) / k00;
  c.scale = scale;
  out = c;
  return true;
}

bool WriteColmapText(const std::string& folder, const std::vector<CameraView>& views,
                     std::vector<std::string>& notes, std::string& error) {
  std::vector<PinholeCamera> cams;
  if (!DecomposeAll(views, cams, error)) return false;
  for (size_t i = 0; i < views.size(); ++i) NoteIntrinsics(views[i], cams[i], true, notes);
  // A '/' is appended unless the folder is empty or already ends in one; an empty folder leaves
  // bare file names.
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // This count appears in both the cameras.txt and images.txt headers.
  const std::string n = std::to_string(views.size());
  const bool ok =
      WriteFileAtomically(dir + "cameras.txt",
                          [&](std::ostream& out) {
                            out << "# Camera list with one line of data per camera:\n"
                                   "#   CAMERA_ID, MODEL, WIDTH, HEIGHT, PARAMS[]\n"
                                   "# Number of cameras: "
                                << n << "\n";
                            for (size_t i = 0; i < views.size(); ++i) {
                              const auto& K = cams[i].K;
                              // Camera ids start at 1 and match the image ids. The skew K[1] has
                              // no place among PINHOLE's fx fy cx cy, and cy is shifted by one to
                              // COLMAP's pixel convention.
                              out << i + 1 << " PINHOLE " << views[i].width << " "
                                  << views[i].height << " " << ExactNumber(K[0]) << " "
                                  << ExactNumber(K[4]) << " " << ExactNumber(K[2]) << " "
                                  << ExactNumber(K[5] + 1.0) << "\n";
                            }
                            return true;
                          }) &&
      WriteFileAtomically(dir + "images.txt",
                          [&](std::ostream& out) {
                            out << "# Image list with two lines of data per image:\n"
                                   "#   IMAGE_ID, QW, QX, QY, QZ, TX, TY, TZ, CAMERA_ID, NAME\n"
                                   "#   POINTS2D[] as (X, Y, POINT3D_ID)\n"
                                   "# Number of images: "
                                << n << ", mean observations per image: 0\n";
                            for (size_t i = 0; i < views.size(); ++i) {
                              // R maps world to camera, and the quaternion has qw >= 0.
                              const auto q = QuaternionOf(cams[i].R);
                              const auto& t = cams[i].t;
                              out << i + 1;
                              for (double v : q) out << " " << ExactNumber(v);
                              for (double v : t) out << " " << ExactNumber(v);
                              // The CAMERA_ID field repeats i + 1, pairing each image with its own
                              // camera. The blank second line is the image's empty list of 2D
                              // points.
                              out << " " << i + 1 << " " << views[i].imageName << "\n\n";
                            }
                            return true;
                          }) &&
      WriteFileAtomically(dir + "points3D.txt", [&](std::ostream& out) {
        // points3D.txt holds only the header, with zero points.
        out << "# 3D point list with one line of data per point:\n"
               "#   POINT3D_ID, X, Y, Z, R, G, B, ERROR, TRACK[] as (IMAGE_ID, POINT2D_IDX)\n"
               "# Number of points: 0, mean track length: 0\n";
        return true;
      });
  // The message names the folder, not the file that failed.
  if (!ok) error = dir + ": cannot write the COLMAP files";
  return ok;
}

bool WriteOpenCvYaml(const std::string& path, const std::vector<CameraView>& views,
                     std::vector<std::string>& notes, std::string& error) {
  std::vector<PinholeCamera> cams;
  if (!DecomposeAll(views, cams, error)) return false;
  // Passing false makes any skew note say the skew is kept, since this format holds it.
  for (size_t i = 0; i < views.size(); ++i) NoteIntrinsics(views[i], cams[i], false, notes);
  const bool ok = WriteFileAtomically(path, [&](std::ostream& out) {
    out << "%YAML:1.0\n---\nview_count: " << views.size() << "\nviews:\n";
    for (size_t i = 0; i < views.size(); ++i) {
      std::array<double, 9> K = cams[i].K;
      // This moves to OpenCV's convention, with pixel centres on whole numbers. The copy keeps the
      // skew K[1].
      K[2] -= 0.5;
      K[5] += 0.5;
      // All five distortion coefficients are written as zero.
      const double zeros[5] = {0, 0, 0, 0, 0};
      out << "   -\n      name: \"" << views[i].imageName
          << "\"\n      image_width: " << views[i].width
          << "\n      image_height: " << views[i].height << "\n";
      WriteMatrix(out, "camera_matrix", 3, 3, K.data());
      WriteMatrix(out, "distortion_coefficients", 1, 5, zeros);
      WriteMatrix(out, "R", 3, 3, cams[i].R.data());
      WriteMatrix(out, "t", 3, 1, cams[i].t.data());
    }
    return true;
  });
  if (!ok) error = path + ": cannot write the file";
  return ok;
}

}  // namespace lumora

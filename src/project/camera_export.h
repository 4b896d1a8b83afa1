#pragma once

#include <array>
#include <string>
#include <vector>

namespace lumora {

// A camera P = s K [R | t] taken apart: K upper triangular with a positive
// diagonal and K(2,2) = 1, R a rotation (determinant +1), s the scale of the
// stored matrix (any sign). All row-major.
struct PinholeCamera {
  std::array<double, 9> K{};
  std::array<double, 9> R{};
  std::array<double, 3> t{};
  double scale = 1.0;
};

// RQ decomposition of a 3 x 4 camera (row-major) by Gram-Schmidt on the rows of
// its left 3 x 3 block (Hartley and Zisserman, section 6.2.4). False when the
// block is singular or not finite.
[[nodiscard]] bool DecomposeCamera(const std::array<double, 12>& P, PinholeCamera& out);

// One view of a series: the image's file name as the tools should refer to it,
// its size and its camera (our pixel convention: u from 0 at the left edge to w,
// v from -1 at the top edge to h - 1).
struct CameraView {
  std::string imageName;
  int width = 0;
  int height = 0;
  std::array<double, 12> P{};
};

// Writes cameras.txt (one PINHOLE camera per view: fx fy cx cy), images.txt (the
// world-to-camera rotation as a unit quaternion qw qx qy qz with qw >= 0, the
// translation, an empty line of 2D points) and an empty points3D.txt into
// `folder`, in COLMAP's text format and pixel convention (the centre of the top
// left pixel at (0.5, 0.5), so cy is ours plus one). Every file goes through a
// temporary. Camera skew, which PINHOLE cannot hold, is dropped with a note in
// `notes` saying by how many pixels that moves the image corners; non-square
// pixels (fx != fy), which it holds, are noted too. Skew that moves no corner by
// a thousandth of a pixel and focal lengths equal to 1e-5 are the rounding of a
// matrix file and go unmentioned. False with `error` when a
// camera cannot be taken apart or a file cannot be written.
[[nodiscard]] bool WriteColmapText(const std::string& folder, const std::vector<CameraView>& views,
                                   std::vector<std::string>& notes, std::string& error);

// Writes an OpenCV FileStorage YAML file: per view its name, size, camera_matrix
// (3 x 3, skew kept), distortion_coefficients (five zeros), R (3 x 3) and t
// (3 x 1), in OpenCV's pixel convention (pixel centres on whole numbers: cx is
// ours minus one half, cy ours plus one half). Non-square pixels and skew are
// noted. False with `error` on failure.
[[nodiscard]] bool WriteOpenCvYaml(const std::string& path, const std::vector<CameraView>& views,
                                   std::vector<std::string>& notes, std::string& error);

// Shortest text that reads back as exactly the same double, independent of the
// locale.
std::string ExactNumber(double value);

}  // namespace lumora

#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace lumora {

// Writes Encapsulated PostScript: a fixed prolog with short definitions, stroked
// cubic Bezier segments with y flipped into PostScript's upward axis, and a trailer.
// Every operation does nothing while no file is open.
class CEpsWriter {
 public:
  CEpsWriter() = default;
  CEpsWriter(const CEpsWriter&) = delete;
  CEpsWriter& operator=(const CEpsWriter&) = delete;
  virtual ~CEpsWriter();  // Close

  // Closes any open file (without its trailer), creates path and writes the prolog
  // with the bounding box. Returns 0 when the file cannot be created.
  [[nodiscard]] int Open(const std::string& path, int llx, int lly, int urx, int ury);
  void SetColor(unsigned char red, unsigned char green, unsigned char blue);
  void SetLineWidth(double width);
  // One stroked Bezier segment; y' = lly + ury - y.
  void CurveSegment(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3);
  // Writes the trailer and closes. Returns false when any write failed.
  [[nodiscard]] bool Close();
  bool IsOpen() const { return stream != nullptr; }

  std::string path;
  std::unique_ptr<std::ofstream> stream;
  int llx = 0, lly = 0, urx = 0, ury = 0;
};

}  // namespace lumora

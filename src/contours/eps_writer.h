#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "base/atomic_file.h"

namespace lumora {

// Writes Encapsulated PostScript: a fixed prolog with short definitions, stroked
// cubic Bezier segments with y flipped into PostScript's upward axis, and a trailer.
// Every operation does nothing while no file is open. The file is written to a
// temporary that replaces the target only when Close succeeds, so a failed or
// interrupted export leaves the previous file as it was.
class CEpsWriter {
 public:
  CEpsWriter() = default;
  CEpsWriter(const CEpsWriter&) = delete;
  CEpsWriter& operator=(const CEpsWriter&) = delete;
  virtual ~CEpsWriter();  // an export never closed is dropped: the target stays

  // Drops any open file, creates the temporary for path and writes the prolog
  // with the bounding box. Returns 0 when the file cannot be created.
  [[nodiscard]] int Open(const std::string& path, int llx, int lly, int urx, int ury);
  void SetColor(unsigned char red, unsigned char green, unsigned char blue);
  void SetLineWidth(double width);
  // One stroked Bezier segment; y' = lly + ury - y.
  void CurveSegment(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3);
  // Writes the trailer, closes and replaces the target. Returns false (and the
  // target stays as it was) when any write failed.
  [[nodiscard]] bool Close();
  bool IsOpen() const { return stream != nullptr; }

  std::string path;
  std::unique_ptr<AtomicReplacement> replacement;  // the temporary behind stream
  std::unique_ptr<std::ofstream> stream;           // closed before the above goes
  int llx = 0, lly = 0, urx = 0, ury = 0;
};

}  // namespace lumora

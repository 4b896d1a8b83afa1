/*
 * Writes EPS through a temporary file. Open drops any earlier export, then creates the temporary
 * and writes the prolog. The drawing calls append only while a stream is open. Close adds the
 * trailer and commits over the target only when every write held.
 */
#include "contours/eps_writer.h"

#include <locale>

namespace lumora {

CEpsWriter::~CEpsWriter() = default;  // the stream closes, then the temporary goes

int CEpsWriter::Open(const std::string& filePath, int left, int bottom, int right, int top) {
  // The stream goes before its temporary, so the file is closed before the temporary is removed.
  stream.reset();  // an earlier export is dropped
  replacement.reset();
  auto target = std::make_unique<AtomicReplacement>(filePath);
  // On failure the earlier export is already gone, and path and box keep their old values.
  if (!target->Ready()) return 0;
  auto file =
      std::make_unique<std::ofstream>(target->TemporaryPath(), std::ios::out | std::ios::trunc);
  if (!file->is_open()) return 0;
  replacement = std::move(target);
  // Numbers are PostScript syntax, never the user's locale.
  file->imbue(std::locale::classic());
  path = filePath;
  llx = left;
  lly = bottom;
  urx = right;
  ury = top;
  stream = std::move(file);
  std::ostream& out = *stream;
  out << "%!PS-Adobe-2.0 EPSF-2.0\n"
      << "%%Creator: Lumora\n"
      << "%%BoundingBox: " << llx << " " << lly << " " << urx << " " << ury << " \n"
      << "%%EndComments\n\n"
      << "gsave\n\n"
      << "/c {curveto} bind def\n"
      << "/cr {setrgbcolor} bind def\n"
      << "/n {newpath} bind def\n"
      << "/m {moveto} bind def\n"
      << "/l {lineto} bind def\n"
      << "/cp {closepath} bind def\n"
      << "/s {stroke} bind def\n"
      << "/lw {setlinewidth} bind def\n\n";
  return 1;
}

void CEpsWriter::SetColor(unsigned char red, unsigned char green, unsigned char blue) {
  if (!stream) return;
  *stream << static_cast<float>(red / 255.0f) << " " << static_cast<float>(green / 255.0f) << " "
          << static_cast<float>(blue / 255.0f) << " cr\n";
}

void CEpsWriter::SetLineWidth(double width) {
  if (!stream) return;
  *stream << static_cast<float>(width) << " lw\n";
}

void CEpsWriter::CurveSegment(double x0, double y0, double x1, double y1, double x2, double y2,
                              double x3, double y3) {
  if (!stream) return;
  // Summed in double so large box values cannot overflow int; y' = h - y flips y inside the box.
  const double h = static_cast<double>(lly) + ury;
  *stream << x0 << " " << h - y0 << " moveto " << x1 << " " << h - y1 << " " << x2 << " " << h - y2
          << " " << x3 << " " << h - y3 << " curveto s\n";
}

bool CEpsWriter::Close() {
  if (!stream) return false;
  *stream << "\ngrestore\n"
          << "showpage\n";
  stream->close();
  // Checked after close, so a failed final flush counts as a failed write.
  bool ok = !stream->fail();
  stream.reset();
  // Commit runs only when the writes held; otherwise the reset below drops the temporary and the
  // target stays.
  ok = ok && replacement->Commit();
  replacement.reset();
  return ok;
}

}  // namespace lumora

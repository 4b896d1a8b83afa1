#pragma once

#include <iosfwd>
#include <string>

namespace lumora {

class CBSpline;
class CSnake;

// File forms of contours. Paths are native paths. Saving writes a temporary file
// beside the target and renames it over the target, so a failed save leaves an
// existing file untouched. Loading fails (false) on a missing, malformed or
// truncated file; the object then holds what was read completely (see Serialize).

// Binary curve file ".b": one CBSpline, serialised without a tag of its own.
[[nodiscard]] bool LoadBSplineFile(const std::string& path, CBSpline& curve);
[[nodiscard]] bool SaveBSplineFile(const std::string& path, CBSpline& curve);

// Binary snake file ".snk": a whole CSnake.
[[nodiscard]] bool LoadSnakeFile(const std::string& path, CSnake& snake);
[[nodiscard]] bool SaveSnakeFile(const std::string& path, CSnake& snake);
// The same on streams (the project writes snakes next to exported images).
[[nodiscard]] bool ReadSnake(std::istream& in, CSnake& snake);
[[nodiscard]] bool WriteSnake(std::ostream& out, CSnake& snake);

// ASCII curve file ".ba" (CBSpline::WriteText). A null curve writes an empty file.
[[nodiscard]] bool SaveBSplineText(const std::string& path, const CBSpline* curve);
// Snake control point text ".sa" (CSnake::WriteText).
[[nodiscard]] bool SaveSnakeText(const std::string& path, const CSnake& snake);

// Encapsulated PostScript of the selected contour (allContours false) or of every
// contour (true) over a width x height box, one Bezier segment per curve segment.
// False when the file cannot be created or written; without a selection and with
// allContours false the file holds just the prolog and trailer.
[[nodiscard]] bool ExportContoursEps(const std::string& path, const CSnake& snake, int width,
                                     int height, bool allContours);
// One contour.
[[nodiscard]] bool ExportBSplineEps(const std::string& path, const CBSpline& curve, int width,
                                    int height);

}  // namespace lumora

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/draw_context.h"

// The image container every part of Lumora holds: a packed bottom-up bitmap (a
// 40-byte header, a colour table, then the pixel rows) with an optional logical
// palette, wrapped by a codec object chosen from the file's format.
//
// Row y of memory (bits + y * stride) is picture row height - 1 - y counted from
// the top; 24-bit pixels are blue, green, red. Depths of 8 bits or fewer hold
// palette indices; such an image without a palette is read as grey (2^depth
// evenly spaced levels, so an 8-bit value is its own grey level).

namespace lumora {

// Largest image any reader or Create accepts, in pixels.
constexpr int64_t kMaxImagePixels = int64_t{1} << 28;

// The format code of an image file. The numbers are those stored and compared
// wherever a format is chosen, so they never change.
enum class ImageFormatCode : int32_t {
  None = -1,  // no format yet; as an argument: the one of the file name's extension
  Bmp = 0,
  Jpeg = 1,
  Gif = 2,
  Xpm = 3,  // known by name, no codec
  Png = 4,
  Pnm = 5,  // binary PGM and PPM
};

// Format code of a file name from the text after its last "." (case-insensitive):
// BMP, JPG, GIF, XPM, PNG, PGM and PPM; None for anything else.
ImageFormatCode ImageFormat(const std::string& name);

// The 40-byte header at the start of the bitmap block, in file byte order.
struct BitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// A logical palette: one colour per entry (the entry flags are always 0).
class CPalette {
 public:
  CPalette() = default;
  explicit CPalette(std::vector<Rgb> colours) : entries(std::move(colours)) {}

  int GetEntryCount() const { return static_cast<int>(entries.size()); }
  // False (and colour untouched) for an index outside the palette.
  bool GetEntry(int index, Rgb& colour) const;
  // Index of the entry nearest to the colour (squared RGB distance, lowest index
  // on a tie); -1 for an empty palette.
  int GetNearestIndex(Rgb colour) const;

  std::vector<Rgb> entries;
};

// The sixteen standard colours that fill a new colour table, repeated.
extern const Rgb kDefaultColours[16];

class CImageImpl {
 public:
  CImageImpl();
  virtual ~CImageImpl();
  CImageImpl(const CImageImpl&) = delete;
  CImageImpl& operator=(const CImageImpl&) = delete;

  // 1 when 0 <= x < width and 0 <= y < height (y counted from the bottom row).
  virtual int IsInside(int x, int y) const;
  // Replaces the image by a zero-filled one. colourType -1 means 0 for depths up to
  // 8 bits and 2 above. Keeps transparentIndex, drops the palette. Depths 1, 2, 4,
  // 8, 16, 24 and 32. Returns 1, or 0 (image left empty) for a negative size, another
  // depth, more than 2^28 pixels or no memory.
  [[nodiscard]] virtual int Create(int width, int height, int bitsPerPixel, int colourType);
  // The byte holding pixel (x, y) of an image of 8 bits or fewer; -1 otherwise.
  virtual int GetPixel(int x, int y) const;
  // Colour of pixel (x, y): through the palette when there is one, grey levels for
  // an indexed depth without one, the stored bytes for 24 and 32 bits. 1 on success;
  // 0 with the outputs untouched otherwise.
  virtual int GetPixelRGB(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const;
  // Stores the byte of pixel (x, y) of an image of 8 bits or fewer: 1, else 0.
  virtual int SetPixel(int x, int y, int index);
  // Indexed images (colourType bit 0) get the nearest palette entry (0 without a
  // palette); 8-bit grey images the mean level; 24/32-bit images the bytes b, g, r.
  virtual int SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  // File access; the plain container has no file format and returns 0.
  [[nodiscard]] virtual int Read(const std::string& path);
  [[nodiscard]] virtual int Write(const std::string& path);

  // Palettes of 1 to 256 entries. Each sets colourType bits 0 and 1 and puts the
  // colour table in index mode. Missing green or blue arrays give greys.
  [[nodiscard]] int SetPalette(int n, const uint8_t* red, const uint8_t* green,
                               const uint8_t* blue);
  // From n packed (red, green, blue) triples; warns when a palette exists already.
  [[nodiscard]] int SetPalette(int n, const uint8_t* rgb);
  // Adopts the palette object; 0 when none is given.
  [[nodiscard]] int SetPalette(std::unique_ptr<CPalette> palette);
  // Entry i is i * 256 / n in all three channels.
  [[nodiscard]] int SetGreyPalette(int n);

  // Copies the w x h rectangle at (xSrc, ySrc) (picture coordinates from the
  // bottom-left corner) to (xDest, yDest). w, h = -1 mean the whole width, height.
  // 0 when the image is empty; 1 otherwise (also when dc is null).
  int Draw(DrawContext* dc, int xDest, int yDest, int w = -1, int h = -1, int xSrc = 0,
           int ySrc = 0);
  // Stretches the source rectangle onto the destination one. With a transparent
  // index, draws a mask pass (And) and an image pass (Or) so that transparent
  // pixels leave the destination as it was; the pixels themselves never change.
  int StretchDraw(DrawContext* dc, int xDest, int yDest, int wDest = -1, int hDest = -1,
                  int xSrc = 0, int ySrc = 0, int wSrc = -1, int hSrc = -1);
  // Moves pixels, header, palette and transparent index from other into this one;
  // other is left empty.
  void AdoptPixels(CImageImpl& other);

  bool IsEmpty() const { return dib.empty(); }
  uint8_t* GetBits() { return bits; }
  const uint8_t* GetBits() const { return bits; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetBpp() const { return bitsPerPixel; }
  int GetColourType() const { return colourType; }
  int GetStride() const { return stride; }
  int GetTransparentIndex() const { return transparentIndex; }
  void SetTransparentIndex(int index) { transparentIndex = index; }
  const CPalette* GetPalette() const { return imagePalette.get(); }

  // The bitmap block and its parts (empty image: empty block, default header).
  const std::vector<uint8_t>& GetDib() const { return dib; }
  BitmapInfoHeader GetHeader() const;
  // Number of colour-table entries: biClrUsed, or 2^depth when that is 0 and the
  // depth is 8 bits or fewer; never more than 256.
  int GetColourTableCount() const;
  // Colour-table entry i read as a colour-mode quad (blue, green, red, 0), and as an
  // index-mode entry (16-bit palette indices packed from the table's start).
  bool GetColourTableEntry(int i, uint8_t quad[4]) const;
  int GetColourTableIndex(int i) const;  // -1 outside the table

  // Colour of every pixel of memory row y as red, green, blue triples (3 x width
  // bytes); false for an empty image or a depth without a colour rule (16 bits).
  bool GetRowRGB(int y, uint8_t* rgb) const;
  // The same with the colours of indices 0..2^depth - 1 looked up once by the
  // caller (IndexColours), for converting many rows of an indexed image.
  bool GetRowRGB(int y, uint8_t* rgb, const std::vector<Rgb>& indexColours) const;
  // GetIndexColour of every index of this depth; empty above 8 bits per pixel.
  std::vector<Rgb> IndexColours() const;
  // Colour table entry i as the writers see it: the palette colour, or the grey
  // level of the index when there is no palette.
  Rgb GetIndexColour(int index) const;

 protected:
  // Header access inside the block.
  void PutHeader(const BitmapInfoHeader& header);
  // Fills the colour table with the palette's indices 0, 1, 2, ... (index mode).
  void SetIndexMode();
  // Installs a complete block (header, colour table or masks, rows) and sets the
  // fields from its header; bitsOffset is where the rows start in the block.
  void InstallBlock(std::vector<uint8_t> block, size_t bitsOffset, int colourType);
  void Clear();
  // Red, green and blue masks of a 16- or 32-bit pixel.
  void PackedMasks(uint32_t masks[3]) const;

  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int colourType = 0;
  int stride = 0;
  std::vector<uint8_t> dib;
  int transparentIndex = -1;
  std::unique_ptr<CPalette> imagePalette;
};

// A container with a file behind it: the codecs derive from this one.
class CImageFileImpl : public CImageImpl {
 public:
  CImageFileImpl() = default;
  explicit CImageFileImpl(std::string path, int parameter = 0)
      : path(std::move(path)), parameter(parameter) {}

  const std::string& GetPath() const { return path; }
  int GetParameter() const { return parameter; }

 protected:
  // Stores a non-empty argument as the path and returns the path to use.
  const std::string& UsePath(const std::string& argument);

  std::string path;
  int parameter = 0;
};

// What the rest of Lumora holds: a format code, a path and the codec object of the
// format that owns the pixels. The getters return 0 (null) while there is no image.
class CImageFile {
 public:
  CImageFile();
  // As the default constructor, then Load(path, format).
  explicit CImageFile(const std::string& path, ImageFormatCode format = ImageFormatCode::None);
  virtual ~CImageFile();
  CImageFile(CImageFile&&) noexcept;
  CImageFile& operator=(CImageFile&&) noexcept;

  virtual int GetStride() const;
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetBpp() const;
  virtual int GetFlags() const;  // colourType
  virtual int IsInside(int x, int y) const;
  // Creates the pixels; an object without a codec yet becomes a BMP with no path.
  [[nodiscard]] virtual int Create(int width, int height, int bpp, int colourType = -1);
  // Replaces the codec object by a new, empty one for format (None: from the path's
  // extension, stored back into format). 0, and no codec object, for a format
  // without a codec.
  [[nodiscard]] virtual int CreateImpl(const std::string& path, ImageFormatCode& format);
  virtual int Draw(DrawContext* dc, int xDest, int yDest, int w = -1, int h = -1, int xSrc = 0,
                   int ySrc = 0);
  virtual int StretchDraw(DrawContext* dc, int xDest, int yDest, int wDest = -1, int hDest = -1,
                          int xSrc = 0, int ySrc = 0, int wSrc = -1, int hSrc = -1);
  virtual int GetPixel(int x, int y) const;
  virtual int GetPixelRGB(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const;
  virtual int SetPixel(int x, int y, uint8_t index);
  virtual int SetPixelRGB(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  [[nodiscard]] virtual int SetPalette(int n, const uint8_t* red, const uint8_t* green,
                                       const uint8_t* blue);
  [[nodiscard]] virtual int SetPalette(int n, const uint8_t* rgb);
  [[nodiscard]] virtual int SetPalette(std::unique_ptr<CPalette> palette);
  virtual const CPalette* GetPalette() const;
  // An impl exists and holds a bitmap block.
  virtual bool IsValid() const;
  virtual CImageImpl* GetImpl() const;
  virtual uint8_t* GetBits() const;

  // Reads the file (format None: from the extension). On success the object holds
  // the new image, format and path; on failure it is left exactly as it was. 1 or 0.
  [[nodiscard]] int Load(const std::string& path, ImageFormatCode format = ImageFormatCode::None);
  // Writes the image (format None: from the extension), moving the pixels into a
  // codec object of the new format first when it differs. 0 without an image or codec.
  [[nodiscard]] int Save(const std::string& path, ImageFormatCode format = ImageFormatCode::None);

  ImageFormatCode GetFormat() const { return format; }
  const std::string& GetPath() const { return path; }
  // Renames the image (its display name and the default for later saves) without
  // touching any file.
  void SetPath(const std::string& p) { path = p; }
  int GetTransparentIndex() const;

 private:
  ImageFormatCode format = ImageFormatCode::None;
  std::string path;
  std::unique_ptr<CImageImpl> impl;
};

}  // namespace lumora

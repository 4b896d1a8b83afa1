// GIF reading and writing with our own LZW decoder and encoder. All state lives in
// the objects of one call, so GIF files may be read and written from any thread.

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "images/file_io.h"
#include "images/image_codecs.h"

namespace lumora {

using images::FilePtr;
using images::IndexAt;
using images::Le16;
using images::OpenFile;
using images::RemainingBytes;

namespace {

constexpr int kMaxCodes = 4096;

// Buffered byte input (16 KB at a time); Get returns -1 at the end of the file.
class ByteSource {
 public:
  explicit ByteSource(std::FILE* f) : file_(f) {}

  int Get() {
    if (pos_ == len_ && !Fill()) return -1;
    return buffer_[pos_++];
  }
  size_t Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (pos_ == len_ && !Fill()) break;
      size_t take = std::min(n - done, len_ - pos_);
      std::memcpy(out + done, buffer_ + pos_, take);
      pos_ += take;
      done += take;
    }
    return done;
  }
  bool Skip(size_t n) {
    while (n > 0) {
      if (pos_ == len_ && !Fill()) return false;
      size_t take = std::min(n, len_ - pos_);
      pos_ += take;
      n -= take;
    }
    return true;
  }
  // The file position of the next byte, and a return to such a position.
  int64_t Tell() {
    const long at = std::ftell(file_);
    return at < 0 ? -1 : at - static_cast<int64_t>(len_ - pos_);
  }
  bool Seek(int64_t offset) {
    pos_ = len_ = 0;
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
  }
  // Bytes not yet consumed: what is buffered plus what the file still holds.
  int64_t Remaining() {
    int64_t rest = RemainingBytes(file_);
    return rest < 0 ? -1 : rest + static_cast<int64_t>(len_ - pos_);
  }

 private:
  bool Fill() {
    len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
    pos_ = 0;
    return len_ > 0;
  }

  std::FILE* file_;
  uint8_t buffer_[16384];
  size_t pos_ = 0, len_ = 0;
};

// Skips data sub-blocks up to and including the zero-length one.
void SkipSubBlocks(ByteSource& src) {
  for (;;) {
    int len = src.Get();
    if (len <= 0 || !src.Skip(static_cast<size_t>(len))) return;
  }
}

// Hands decoded lines to the image rows, top row first, in the order of the four
// interlace passes when asked; lines past the last row are dropped.
class RowSink {
 public:
  RowSink(uint8_t* bits, int stride, int width, int height, bool interlaced)
      : bits_(bits), stride_(stride), width_(width), height_(height), interlaced_(interlaced) {}

  bool Done() const { return row_ >= height_; }
  // The memory row that receives the current line.
  uint8_t* Current() const {
    return bits_ + static_cast<size_t>(height_ - 1 - row_) * static_cast<size_t>(stride_);
  }
  void Advance() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kStart[pass_];
    }
  }
  int width() const { return width_; }

 private:
  uint8_t* bits_;
  int stride_, width_, height_;
  bool interlaced_;
  int row_ = 0;
  int pass_ = 0;
};

// LZW decoding of one image's data, codes least significant bit first. Decoding
// stops at the end code and at the end of the data (a zero-length sub-block or the
// end of the file); what was decoded stays.
// Returns true when the data's terminating sub-block has been consumed.
bool DecodeImage(ByteSource& src, RowSink& sink) {
  int minSize = src.Get();
  if (minSize < 2 || minSize > 9) return false;
  const int clear = 1 << minSize;
  const int end = clear + 1;
  const int newCodes = clear + 2;

  int blockLeft = 0;
  bool terminated = false;
  uint32_t bitBuffer = 0;
  int bitCount = 0;
  auto getCode = [&](int size) -> int {
    while (bitCount < size) {
      if (blockLeft == 0) {
        int len = src.Get();
        if (len <= 0) {
          terminated = len == 0;
          return -1;
        }
        blockLeft = len;
      }
      int b = src.Get();
      if (b < 0) return -1;
      --blockLeft;
      bitBuffer |= static_cast<uint32_t>(b) << bitCount;
      bitCount += 8;
    }
    int code = static_cast<int>(bitBuffer & ((1u << size) - 1));
    bitBuffer >>= size;
    bitCount -= size;
    return code;
  };

  std::vector<uint16_t> prefix(kMaxCodes);
  std::vector<uint8_t> suffix(kMaxCodes);
  std::vector<uint8_t> stack(kMaxCodes + 1);

  const int width = sink.width();
  uint8_t* row = sink.Done() ? nullptr : sink.Current();
  int column = 0;
  auto put = [&](const uint8_t* pixels, int n) {
    // pixels arrive in reverse order (top of the stack first)
    while (n > 0 && row) {
      int take = std::min(n, width - column);
      for (int i = 0; i < take; ++i) row[column + i] = pixels[n - 1 - i];
      column += take;
      n -= take;
      if (column == width) {
        column = 0;
        sink.Advance();
        row = sink.Done() ? nullptr : sink.Current();
      }
    }
  };

  int size = minSize + 1;
  int slot = newCodes;
  int topSlot = 1 << size;
  int oldCode = 0;
  int firstChar = 0;
  // The first code of the data and the first after a clear code start a new string
  // without entering one in the table.
  bool fresh = true;
  int code;
  while ((code = getCode(size)) >= 0 && code != end) {
    if (code == clear) {
      size = minSize + 1;
      slot = newCodes;
      topSlot = 1 << size;
      fresh = true;
      continue;
    }
    if (fresh) {
      if (code >= slot) code = 0;  // not yet defined
      oldCode = firstChar = code;
      uint8_t pixel = static_cast<uint8_t>(code);
      put(&pixel, 1);
      fresh = false;
      continue;
    }
    // A code beyond the next free one is damage: like the next free code it repeats
    // the previous string, and decoding goes on. Taking it as that code keeps every
    // table entry's prefix below the entry itself.
    if (code > slot) code = slot;
    int current = code;
    int sp = 0;
    if (current == slot) {
      stack[sp++] = static_cast<uint8_t>(firstChar);
      current = oldCode;
    }
    while (current >= newCodes) {
      stack[sp++] = suffix[current];
      current = prefix[current];
    }
    stack[sp++] = static_cast<uint8_t>(current);
    firstChar = current;
    if (slot < kMaxCodes) {
      suffix[slot] = static_cast<uint8_t>(current);
      prefix[slot] = static_cast<uint16_t>(oldCode);
      ++slot;
    }
    oldCode = code;
    if (slot >= topSlot && size < 12) {
      topSlot <<= 1;
      ++size;
    }
    put(stack.data(), sp);
  }
  // A shorter last line is handed over as it is. Bytes after the end code in its
  // sub-block still belong to this image's data.
  if (!terminated && blockLeft > 0) src.Skip(static_cast<size_t>(blockLeft));
  return terminated;
}

// ---- writing

class PacketWriter {
 public:
  explicit PacketWriter(std::FILE* f) : file_(f) { out_.reserve(1 << 16); }

  void Byte(uint8_t b) {
    packet_[count_++] = b;
    if (count_ == 254) FlushPacket();
  }
  void FlushPacket() {
    if (count_ == 0) return;
    Raw(static_cast<uint8_t>(count_));
    out_.insert(out_.end(), packet_, packet_ + count_);
    count_ = 0;
    if (out_.size() >= (1 << 16) - 512) FlushFile();
  }
  void Raw(uint8_t b) { out_.push_back(b); }
  void Raw(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  void FlushFile() {
    if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size())
      failed_ = true;
    out_.clear();
  }
  bool Failed() const { return failed_; }

 private:
  std::FILE* file_;
  std::vector<uint8_t> out_;
  uint8_t packet_[256];
  int count_ = 0;
  bool failed_ = false;
};

// The LZW encoder: 8-bit pixels, codes of 9 to 12 bits, an open-addressing hash
// table of 5003 entries keyed by (pixel << 12) + prefix.
class LzwEncoder {
 public:
  explicit LzwEncoder(PacketWriter& out) : out_(out) { ClearTable(); }

  void Start() { Output(kClear); }

  void Compress(const uint8_t* pixels, size_t n) {
    size_t i = 0;
    if (!havePrefix_ && n > 0) {
      prefix_ = pixels[0];
      havePrefix_ = true;
      i = 1;
    }
    for (; i < n; ++i) {
      int pixel = pixels[i];
      int32_t key = (pixel << 12) + prefix_;
      int h = (pixel << 4) ^ prefix_;
      if (hashKeys_[h] == key) {
        prefix_ = codes_[h];
        continue;
      }
      bool found = false;
      if (hashKeys_[h] >= 0) {
        int step = h == 0 ? 1 : kHashSize - h;
        do {
          h -= step;
          if (h < 0) h += kHashSize;
          if (hashKeys_[h] == key) {
            found = true;
            break;
          }
        } while (hashKeys_[h] >= 0);
      }
      if (found) {
        prefix_ = codes_[h];
        continue;
      }
      Output(prefix_);
      if (freeCode_ < kMaxCodes) {
        codes_[h] = static_cast<uint16_t>(freeCode_++);
        hashKeys_[h] = key;
      } else {
        ClearTable();
        freeCode_ = kFirstFree;
        Output(kClear);
      }
      prefix_ = pixel;
    }
  }

  void Finish() {
    if (havePrefix_) Output(prefix_);
    Output(kEnd);
    if (bitCount_ > 0) out_.Byte(static_cast<uint8_t>(bits_));
    bits_ = 0;
    bitCount_ = 0;
    out_.FlushPacket();
  }

 private:
  static constexpr int kHashSize = 5003;
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kFirstFree = 258;

  void ClearTable() { std::memset(hashKeys_, 0xFF, sizeof hashKeys_); }

  void Output(int code) {
    bits_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      out_.Byte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bitCount_ -= 8;
    }
    if (code == kClear) {
      width_ = 9;
      maxCode_ = (1 << width_) - 1;
    } else if (freeCode_ > maxCode_) {
      ++width_;
      maxCode_ = width_ == 12 ? kMaxCodes : (1 << width_) - 1;
    }
  }

  PacketWriter& out_;
  int32_t hashKeys_[kHashSize];
  uint16_t codes_[kHashSize] = {};
  int freeCode_ = kFirstFree;
  int width_ = 9;
  int maxCode_ = 511;
  int prefix_ = 0;
  bool havePrefix_ = false;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

}  // namespace

int CGifImage::Read(const std::string& argument) {
  FilePtr file = OpenFile(UsePath(argument), "rb");
  if (!file) return 0;
  ByteSource src(file.get());
  uint8_t screen[13];
  if (src.Read(screen, 13) != 13 || std::memcmp(screen, "GIF8", 4) != 0) return 0;
  transparentIndex = -1;

  std::vector<uint8_t> globalTable;
  if (screen[10] & 0x80) {
    globalTable.resize(3 * (size_t{2} << (screen[10] & 7)));
    if (src.Read(globalTable.data(), globalTable.size()) != globalTable.size()) return 0;
  }

  // Every further image replaces the one before, so the first pass only walks the
  // file (skipping image data) and notes the last image; only that one is created
  // and decoded. Work and memory follow the one image that remains, however many
  // descriptors the file holds.
  struct LastImage {
    int64_t dataOffset = -1;  // the code size byte
    int width = 0, height = 0, packed = 0;
    int transparent = -1;  // as known when its descriptor was read
    std::vector<uint8_t> table;
  } last;
  for (;;) {
    int introducer = src.Get();
    if (introducer == '!') {
      int label = src.Get();
      if (label == 0xF9) {
        int size = src.Get();
        uint8_t control[4];
        size_t got = src.Read(control, 4);
        if (static_cast<int>(got) != size) break;
        if (control[0] & 1) transparentIndex = control[3];
      }
      if (label < 0) break;
      SkipSubBlocks(src);
    } else if (introducer == ',') {
      uint8_t descriptor[9];
      if (src.Read(descriptor, 9) != 9) break;
      int w = Le16(descriptor + 4);
      int h = Le16(descriptor + 6);
      int packed = descriptor[8];
      std::vector<uint8_t> localTable;
      if (packed & 0x80) {
        localTable.resize(3 * (size_t{2} << (packed & 7)));
        if (src.Read(localTable.data(), localTable.size()) != localTable.size()) break;
      }
      // Each code of at least 9 bits adds at most 4095 pixels: a header claiming
      // more than the rest of the file could hold is refused before allocating.
      int64_t rest = src.Remaining();
      if (rest < 0 || int64_t{w} * h > rest * 4096) return 0;
      last.dataOffset = src.Tell();
      if (last.dataOffset < 0) return 0;
      last.width = w;
      last.height = h;
      last.packed = packed;
      last.transparent = transparentIndex;
      last.table = (packed & 0x80) ? std::move(localTable) : globalTable;
      src.Get();  // code size
      SkipSubBlocks(src);
    } else {
      break;  // the trailer, the end of the file or anything unknown
    }
  }
  if (last.dataOffset < 0) return 0;

  const int w = last.width, h = last.height;
  if (!Create(w, h, 8, -1)) return 0;
  const std::vector<uint8_t>& table = last.table;
  const int n = static_cast<int>(table.size() / 3);
  if (n > 0) {
    std::vector<Rgb> colours(n);
    for (int i = 0; i < n; ++i) colours[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
    if (last.transparent != -1) {
      // Drawing with a transparent colour needs pure black and white in the palette.
      colours.resize(256, Rgb{255, 255, 255});
      colours[last.transparent] = Rgb{0, 0, 0};
      for (int i = n; i < 256; ++i) colours[i] = Rgb{255, 255, 255};
      if (n == 256) {
        bool hasWhite = false;
        for (const Rgb& c : colours) hasWhite = hasWhite || c == Rgb{255, 255, 255};
        if (!hasWhite) colours[255] = Rgb{255, 255, 255};
      }
    }
    static_cast<void>(SetPalette(std::make_unique<CPalette>(std::move(colours))));
  }
  if (w > 0 && h > 0 && src.Seek(last.dataOffset)) {
    RowSink sink(bits, stride, w, h, (last.packed & 0x40) != 0);
    static_cast<void>(DecodeImage(src, sink));
  }
  return 1;
}

int CGifImage::Write(const std::string& argument) {
  const std::string& target = UsePath(argument);
  if (bitsPerPixel > 8) {
    ShowMessage("GIF Images must be 8 bit or less");
    return 0;
  }
  // Sizes are 16-bit fields in the file.
  if (!bits || width > 0xFFFF || height > 0xFFFF) return 0;
  FilePtr file = OpenFile(target, "wb");
  if (!file) {
    ShowMessage("Can't open GIF for writing");
    return 0;
  }
  PacketWriter out(file.get());
  uint8_t header[13] = {'G', 'I', 'F', '8', '7', 'a'};
  images::PutLe16(header + 6, static_cast<uint32_t>(width));
  images::PutLe16(header + 8, static_cast<uint32_t>(height));
  header[10] = 0x80 | ((8 - 1) << 5) | (8 - 1);
  out.Raw(header, 13);
  // Images without a palette are grey: their table is the grey ramp of their depth.
  int colourCount = imagePalette ? imagePalette->GetEntryCount() : (1 << bitsPerPixel);
  for (int i = 0; i < 256; ++i) {
    Rgb c = i < colourCount ? GetIndexColour(i) : Rgb{};
    out.Raw(c.r);
    out.Raw(c.g);
    out.Raw(c.b);
  }
  uint8_t descriptor[11] = {','};
  images::PutLe16(descriptor + 5, static_cast<uint32_t>(width));
  images::PutLe16(descriptor + 7, static_cast<uint32_t>(height));
  descriptor[9] = 0;
  descriptor[10] = 8;  // minimum code size
  out.Raw(descriptor, 11);

  LzwEncoder encoder(out);
  std::vector<uint8_t> line(bitsPerPixel == 8 ? 0 : static_cast<size_t>(width));
  encoder.Start();
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * stride;
    if (bitsPerPixel != 8) {  // one byte per pixel for the encoder
      for (int x = 0; x < width; ++x) line[x] = static_cast<uint8_t>(IndexAt(row, x, bitsPerPixel));
      row = line.data();
    }
    encoder.Compress(row, static_cast<size_t>(width));
  }
  encoder.Finish();
  out.Raw(0);
  out.Raw(';');
  out.FlushFile();
  if (out.Failed() || std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    ShowMessage("Write Error in GIF file");
    return 0;
  }
  return 1;
}

}  // namespace lumora

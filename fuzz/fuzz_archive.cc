// The archive's loading side: the input chooses a sequence of reads (scalars,
// counts, class references, lines) and ends with an object list of contours.

#include <sstream>
#include <string>

#include "base/archive.h"
#include "contours/bspline.h"
#include "fuzz/fuzz_support.h"

// The loop runs at most 64 operations per input and stops as soon as ar.Failed() is true, so a
// failed read ends the input early. Each read's result is discarded, because the target only
// checks that reading never crashes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumora;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  CArchive ar(in);
  for (int step = 0; step < 64 && !ar.Failed(); ++step) {
    uint8_t op = 0;
    if (!ar.ReadByte(op)) break;
    int32_t i;
    uint32_t u;
    uint16_t h;
    double d;
    std::string text;
    // The opcode's low three bits pick the read. For example, op 15 gives 7, which reads an object
    // list of contours, passing 8, into a list that is freed at the end of the case.
    switch (op % 8) {
      case 0:
        static_cast<void>(ar.ReadInt32(i));
        break;
      case 1:
        static_cast<void>(ar.ReadUInt32(u));
        break;
      case 2:
        static_cast<void>(ar.ReadUInt16(h));
        break;
      case 3:
        static_cast<void>(ar.ReadDouble(d));
        break;
      case 4:
        static_cast<void>(ar.ReadCount(u));
        break;
      case 5:
        static_cast<void>(ar.ReadClassRef(text));
        break;
      case 6:
        static_cast<void>(ar.ReadString(text));
        break;
      default: {
        std::vector<std::unique_ptr<CBSpline>> list;
        static_cast<void>(ReadObjectList(ar, 8, list));
        break;
      }
    }
  }
  return 0;
}

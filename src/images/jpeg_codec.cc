#include "images/image_codecs.h"

int CJpegImage::Read(const std::string& argument) {
  UsePath(argument);
  return 0;
}

int CJpegImage::Write(const std::string& argument) {
  UsePath(argument);
  return 0;
}

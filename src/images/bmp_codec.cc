#include "images/image_codecs.h"

int CBmpImage::Read(const std::string& argument) {
  UsePath(argument);
  return 0;
}

int CBmpImage::Write(const std::string& argument) {
  UsePath(argument);
  return 0;
}

#include "images/image_codecs.h"

int CPngImage::Read(const std::string& argument) {
  UsePath(argument);
  return 0;
}

int CPngImage::Write(const std::string& argument) {
  UsePath(argument);
  return 0;
}

#include "images/image_codecs.h"

int CGifImage::Read(const std::string& argument) {
  UsePath(argument);
  return 0;
}

int CGifImage::Write(const std::string& argument) {
  UsePath(argument);
  return 0;
}

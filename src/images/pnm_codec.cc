#include "images/image_codecs.h"

int CPnmImage::Read(const std::string& argument) {
  UsePath(argument);
  return 0;
}

int CPnmImage::Write(const std::string& argument) {
  UsePath(argument);
  return 0;
}

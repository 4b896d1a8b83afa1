#pragma once

#include <memory>

namespace lumora {

// Test and benchmark support: an OpenGL (compatibility) context on an EGL pbuffer
// of the given size with a 24-bit depth buffer, made current on the constructing
// thread. It needs no window system and no display (Mesa's surfaceless
// platform): the way a program without windows drives a SceneRenderer. Ready()
// is false where no such context is to be had; the destructor releases it.
class OffscreenContext {
 public:
  OffscreenContext(int width, int height);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  bool Ready() const;

 private:
  struct Egl;  // keeps the EGL headers out of the callers
  std::unique_ptr<Egl> m_egl;
};

}  // namespace lumora

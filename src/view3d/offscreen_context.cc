/*
 * Sets up a windowless OpenGL context through EGL's surfaceless Mesa platform and tears it down
 * again. The constructor goes through display, initialisation, config choice, pbuffer, API
 * binding, context and make-current in that order. It returns at the first step that fails, and
 * only a full pass sets ready. The destructor undoes whichever handles were made, testing each
 * against its EGL none value.
 */
#include "view3d/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace lumora {

struct OffscreenContext::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  bool ready = false;
};

OffscreenContext::OffscreenContext(int width, int height) : m_egl(std::make_unique<Egl>()) {
  Egl& e = *m_egl;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Without the extension entry point there is no surfaceless display to ask for, and Ready()
  // stays false.
  if (!getPlatformDisplay) return;
  e.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (e.display == EGL_NO_DISPLAY || !eglInitialize(e.display, nullptr, nullptr)) return;
  const EGLint attributes[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               24,
                               EGL_NONE};
  // EGL sorts deeper colour first (10 bits a channel); take the plain 8-bit RGB
  // format without multisampling that the view's windows have.
  EGLConfig configs[256];
  EGLint count = 0;
  // At most 256 matching configs are examined; count says how many were filled in.
  if (!eglChooseConfig(e.display, attributes, configs, 256, &count)) return;
  EGLConfig config = nullptr;
  for (EGLint i = 0; i < count && !config; ++i) {
    EGLint red = 0, green = 0, blue = 0, alpha = 0, samples = 0;
    eglGetConfigAttrib(e.display, configs[i], EGL_RED_SIZE, &red);
    eglGetConfigAttrib(e.display, configs[i], EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(e.display, configs[i], EGL_BLUE_SIZE, &blue);
    eglGetConfigAttrib(e.display, configs[i], EGL_ALPHA_SIZE, &alpha);
    eglGetConfigAttrib(e.display, configs[i], EGL_SAMPLES, &samples);
    // The first config in EGL's order with exactly 8 bits per colour channel, no alpha and no
    // samples wins; e.g. a 10-bit or a 4-sample config is passed over.
    if (red == 8 && green == 8 && blue == 8 && alpha == 0 && samples == 0) config = configs[i];
  }
  if (!config) return;
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  e.surface = eglCreatePbufferSurface(e.display, config, size);
  // The desktop OpenGL API must be bound before eglCreateContext, which makes a context for
  // whichever API is bound.
  if (e.surface == EGL_NO_SURFACE || !eglBindAPI(EGL_OPENGL_API)) return;
  e.context = eglCreateContext(e.display, config, EGL_NO_CONTEXT, nullptr);
  if (e.context == EGL_NO_CONTEXT) return;
  e.ready = eglMakeCurrent(e.display, e.surface, e.surface, e.context) == EGL_TRUE;
}

OffscreenContext::~OffscreenContext() {
  Egl& e = *m_egl;
  if (e.display == EGL_NO_DISPLAY) return;
  // Unbinds first so that the context and surface are no longer current on this thread when they
  // are destroyed.
  eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (e.context != EGL_NO_CONTEXT) eglDestroyContext(e.display, e.context);
  if (e.surface != EGL_NO_SURFACE) eglDestroySurface(e.display, e.surface);
  // The display stays initialised: other contexts of the process may use it.
  eglReleaseThread();
}

bool OffscreenContext::Ready() const { return m_egl->ready; }

}  // namespace lumora

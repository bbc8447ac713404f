#pragma once
// The desktop window and its SDL renderer. Created from a definition with defaults;
// the window is the only place that talks to SDL's video set-up.
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace kop::gfx {

struct WindowDef {
  std::string title = "Kopratu";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;        // exclusive full screen at the desktop's mode
  bool vsync = true;              // off for benchmarks: frames then run as fast as they can
  bool hidden = false;            // no window on screen (off-screen tests keep it shown under Xvfb)
  bool softwareRenderer = false;  // force SDL's software renderer (deterministic pixels)
};

// Parses "WxH" (e.g. "1280x720"); false on anything else or sizes outside 64..16384.
bool parseWindowSize(const std::string& text, int& width, int& height);

// True when a display can be opened: SDL's video subsystem starts and the driver
// is not the off-screen "dummy" one.
bool displayAvailable();

class Window {
 public:
  // Returns nullptr and sets `error` when SDL, the window or the renderer fails.
  static std::unique_ptr<Window> create(const WindowDef& def, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdlWindow() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }

  // Size of the drawable area in pixels (differs from the window size on high-DPI screens).
  int pixelWidth() const;
  int pixelHeight() const;
  bool isFullscreen() const;
  // Switches between windowed and exclusive full screen; false when SDL refuses.
  bool setFullscreen(bool on);
  // Applies a resolution and keeps the current full-screen state.
  bool setResolution(int width, int height);

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace kop::gfx

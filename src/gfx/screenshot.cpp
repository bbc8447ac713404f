/*
 * Copies the renderer's current output into an in-memory surface and encodes that as a PNG,
 * handing back failures as text for the caller to show or log.
 */
#include "gfx/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <filesystem>

namespace kop::gfx {

std::string saveScreenshot(SDL_Renderer* renderer, const std::string& path) {
  if (!renderer) return "no renderer";
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0)
    return std::string("cannot read the screen size: ") + SDL_GetError();
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!surface) return std::string("cannot allocate the picture: ") + SDL_GetError();
  std::string error;
  // The surface's own pitch is passed rather than w * 3, because SDL may pad each row.
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, surface->pixels, surface->pitch) != 0) {
    error = std::string("cannot read the screen: ") + SDL_GetError();
  } else {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A folder that cannot be created is not reported here; the PNG write below then fails and
    // gives the reason. A bare file name has no parent to create.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (IMG_SavePNG(surface, path.c_str()) != 0) error = "cannot write " + path + ": " + IMG_GetError();
  }
  SDL_FreeSurface(surface);
  return error;
}

std::string screenshotFileName(int day, int month, int year, int hour, int minute, int second) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Screenshot_%02d-%02d-%04d_%02d-%02d-%02d.png", day, month, year, hour, minute,
                second);
  return buf;
}

}  // namespace kop::gfx

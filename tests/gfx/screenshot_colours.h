#pragma once
// What a screenshot holds, counted cheaply: its size and how many colours it shows (every other pixel), over
// the whole picture and in its middle 400 x 200, where a pop-up sits. A blank or missing picture shows few.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

namespace kop::gfx::test {

struct Shot {
  int w = 0, h = 0;
  std::size_t colours = 0;
  std::size_t centreColours = 0;  // in the middle 400 x 200, where a pop-up sits
};

inline Shot load(const std::filesystem::path& file) {
  Shot s;
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) return s;
  SDL_Surface* px = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  s.w = px->w;
  s.h = px->h;
  std::set<std::tuple<int, int, int>> seen, centre;
  for (int y = 0; y < px->h; y += 2)
    for (int x = 0; x < px->w; x += 2) {
      const auto* c = static_cast<Uint8*>(px->pixels) + y * px->pitch + x * 4;
      seen.insert({c[0], c[1], c[2]});
      if (std::abs(x - px->w / 2) < 200 && std::abs(y - px->h / 2) < 100) centre.insert({c[0], c[1], c[2]});
    }
  s.colours = seen.size();
  s.centreColours = centre.size();
  SDL_FreeSurface(px);
  return s;
}

}  // namespace kop::gfx::test

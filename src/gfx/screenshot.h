#pragma once
// Saves what the renderer has drawn as a PNG. Call after the frame is drawn and
// before it is presented: SDL leaves the back buffer undefined after a present.
#include <string>

struct SDL_Renderer;

namespace kop::gfx {

// Reads the whole render target into an RGB picture and writes it to `path`
// (parent folders are created). Returns an empty string on success, else the reason.
std::string saveScreenshot(SDL_Renderer* renderer, const std::string& path);

// "Screenshot_dd-MM-yyyy_HH-mm-ss.png" for the given local time, for the screenshot button.
std::string screenshotFileName(int day, int month, int year, int hour, int minute, int second);

}  // namespace kop::gfx

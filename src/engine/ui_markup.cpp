/*
 * Turns rich-text markup into plain text or styled runs, and wraps text in a colour tag. Both
 * readers walk the text byte by byte and ask one tag reader at each '<'; a zero length means the
 * character is ordinary text. Since they share that reader, they agree on what counts as markup.
 */
#include "engine/ui_markup.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace kop::engine {
namespace {

struct Tag {
  enum Kind { Color, Size, Bold, Italic, Underline, Strike } kind;
  bool closing = false;
  std::string value;
};

// Reads a known tag at text[pos] ('<'); returns its length, or 0 when it is not one of ours.
std::size_t readTag(std::string_view text, std::size_t pos, Tag& tag) {
  const auto end = text.find('>', pos);
  if (end == std::string_view::npos) return 0;
  std::string_view body = text.substr(pos + 1, end - pos - 1);
  tag = {};
  if (!body.empty() && body[0] == '/') {
    tag.closing = true;
    body.remove_prefix(1);
  }
  std::string_view name = body, value;
  if (auto eq = body.find('='); eq != std::string_view::npos) {
    name = body.substr(0, eq);
    value = body.substr(eq + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
  }
  if (name == "color")
    tag.kind = Tag::Color;
  else if (name == "size")
    tag.kind = Tag::Size;
  else if (name == "b")
    tag.kind = Tag::Bold;
  else if (name == "i")
    tag.kind = Tag::Italic;
  else if (name == "u")
    tag.kind = Tag::Underline;
  else if (name == "s")
    tag.kind = Tag::Strike;
  else
    return 0;
  // Closing tags must carry no value; color and size need one when opening and the other tags must
  // have none. So "<size>" and "<b=1>" stay plain text.
  if (tag.closing ? !value.empty() : ((tag.kind == Tag::Color || tag.kind == Tag::Size) == value.empty())) return 0;
  // Rejecting unreadable colours here lets markupRuns dereference parseColor's result without
  // checking it again.
  if (tag.kind == Tag::Color && !tag.closing && !parseColor(value)) return 0;
  tag.value = std::string(value);
  return end - pos + 1;
}

}  // namespace

std::string stripMarkup(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    Tag tag;
    if (text[i] == '<')
      if (std::size_t n = readTag(text, i, tag)) {
        i += n;
        continue;
      }
    // After a rejected '<' only that one character is copied, so a real tag further on is still
    // found: "<x <b>" becomes "<x ".
    out += text[i++];
  }
  return out;
}

std::vector<TextRun> markupRuns(std::string_view text, Color defaultColor) {
  std::vector<TextRun> runs;
  // The bottom entry is the default colour and is never popped, so colors.back() is valid even
  // after surplus closing tags.
  std::vector<Color> colors{defaultColor};
  std::vector<float> sizes;
  int bold = 0, italic = 0;
  std::string current;
  // Closes the pending text with the style in force until now. A run equal in style to the
  // previous one is merged into it, so "a<b></b>c" yields a single run "ac".
  auto flush = [&] {
    if (current.empty()) return;
    TextRun r{current, colors.back(), std::nullopt, bold > 0, italic > 0};
    if (!sizes.empty()) r.size = sizes.back();
    if (!runs.empty() && runs.back().color == r.color && runs.back().size == r.size && runs.back().bold == r.bold &&
        runs.back().italic == r.italic)
      runs.back().text += current;
    else
      runs.push_back(std::move(r));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    Tag tag;
    std::size_t n = text[i] == '<' ? readTag(text, i, tag) : 0;
    if (!n) {
      current += text[i++];
      continue;
    }
    // Must come before the tag changes the style, or the text already collected would get the new
    // style.
    flush();
    i += n;
    switch (tag.kind) {
      case Tag::Color:
        if (tag.closing) {
          if (colors.size() > 1) colors.pop_back();
        } else {
          colors.push_back(*parseColor(tag.value));
        }
        break;
      case Tag::Size:
        if (tag.closing) {
          if (!sizes.empty()) sizes.pop_back();
        } else {
          float v = 0;
          std::string_view sv = tag.value;
          if (!sv.empty() && sv.back() == '%') sv.remove_suffix(1);
          std::from_chars(sv.data(), sv.data() + sv.size(), v);
          sizes.push_back(v);
        }
        break;
      case Tag::Bold:
        // Counts nesting depth, so in "<b>x<b>y</b>z</b>" the z is still bold; a surplus closing
        // tag leaves the depth at 0.
        bold += tag.closing ? (bold > 0 ? -1 : 0) : 1;
        break;
      case Tag::Italic:
        italic += tag.closing ? (italic > 0 ? -1 : 0) : 1;
        break;
      // Underline and strike tags are removed from the text but have no place in a TextRun, so the
      // pieces around them merge again.
      default:
        break;
    }
  }
  flush();
  return runs;
}

std::string colorize(std::string_view text, Color c) {
  // Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 128, written as 80. Alpha is not
  // written.
  auto byte = [](float f) { return static_cast<int>(f <= 0 ? 0 : f >= 1 ? 255 : f * 255.f + 0.5f); };
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return "<color=#" + std::string(hex) + ">" + std::string(text) + "</color>";
}

}  // namespace kop::engine

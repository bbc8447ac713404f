#pragma once
// HTML that escapes by default. A template is a string literal with {{name}} holes; every hole filled
// with text is escaped, and only markup this server rendered itself (an Html value) goes in as it is.
// Text from a request or the database can therefore never turn into markup unless someone builds an
// Html from it, which nothing outside this file can do.
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kop::cloud {

class HtmlTemplate;
struct HtmlArg;

// Markup written by this server: a rendered template, or several joined.
class Html {
 public:
  Html() = default;
  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  Html& operator+=(const Html& more) {
    text_ += more.text_;
    return *this;
  }

 private:
  friend Html render(HtmlTemplate, std::initializer_list<HtmlArg>);
  explicit Html(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

inline Html operator+(Html a, const Html& b) {
  a += b;
  return a;
}

// The text of a template. The constructor runs at compile time, so only literals in the source qualify.
class HtmlTemplate {
 public:
  consteval HtmlTemplate(const char* text) : text_(text) {}
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// One filled hole: text (escaped) or markup (inserted as it is).
struct HtmlArg {
  HtmlArg(std::string_view hole, std::string text) : name(hole), value(std::move(text)) {}
  HtmlArg(std::string_view hole, const char* text) : name(hole), value(std::string(text)) {}
  HtmlArg(std::string_view hole, Html markup) : name(hole), value(std::move(markup)) {}
  std::string_view name;
  std::variant<std::string, Html> value;
};

// Fills every {{name}} of `tmpl`. A hole without an argument, an argument without a hole, or an unclosed
// "{{" is a mistake in the calling code and throws std::invalid_argument.
Html render(HtmlTemplate tmpl, std::initializer_list<HtmlArg> args = {});

}  // namespace kop::cloud

/*
 * Fills a template in one pass from left to right, copying the text between holes and looking up
 * each hole's name among the arguments. Inserted values are not scanned again, so "{{" inside a
 * value stays plain text. A last pass over the used flags catches arguments that no hole asked
 * for.
 */
#include "html_template.h"

#include <stdexcept>
#include <vector>

#include "text_util.h"

namespace kop::cloud {

Html render(HtmlTemplate tmpl, std::initializer_list<HtmlArg> args) {
  const std::string_view text = tmpl.text();
  std::vector<bool> used(args.size(), false);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find("{{", at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    const auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::invalid_argument("html template: unclosed {{");
    // Taken exactly as written, so spaces inside the braces count as part of the name.
    const auto name = text.substr(open + 2, close - open - 2);
    std::size_t index = 0;
    const HtmlArg* arg = nullptr;
    // One argument may fill several holes, but a second one with the same name is never reached
    // and throws below as unused.
    for (const auto& a : args) {
      if (a.name == name) {
        arg = &a;
        used[index] = true;
        break;
      }
      ++index;
    }
    if (!arg) throw std::invalid_argument("html template: no value for {{" + std::string(name) + "}}");
    if (const auto* plain = std::get_if<std::string>(&arg->value))
      out += htmlEscape(*plain);
    else
      out += std::get<Html>(arg->value).str();
    at = close + 2;
  }
  std::size_t index = 0;
  for (const auto& a : args)
    if (!used[index++]) throw std::invalid_argument("html template: unused value " + std::string(a.name));
  return Html(std::move(out));
}

}  // namespace kop::cloud

/*
 * Pages are put together here from small HTML fragments, and the policy header that goes with them
 * is built beside them. Form pieces and messages each return Html, which a caller joins into a
 * page body and hands to the document layout. Plain strings enter as values of a template, while
 * finished fragments enter as Html and keep their markup. The document and the policy share one
 * style sheet text: the first embeds it, the second hashes it, so both must see the same bytes.
 */
#include "page_layout.h"

#include <sodium.h>

#include "page_style.h"

namespace kop::cloud {
namespace {

// These words serve as CSS classes on the main element and on notices, so they have to match the
// selectors in kPageStyle. Plain is returned after the switch, which also covers a value outside
// the enum.
const char* toneClass(PageTone tone) {
  switch (tone) {
    case PageTone::Success:
      return "success";
    case PageTone::Error:
      return "error";
    case PageTone::Plain:
      break;
  }
  return "plain";
}

// 'sha256-...' of the style sheet, as CSP wants it: standard base64 of the digest of the exact text.
std::string styleHashSource() {
  // The digest is computed on the first call and kept, since the style sheet is a constant.
  // Initialising a function-local static is thread-safe, so concurrent first requests need no
  // lock.
  static const std::string source = [] {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(kPageStyle),
                       std::char_traits<char>::length(kPageStyle));
    // The length macro counts the terminating zero, which the std::string constructor below relies
    // on.
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
  }();
  return source;
}

}  // namespace

// The style is passed as Html, not as text: escaping its quotes would change the bytes between the
// style tags, and the browser would then refuse the sheet because its hash no longer matches.
std::string renderDocument(const Page& page) {
  return "<!DOCTYPE html>\n" + render(R"html(<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{title}} - Kopratu</title>
<link rel="icon" href="data:,">
<style>{{style}}</style>
</head>
<body>
<header class="brand"><a href="/webshop/account" title="Kopratu web shop">{{logo}}</a></header>
<main class="{{tone}}">
<h1>{{title}}</h1>
{{body}}
</main>
<footer>Kopratu web shop &middot; sandbox</footer>
</body>
</html>
)html",
                                      {{"title", page.title},
                                       {"style", render(kPageStyle)},
                                       {"logo", render(kLogoSvg)},
                                       {"tone", toneClass(page.tone)},
                                       {"body", page.body}})
                                   .str();
}

// With an empty formTarget the directive reads form-action 'self'; otherwise the target follows
// after a space. It is inserted unchanged, so it must not contain a semicolon, which would end the
// directive.
std::string pageSecurityPolicy(const std::string& formTarget) {
  return "default-src 'none'; style-src " + styleHashSource() + "; img-src data:; form-action 'self'" +
         (formTarget.empty() ? "" : " " + formTarget) + "; frame-ancestors 'none'; base-uri 'none'";
}

// An error gets role alert, which screen readers announce at once, while the other tones get the
// politer status. A Plain notice has only the base .notice look.
Html notice(PageTone tone, std::string text) {
  if (tone == PageTone::Error)
    return render(R"html(<p class="notice error" role="alert">{{text}}</p>
)html",
                  {{"text", std::move(text)}});
  return render(R"html(<p class="notice {{tone}}" role="status">{{text}}</p>
)html",
                {{"tone", toneClass(tone)}, {"text", std::move(text)}});
}

Html paragraph(std::string text) { return render("<p>{{text}}</p>\n", {{"text", std::move(text)}}); }

Html field(const FieldSpec& spec) {
  // The prefix ties label, input, hint and error together: the name "email" gives f-email,
  // f-email-hint and f-email-error. Two fields of one name on a page would therefore share ids.
  const std::string id = "f-" + spec.name;
  Html described;
  Html hint;
  if (!spec.hint.empty()) {
    hint = render(R"html(<span class="hint" id="{{id}}-hint">{{hint}}</span>
)html",
                  {{"id", id}, {"hint", spec.hint}});
    described = render(R"html( aria-describedby="{{id}}-hint")html", {{"id", id}});
  }
  Html error;
  if (!spec.error.empty()) {
    error = render(R"html(<span class="field-error" id="{{id}}-error">{{error}}</span>
)html",
                   {{"id", id}, {"error", spec.error}});
    // This replaces the attribute set for the hint, because an element may carry aria-describedby
    // only once. When both texts exist, the one attribute lists both ids, hint first.
    described = render(
        spec.hint.empty() ? HtmlTemplate(R"html( aria-invalid="true" aria-describedby="{{id}}-error")html")
                          : HtmlTemplate(R"html( aria-invalid="true" aria-describedby="{{id}}-hint {{id}}-error")html"),
        {{"id", id}});
  }
  Html minLength;
  // Zero means no minimum and leaves the attribute out. It only guides the browser, so the server
  // still has to check the length itself.
  if (spec.minLength > 0) minLength = render(R"html( minlength="{{n}}")html", {{"n", std::to_string(spec.minLength)}});
  Html autocomplete;
  if (!spec.autocomplete.empty()) autocomplete = render(R"html( autocomplete="{{v}}")html", {{"v", spec.autocomplete}});
  // Optional parts that stayed empty add nothing to the markup. A value given for a password field
  // is dropped here, so it is not sent back in the page.
  return render(R"html(<div class="field{{invalid}}">
<label for="{{id}}">{{label}}</label>
{{hint}}<input id="{{id}}" name="{{name}}" type="{{type}}" value="{{value}}" required{{autocomplete}}{{minLength}}{{described}}>
{{error}}</div>
)html",
                {{"invalid", spec.error.empty() ? Html() : render(" invalid")},
                 {"id", id},
                 {"label", spec.label},
                 {"hint", hint},
                 {"name", spec.name},
                 {"type", spec.type},
                 {"value", spec.type == "password" ? std::string() : spec.value},
                 {"autocomplete", autocomplete},
                 {"minLength", minLength},
                 {"described", described},
                 {"error", error}});
}

Html hiddenField(std::string name, std::string value) {
  return render(R"html(<input type="hidden" name="{{name}}" value="{{value}}">
)html",
                {{"name", std::move(name)}, {"value", std::move(value)}});
}

// The fields arrive as finished Html, usually field and hiddenField results added together, and so
// keep their tags; the action and button text are plain strings.
Html postForm(std::string action, Html fields, std::string buttonText) {
  return render(R"html(<form method="post" action="{{action}}">
{{fields}}<button type="submit">{{button}}</button>
</form>
)html",
                {{"action", std::move(action)}, {"fields", std::move(fields)}, {"button", std::move(buttonText)}});
}

Html linkRow(std::initializer_list<PageLink> links) {
  Html items;
  // An empty list still yields the nav element, with nothing inside.
  for (const auto& l : links)
    items += render(R"html(<a href="{{href}}">{{text}}</a>)html", {{"href", l.href}, {"text", l.text}});
  return render(R"html(<nav class="links">{{items}}</nav>
)html",
                {{"items", items}});
}

}  // namespace kop::cloud

#pragma once
// The one look of every HTML page the server shows: the game's colours, logo and font, a layout that
// reads on a phone and on a desktop, and the building blocks of forms. Pages are built from Html
// (html_template.h), so request and database text is escaped wherever it lands.
#include <string>

#include "html_template.h"

namespace kop::cloud {

enum class PageTone { Plain, Success, Error };

struct Page {
  std::string title;
  Html body;
  PageTone tone = PageTone::Plain;
};

// The whole document, <!DOCTYPE> to </html>.
std::string renderDocument(const Page& page);

// The Content-Security-Policy of these pages: nothing loads from anywhere, the one inline style sheet is
// allowed by its hash, forms post to this server. `formTarget` adds one more place a form may lead to
// (the social sign-in redirects to the game); it must already be a CSP source expression.
std::string pageSecurityPolicy(const std::string& formTarget = "");

// A highlighted message: what went wrong, or what went right.
Html notice(PageTone tone, std::string text);
Html paragraph(std::string text);

struct FieldSpec {
  FieldSpec(std::string fieldLabel, std::string fieldName, std::string inputType, std::string autocompleteHint)
      : label(std::move(fieldLabel)),
        name(std::move(fieldName)),
        type(std::move(inputType)),
        autocomplete(std::move(autocompleteHint)) {}
  FieldSpec& withValue(std::string v) { return value = std::move(v), *this; }
  FieldSpec& withHint(std::string v) { return hint = std::move(v), *this; }
  FieldSpec& withError(std::string v) { return error = std::move(v), *this; }
  FieldSpec& withMinLength(std::size_t n) { return minLength = n, *this; }

  std::string label;
  std::string name;
  std::string type;          // text, email, password
  std::string autocomplete;  // "username", "email", "current-password", "new-password"
  std::string value;         // shown again after an error; never used for passwords
  std::string hint;          // shown under the label, tied to the input
  std::string error;         // the problem with this field, if any
  std::size_t minLength = 0;
};
Html field(const FieldSpec& spec);
Html hiddenField(std::string name, std::string value);

// A POST form with its fields and one submit button.
Html postForm(std::string action, Html fields, std::string buttonText);

struct PageLink {
  std::string href;  // a path of this server, never text from a request
  std::string text;
};
// A row of plain links under a form ("Forgot your password?").
Html linkRow(std::initializer_list<PageLink> links);

}  // namespace kop::cloud

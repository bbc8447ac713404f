#pragma once
// Labels placed in scenes carry a text key and translate themselves when first shown. Japanese
// switches them to the special font; any other language keeps the label's own font.
#include <string>
#include <string_view>

#include "ui/localisation.h"
#include "ui/preference_access.h"

namespace kop::ui {

// What a translating label writes to; the UI tree's label node implements it.
class ITextLabel {
 public:
  virtual ~ITextLabel() = default;
  virtual void setFont(const std::string& font) = 0;
  virtual void setText(const std::string& text) = 0;
};

// The language code that selects the special font.
inline constexpr std::string_view kJapanese = "jp";

// A plain-text label.
class TextTranslator {
 public:
  // `oriFont` is the label's own font, remembered when the label is created.
  TextTranslator(std::string textKey, std::string originalFont)
      : key(std::move(textKey)), oriFont(std::move(originalFont)) {}
  virtual ~TextTranslator() = default;

  void onShown(const Localisation& texts, const IPreferences& prefs, ITextLabel& label) const;

  std::string key;
  std::string oriFont;

 protected:
  virtual const std::string& japaneseFont(const Localisation& texts) const { return texts.specialFont(); }
};

// A rich-text label: the same behaviour with the rich-text variant of the special font.
class RichTextTranslator : public TextTranslator {
 public:
  using TextTranslator::TextTranslator;

 protected:
  const std::string& japaneseFont(const Localisation& texts) const override { return texts.specialFontAsset(); }
};

}  // namespace kop::ui

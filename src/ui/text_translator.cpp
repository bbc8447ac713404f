/*
 * Chooses the label's font by exact match on the stored language code, then writes its text, empty
 * if the key is missing.
 */
#include "ui/text_translator.h"

#include "ui/preference_keys.h"

namespace kop::ui {

void TextTranslator::onShown(const Localisation& texts, const IPreferences& prefs, ITextLabel& label) const {
  const bool japanese = prefs.getString(prefs::kLanguage) == kJapanese;
  label.setFont(japanese ? japaneseFont(texts) : oriFont);
  label.setText(texts.labelText(key));
}

}  // namespace kop::ui

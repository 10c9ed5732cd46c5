#pragma once
// The caption editor's own texts: what the program shows when it runs without a language table (its
// title, the panel titles, the tool palette, the menu, the dialogs). Panels read their own texts from
// the language table only.
#include <QString>

#include <memory>

namespace platform {
class Lexicon;
}

namespace glyphos {

// The table, parsed once; any thread may read it.
std::shared_ptr<const platform::Lexicon> GlyphosOwnTexts();

// The language table file of a Language value: 2 Lexipat.lang (traditional Chinese), 3 Lexipen.lang
// (English), any other Lexipan.lang (simplified Chinese).
QString EditorLexiconFile(unsigned int language);

}  // namespace glyphos

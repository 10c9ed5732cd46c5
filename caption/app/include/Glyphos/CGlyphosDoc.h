#pragma once
// The caption editor's document: it holds no data. Caption packages are opened and saved by the edit
// view, never through the document; a new document always succeeds and opening one reads nothing.
namespace glyphos {

class CGlyphosDoc {
public:
    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const char16_t* /*path*/) { return true; }
};

}  // namespace glyphos

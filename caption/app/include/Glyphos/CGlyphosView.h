#pragma once
// The caption editor's central view: it holds the central tab window (tabs at the bottom), into which
// the edit view puts its page. The tab window always fills the view.
//
// GUI thread only.
#include <QWidget>

#include <optional>

class CUITabWnd;

namespace glyphos {

class CGlyphosView : public QWidget {
    Q_OBJECT
public:
    explicit CGlyphosView(QWidget* parent = nullptr);
    ~CGlyphosView() override;

    CUITabWnd* GetTabWnd() const noexcept { return m_pTabWnd; }

    // The bus message of a tool palette command (32790-32803): the insert tool's object kind with
    // DOC_EDIT_SET_TOOL, the preview toggle; nullopt for the edit tool and any other id.
    struct ToolMessage {
        int code;
        long value;
    };
    static std::optional<ToolMessage> ToolMessageOf(unsigned int command);
    // Destroys the tab window (the close does, after the panels unloaded); null afterwards.
    void DestroyTabWnd();

private:
    CUITabWnd* m_pTabWnd;  // child of the view
};

}  // namespace glyphos

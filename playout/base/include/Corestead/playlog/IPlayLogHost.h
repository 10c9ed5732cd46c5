#pragma once
// What the as-run play log needs from the program that hosts it: where the product's files live,
// the interface language and texts, the diagnostic log, and a way to show a page to the operator.
// The host frame provides one (CPlayLogger's frame constructor wraps it); tests and tools give their
// own.
//
// Threads: every method may be called from the logger's two threads and from the engine threads
// that write entries; none of them may call back into the logger.
#include <QString>

class IPlayLogHost {
public:
    virtual ~IPlayLogHost() = default;

    // The product's root folder as a native absolute path without trailing "/"; empty when unknown.
    virtual QString GetRootFolder() const = 0;
    // 0 Simplified Chinese, 1 Traditional Chinese, 2 English.
    virtual int GetLanguage() const = 0;
    // The interface text of that number in the current language; empty when there is none.
    virtual QString LoadText(unsigned int id) const = 0;
    // The display name of a play mode (0 to 5); empty for any other number.
    virtual QString GetPlayModeName(int mode) const = 0;
    // One line of the diagnostic log.
    virtual void LogInfo(const QString& tag, const QString& text) = 0;
    virtual void LogError(const QString& tag, const QString& text) = 0;
    // Shows the page in the desktop's web browser. Must not wait for the user-interface thread: the
    // logger's export thread calls it, and the user-interface thread may be waiting for that thread.
    virtual void BrowseHtmlFile(const QString& path) = 0;
};

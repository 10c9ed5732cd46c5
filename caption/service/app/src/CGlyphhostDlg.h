#pragma once
// The render service's main window and the owner of everything the service runs: the channels, the
// dispatcher, the service thread and the transport server. Hidden at start; the tray icon shows it.
#include "Glyphhost/CCgCommandDispatcher.h"
#include "Glyphhost/CGlyphhostChannels.h"
#include "Glyphhost/GlyphhostLog.h"

#include "Ferrylink/CFerrylinkServer.h"

#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <memory>
#include <mutex>

class QLineEdit;

namespace glyphhost {

struct GlyphhostOptions {
    QString folder;      // where RuDiz.cfg, Log and the lock file are: the program's folder on air
    int port1 = 11016;   // 0 picks a free port
    int port2 = 11018;
    std::string prefix;  // in front of every named object's name (tests)
};

// The log page: one line per text, the limit rule, and the file.
class CLogDlg final : public QWidget {
    Q_OBJECT
public:
    explicit CLogDlg(QWidget* parent);
    // Any thread: the text reaches the page (and the file) on the GUI thread; empty texts are dropped.
    void PostLogText(const QString& text);
    CGlyphhostLogger& Logger() { return m_logger; }

private:
    Q_INVOKABLE void OnLogText(const QString& text);
    QPlainTextEdit* m_edit = nullptr;
    CGlyphhostLogger m_logger;
    CRepeatedLineGate m_repeats;  // any thread
};

// The service thread's side: takes packs one at a time from the transport queue; the animation
// timers of the renderers tick between them on the same loop.
class CServiceWorker final : public QObject {
    Q_OBJECT
public:
    CServiceWorker(std::shared_ptr<CFerrylinkQueue> queue, CCgCommandDispatcher& dispatcher);
    Q_INVOKABLE void Drain();

private:
    std::shared_ptr<CFerrylinkQueue> m_queue;
    CCgCommandDispatcher& m_dispatcher;
};

class CGlyphhostDlg final : public QWidget {
    Q_OBJECT
public:
    explicit CGlyphhostDlg(GlyphhostOptions options);
    ~CGlyphhostDlg() override;

    // Start-up in the service's order; false when the server could not start (the program runs on).
    bool Start();
    // "Exit": every channel released, the tray icon gone, the log closed, the event loop ended (0).
    void OnExit();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool StartServer();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void Log(const QString& text) { m_logPage->PostLogText(text); }

    GlyphhostOptions m_options;
    CLogDlg* m_logPage = nullptr;
    QLineEdit* m_addresses = nullptr;
    QLineEdit* m_port = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_serverStarted = false;
    bool m_exited = false;
    std::mutex m_serviceLock;
    std::shared_ptr<CFerrylinkQueue> m_queue = std::make_shared<CFerrylinkQueue>();
    std::unique_ptr<CGlyphhostChannels> m_channels;
    std::unique_ptr<CCgCommandDispatcher> m_dispatcher;
    QThread m_serviceThread;
    CServiceWorker* m_worker = nullptr;  // lives on m_serviceThread
    CFerrylinkServer m_server;           // last: closed before the channels it reaches go
};

}  // namespace glyphhost

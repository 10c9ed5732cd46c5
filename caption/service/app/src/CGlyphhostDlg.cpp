#include "CGlyphhostDlg.h"

#include "Ferrylink/NetCardInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace glyphhost {

// ---- log page ----

CLogDlg::CLogDlg(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    m_edit->setObjectName(QStringLiteral("LogEdit"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    layout->addWidget(m_edit);
    layout->addWidget(clear, 0, Qt::AlignRight);
    connect(clear, &QPushButton::clicked, m_edit, &QPlainTextEdit::clear);  // the file keeps its lines
}

void CLogDlg::PostLogText(const QString& text)
{
    if (text.isEmpty())
        return;
    // Folded here, before anything is queued: a flood of one line must not fill the GUI thread's
    // queue any more than the file.
    for (const QString& line : m_repeats.Filter(text))
        QMetaObject::invokeMethod(this, "OnLogText", Qt::QueuedConnection, Q_ARG(QString, line));
}

void CLogDlg::OnLogText(const QString& text)
{
    const QString page = AppendLogPageLine(m_edit->toPlainText(), FormatLogPageLine(text, QDateTime::currentDateTime()));
    m_edit->setPlainText(page);
    m_edit->moveCursor(QTextCursor::End);
    m_logger.WriteLog(text);
}

// ---- service thread ----

CServiceWorker::CServiceWorker(std::shared_ptr<CFerrylinkQueue> queue, CCgCommandDispatcher& dispatcher)
    : m_queue(std::move(queue)), m_dispatcher(dispatcher)
{
}

void CServiceWorker::Drain()
{
    // One pack per turn of the loop, so animation timers run between packs.
    if (auto request = m_queue->TryPop()) {
        m_dispatcher.OnCgCommand(request->Pack());
        request->Complete();
    }
    if (m_queue->Size() > 0)
        QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

// ---- main window ----

CGlyphhostDlg::CGlyphhostDlg(GlyphhostOptions options) : m_options(std::move(options))
{
    setWindowTitle(QStringLiteral("Glyphhost - Norvale"));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    auto* tabs = new QTabWidget(this);
    auto* system = new QWidget(tabs);
    {
        auto* layout = new QVBoxLayout(system);
        auto* row1 = new QHBoxLayout;
        m_addresses = new QLineEdit(system);
        m_addresses->setReadOnly(true);
        row1->addWidget(new QLabel(QStringLiteral("Local IP:"), system));
        row1->addWidget(m_addresses);
        auto* row2 = new QHBoxLayout;
        m_port = new QLineEdit(system);
        m_port->setReadOnly(true);
        row2->addWidget(new QLabel(QStringLiteral("Local Port:"), system));
        row2->addWidget(m_port);
        layout->addLayout(row1);
        layout->addLayout(row2);
        layout->addStretch();
    }
    m_logPage = new CLogDlg(tabs);
    tabs->addTab(system, QStringLiteral("SystemInfo"));
    tabs->addTab(m_logPage, QStringLiteral("LogInfo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(520, 360);
}

CGlyphhostDlg::~CGlyphhostDlg()
{
    OnExit();
    m_dispatcher.reset();
    m_channels.reset();
}

bool CGlyphhostDlg::Start()
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(windowIcon(), this);
        m_tray->setToolTip(QStringLiteral("Glyphhost"));
        auto* menu = new QMenu(this);
        menu->addAction(QStringLiteral("Exit"), this, &CGlyphhostDlg::OnExit);
        m_tray->setContextMenu(menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, &CGlyphhostDlg::OnTrayActivated);
        m_tray->show();
    }
    if (!m_logPage->Logger().Open(m_options.folder)) {
        // Not modal: the service must start whether or not anyone answers the box.
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8("日志"),
                                    QString::fromUtf8("无法创建日志目录"), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    Log(QStringLiteral("Initial UI end"));
    if (!m_tray)
        Log(QStringLiteral("No system tray: the service runs without a tray icon"));

    tagNetCardInfo info{};
    GetNetAddrInfo(&info);
    m_addresses->setText(QString::fromUtf16(info.text));
    m_port->setText(QString::number(m_options.port1));

    const int textOrder = ReadTextOrderSetting(QDir(m_options.folder).filePath(QStringLiteral("RuDiz.cfg")));
    m_channels = std::make_unique<CGlyphhostChannels>(
        m_serviceLock, [this](std::int32_t key) { m_server.CloseConnection(key); }, m_options.prefix,
        [this](const QString& text) { Log(text); });
    m_dispatcher = std::make_unique<CCgCommandDispatcher>(*m_channels, m_serviceLock,
                                                          [this](const QString& text) { Log(text); });
    m_channels->InitCgChannels(textOrder);
    return StartServer();
}

bool CGlyphhostDlg::StartServer()
{
    if (m_serverStarted)
        return false;
    Log(QStringLiteral("Start message receiving thread"));
    m_worker = new CServiceWorker(m_queue, *m_dispatcher);
    m_worker->moveToThread(&m_serviceThread);
    connect(&m_serviceThread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_serviceThread.setObjectName(QStringLiteral("Glyphhost service"));
    m_serviceThread.start();
    // Wait until the thread runs its event loop: its dispatcher takes descriptors of its own as it
    // starts, and the ready line below tells clients that every part of the service is up.
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
    CServiceWorker* worker = m_worker;
    m_queue->SetNotify([worker] { QMetaObject::invokeMethod(worker, "Drain", Qt::QueuedConnection); });
    Log(QStringLiteral("Set thread ID"));
    m_server.SetThreadId(m_queue);
    if (m_server.StartSvr(m_options.port1, m_options.port2) != 0) {
        Log(QStringLiteral("Start server failure!"));
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"),
                                    QStringLiteral("Start server failure!"), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return false;
    }
    m_serverStarted = true;
    m_port->setText(QString::number(m_server.GetPort(0)));
    Log(QStringLiteral("Start Server"));
    // Tests and the caption plug-in's starter read the ports from here.
    std::printf("Glyphhost listening %d %d\n", m_server.GetPort(0), m_server.GetPort(1));
    std::fflush(stdout);
    return true;
}

void CGlyphhostDlg::OnExit()
{
    if (m_exited)
        return;
    m_exited = true;
    if (m_channels) {
        // Renderer calls belong on the service thread, where their animation timers live.
        if (m_serviceThread.isRunning())
            QMetaObject::invokeMethod(m_worker, [this] { m_channels->FreeAllCgChannels(); },
                                      Qt::BlockingQueuedConnection);
        else
            m_channels->FreeAllCgChannels();
    }
    m_serviceThread.quit();
    m_serviceThread.wait();
    if (m_tray)
        m_tray->hide();
    // The lines still queued for the log page, then the exit itself, reach the file before it closes.
    QCoreApplication::sendPostedEvents(m_logPage, QEvent::MetaCall);
    m_logPage->Logger().WriteLog(QStringLiteral("Exit: the service stops"));
    m_logPage->Logger().Close();
    QCoreApplication::exit(0);
}

void CGlyphhostDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    setVisible(!isVisible());
}

void CGlyphhostDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the service goes on until "Exit".
    if (!m_exited) {
        hide();
        event->ignore();
    }
}

void CGlyphhostDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;  // swallowed: they must not close the window
    QWidget::keyPressEvent(event);
}

void CGlyphhostDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("关于 Glyphhost(&A)..."), this, [this] {
        QMessageBox::about(this, QStringLiteral("Glyphhost"), QString::fromUtf8("Glyphhost - Norvale，1.0 版"));
    });
    menu.exec(event->globalPos());
}

}  // namespace glyphhost

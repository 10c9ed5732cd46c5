// The main frame's first show: its size and the program output window's place, kept apart from the
// layout code.
#include "Airvane/CMainFrame.h"

#include "Airvane/CProgramOutputWindow.h"
#include "Airvane/WindowPlacement.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

void CMainFrame::ShowOnStart()
{
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // No stored arrangement means a first start: with no window manager nothing would maximise the
    // window, and the default layout would be laid for its tiny initial size.
    // The program output window, when the card asks for one, keeps its own strip beside it.
    if (m_bDefaultLayoutPending && shown != nullptr)
        setGeometry(airvane::FirstStartFrameGeometry(shown->availableGeometry(),
                                                     m_programWindow ? m_programWindow->size() : QSize()));
    // A window manager maximises it over the strip; without one it keeps the area given.
    if (!m_bDefaultLayoutPending || m_programWindow == nullptr)
        showMaximized();
    else
        show();
    if (m_programWindow == nullptr)
        return;
    QList<QRect> areas;
    for (const QScreen* each : QGuiApplication::screens())
        areas << each->availableGeometry();
    const int menuBottom = geometry().top() + (menuBar() != nullptr ? menuBar()->sizeHint().height() : 0);
    const QRect place = airvane::PlaceOutputWindow(frameGeometry(), menuBottom, m_programWindow->size(), areas);
    m_programWindow->move(place.topLeft());
    m_programWindow->raise();
}

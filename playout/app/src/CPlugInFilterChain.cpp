/*
 * Loads the plug-in libraries listed in the library table and lets their message filters see input
 * and commands before Qt delivers them. LoadPlugInLibraries fills arrays indexed by table row,
 * CPlugInFilterChain turns the filters into one ordered list, and CAirvaneEventFilter offers that
 * list the events that pass its checks. The chain holds bare function pointers, so the libraries
 * must stay loaded for as long as it can be used.
 */
#include "Airvane/CPlugInFilterChain.h"

#include "Corestead/frame/CCommandEvent.h"
#include "Corestead/frame/CDCBaseOutFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <numeric>

namespace airvane {

std::array<PlugInModuleHandle, 11> PlugInLibraries::FrameModules() const
{
    // Slots without a row stay null. A slot number in the table must be below 11, the size of this
    // array.
    std::array<PlugInModuleHandle, 11> out{};
    const auto& table = PlugInLibraryTable();
    for (std::size_t row = 0; row < table.size(); ++row)
        if (table[row].frameSlot >= 0)
            out[static_cast<std::size_t>(table[row].frameSlot)] = modules[row];
    return out;
}

PlugInLibraries LoadPlugInLibraries(CDCBaseOutFrame& frame)
{
    PlugInLibraries out;
    const auto& table = PlugInLibraryTable();
    for (std::size_t row = 0; row < table.size(); ++row) {
        if (!table[row].plugInFolder)
            continue;  // the settings library is part of the program and has no filter
        // The input preview's four rows share one library: opened (or found missing) once.
        std::size_t earlier = 0;
        while (earlier < row && std::strcmp(table[earlier].fileName, table[row].fileName) != 0)
            ++earlier;
        PlugInModuleHandle module = earlier < row ? out.modules[earlier]
                                                  : frame.OpenPlugInModule(QString::fromLatin1(table[row].fileName));
        out.modules[row] = module;
        // A library without this symbol leaves a null filter, which the chain skips; its module is
        // kept all the same.
        if (module != nullptr && table[row].looksUpFilter)
            out.filters[row] = reinterpret_cast<DllPreTranslateMessageFn>(::dlsym(module, "DllPreTranslateMessage"));
    }
    return out;
}

CPlugInFilterChain::CPlugInFilterChain(const std::array<DllPreTranslateMessageFn, kPlugInLibraryCount>& filters)
{
    const auto& table = PlugInLibraryTable();
    std::array<std::size_t, kPlugInLibraryCount> rows{};
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    // Places 2, 0 and 1 in rows 0, 1 and 2 sort to rows 1, 2, 0; row 1 is then dropped for its
    // place 0, so row 2 filters before row 0. Equal places keep their table order.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return table[a].fanOutPlace < table[b].fanOutPlace; });
    for (std::size_t row : rows) {
        DllPreTranslateMessageFn filter = filters[row];
        if (table[row].fanOutPlace <= 0 || filter == nullptr)
            continue;
        // One library loaded for several rows must not see the same key several times.
        if (std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end())
            continue;
        m_filters.push_back(filter);
    }
}

bool CPlugInFilterChain::Offer(QObject* receiver, QEvent* event) const
{
    // The first filter that answers non-zero takes the event, and those behind it never see it.
    for (DllPreTranslateMessageFn filter : m_filters)
        if (filter(receiver, event) != 0)
            return true;
    return false;
}

CAirvaneEventFilter::CAirvaneEventFilter(CPlugInFilterChain chain, std::function<void()> onActivity, QObject* parent)
    : QObject(parent), m_chain(std::move(chain)), m_onActivity(std::move(onActivity))
{
}

bool CAirvaneEventFilter::TakesPart(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        return true;
    default:
        return event->type() == CCommandEvent::EventType();
    }
}

bool CAirvaneEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!TakesPart(event))
        return false;
    // Input reaches the window first and is then passed on to widgets (and their parents): offering
    // it only at the window offers it once. Commands go straight to the frame.
    if (event->type() != CCommandEvent::EventType() && !watched->isWindowType())
        return false;
    // Activity counts even when a plug-in then takes the event, so this must stay ahead of the
    // offer.
    if (m_onActivity)
        m_onActivity();
    if (!m_chain.Offer(watched, event))
        return false;
    // Returning true stops delivery, so an open popup would never learn of this press and could
    // not close itself.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    return true;
}

}  // namespace airvane

/*
 * Prepares a pane or a view and hands it to a Qt parent. Pane creation settles its inputs first
 * and returns 0 before touching the pane if the pane or a main window is missing; then it sets
 * identity and size, places the pane and decides visibility. View creation goes from descriptor to
 * object to widget, and the parent owns the result.
 */
#include "Panes/PaneFunctions.h"

#include "Panes/CUIDockingBar.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QRect>

#include <memory>

namespace {

QMainWindow* FirstMainWindow()
{
    // A process with no application object, or only a QCoreApplication, has no widgets to search.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    return nullptr;
}

}  // namespace

short bcgCreateDockBar(CUIDockingBar* bar, unsigned int id, const QString& caption, QMainWindow* parent,
                       const QRect* rect, const QIcon* icon, long style, long extraStyle,
                       std::uint32_t tabbedStyle, int dock)
{
    if (bar == nullptr)
        return 0;
    if (parent == nullptr)
        parent = FirstMainWindow();
    if (parent == nullptr)
        return 0;

    const QRect geometry = rect != nullptr ? *rect : QRect(0, 0, 10, 10);
    // A style of 0 with extra 4096 gives 0x56000000 | 0x1000 = 0x56001000.
    const long windowStyle = (style == 0 ? PaneStyleDefault : style) | extraStyle;

    bar->setParent(parent);
    bar->setWindowTitle(caption);
    if (bar->objectName().isEmpty())
        bar->setObjectName(QStringLiteral("Pane_%1").arg(id));
    bar->SetCreationData(id, windowStyle, tabbedStyle);
    bar->resize(geometry.size());
    if (icon != nullptr)
        bar->setWindowIcon(*icon);

    if (dock) {
        bar->setAllowedAreas(Qt::AllDockWidgetAreas);
        parent->addDockWidget(Qt::LeftDockWidgetArea, bar);
    } else {
        bar->setFloating(true);
        bar->move(geometry.topLeft());
    }
    // Comes last because setParent hides the widget; a style without the visible bit leaves the
    // pane hidden.
    bar->setVisible((windowStyle & PaneStyleVisible) != 0);
    return 1;
}

QWidget* CreateOnlyView(const CRuntimeClass* cls, QWidget* parent, const QRect* rect)
{
    if (cls == nullptr)
        return nullptr;
    std::unique_ptr<CRuntimeObject> object(cls->CreateObject());
    // QWidget and CRuntimeObject are unrelated bases, so only a run-time cast can cross between
    // them. On failure the unique_ptr deletes the object.
    auto* view = dynamic_cast<QWidget*>(object.get());
    if (view == nullptr)
        return nullptr;
    object.release();  // from here the view belongs to its parent
    view->setParent(parent);
    view->setGeometry(rect != nullptr ? *rect : QRect());
    view->setVisible(true);
    return view;
}

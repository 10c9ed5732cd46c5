// The font panel stand-in on a recording host: it shows the selected text object's font record
// without calling anything, and the designer's edits reach the host's text setters.
#include "Facemold/view/CFacemoldWnd.h"
#include "Facemold/view/FacemoldView.h"

#include "Panekit/PanelBus.h"
#include "PanekitTesting/RecordingHost.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace facemold;
using panekit_testing::HostCall;
using panekit_testing::RecordingHost;

namespace {

// Face and height are the values the test varies, so that it can tell which record is shown.
FontAttrInfo Record(const char16_t* face, int height)
{
    FontAttrInfo info;
    // The + 1 copies the terminator too; the face must leave room for it in faceName.
    std::char_traits<char16_t>::copy(info.faceName, face, std::char_traits<char16_t>::length(face) + 1);
    info.width = 30;
    info.height = height;
    info.textColor = 0x00645E24;
    info.textAlpha = 255;
    info.edgeColor = 0x00FFFFFF;
    info.edgeWidth = 3;
    info.edgeAlpha = 200;
    return info;
}

}  // namespace

TEST(FacemoldPanel, ShowsTheSelectionAndSendsOnlyTheDesignersEdits)
{
    RecordingHost host;
    CFacemoldWnd panel;
    // The title must be there before Load, which passes it on for the pane.
    panel.SetInfo(2, QStringLiteral("Facemold.dll"), QStringLiteral("Font"), nullptr, nullptr);
    ASSERT_EQ(panel.Load(&host), 0);
    ASSERT_NE(panel.View(), nullptr);
    EXPECT_EQ(host.GetBarCount(), 1);
    FacemoldView& view = *panel.View();
    EXPECT_FALSE(view.isEnabled());  // nothing selected yet
    // The key press further down needs a second entry to move to.
    ASSERT_GE(view.FaceList()->count(), 2);

    FontAttrInfo first = Record(u"黑体", 40);
    panel._DocProc(DOC_FONT_SHOW_OBJECT, reinterpret_cast<long>(&first));
    FontAttrInfo old = Record(u"Old Face", 24);  // a face the table does not name is still shown
    panel._DocProc(DOC_FONT_SHOW_OBJECT, reinterpret_cast<long>(&old));
    EXPECT_EQ(view.FaceList()->currentText(), "Old Face");
    // Going back to the first record moves the selection off the last entry, where Old Face was
    // added.
    panel._DocProc(DOC_FONT_SHOW_OBJECT, reinterpret_cast<long>(&first));
    // Had this code been taken, the face and height below would be Old Face and 24.
    panel._DocProc(DOC_ATTR_SHOW_OBJECT, reinterpret_cast<long>(&old));  // not its code
    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(view.FaceList()->currentText(), QStringLiteral("黑体"));
    EXPECT_EQ(view.Number(FieldHeight)->value(), 40);
    EXPECT_EQ(view.Number(FieldEdgeAlpha)->value(), 200);
    // Filling the widgets three times must not look like an edit.
    EXPECT_TRUE(host.Calls().empty());

    // setValue stands in for typing, as the signal is not blocked here. 48 and 5 differ from the
    // shown 40 and 3; equal values would yield no call.
    view.Number(FieldHeight)->setValue(48);
    view.Number(FieldEdgeWidth)->setValue(5);
    // Replaces the modal dialog, which would wait for a user.
    view.SetColorChooser([](QWidget*, std::uint32_t& color) {
        color = 0x000000FF;
        return true;
    });
    view.ColorButton(FieldTextColor)->click();
    ASSERT_LT(view.FaceList()->currentIndex() + 1, view.FaceList()->count());
    const QString otherFace = view.FaceList()->itemText(view.FaceList()->currentIndex() + 1);
    // A key press is needed: setting the index from code does not emit activated, so no setter
    // would be called.
    QTest::keyClick(view.FaceList(), Qt::Key_Down);
    const std::vector<HostCall> calls = host.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (HostCall{"SetTextObjCharH", 48, 0, 0, QString()}));
    EXPECT_EQ(calls[1], (HostCall{"SetTextObjEdgeRectThickness", 5, 0, 0, QString()}));
    EXPECT_EQ(calls[2], (HostCall{"SetTextObjColor", 0xFF, 0, 0, QString()}));
    EXPECT_EQ(calls[3].op, "SetTextObjFontStyle");
    EXPECT_EQ(calls[3].text, otherFace);

    // A cancelled colour dialog changes nothing.
    host.Clear();
    // With false returned, PickColor leaves before the form or the host is reached.
    view.SetColorChooser([](QWidget*, std::uint32_t&) { return false; });
    view.ColorButton(FieldEdgeColor)->click();
    EXPECT_TRUE(host.Calls().empty());
}

TEST(FacemoldModule, ExportsThePanelFrameClass)
{
    // RTLD_NOW resolves every function at load, so a missing symbol fails here and not at a later
    // call.
    void* module = ::dlopen(FACEMOLD_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto factory = reinterpret_cast<GetPlugInRuntimeClassFn>(::dlsym(module, kGetPlugInRuntimeClassExport));
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory()->IsDerivedFrom(RUNTIME_CLASS(CDCBaseInFrame)));
    ::dlclose(module);
}

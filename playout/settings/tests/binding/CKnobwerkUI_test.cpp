/*
 * Checks how values reach the standard controls, how source numbers and row texts turn into names,
 * and what the configuration object answers without a frame. The tests need no page: each builds a
 * plain CKnobwerkUI, parser input or CKnobwerkCfg and looks at the return value together with what
 * was changed or left alone.
 */
#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/CKnobwerkUI.h"
#include "Knobwerk/binding/GridRowValues.h"

#include "Corestead/card/CNVCard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

using playout::SettingValue;
using playout::SettingValues;

namespace {

// The last argument of ShowValue decides what a check box shows: 1 sets its state from the number,
// 0 sets its caption and leaves the state alone.
TEST(ShowValue, CheckBoxShowsTheFirstValueAsItsState)
{
    CKnobwerkUI ui(nullptr);
    QCheckBox box;
    EXPECT_TRUE(ui.ShowValue(&box, {SettingValue::Int(1)}, 1));
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(ui.ShowValue(&box, {SettingValue::Int(0)}, 1));
    EXPECT_FALSE(box.isChecked());
    // A missing key reads -1: the box shows a state the operator can read (off), not an odd one.
    box.setChecked(true);
    EXPECT_TRUE(ui.ShowValue(&box, {SettingValue::I4(-1)}, 1));
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    // Show flag 0: the button's text.
    EXPECT_TRUE(ui.ShowValue(&box, {SettingValue::Text("Loop")}, 0));
    EXPECT_EQ(box.text(), "Loop");
    EXPECT_FALSE(box.isChecked());
}

TEST(ShowValue, TextControlsAndSlider)
{
    CKnobwerkUI ui(nullptr);
    QPushButton button;
    QLineEdit edit;
    QLabel label;
    QSlider slider;
    // A QSlider ends at 99 by default and would clamp the 250 shown below, so the range is widened
    // first.
    slider.setRange(0, 1000);
    EXPECT_TRUE(ui.ShowValue(&button, {SettingValue::I4(12)}, 0));
    EXPECT_EQ(button.text(), "12");
    // Just the first value of a list is shown; the second one is there to prove that it is not
    // used.
    EXPECT_TRUE(ui.ShowValue(&edit, {SettingValue::Text("127.0.0.1"), SettingValue::Text("ignored")}, 0));
    EXPECT_EQ(edit.text(), "127.0.0.1");
    EXPECT_TRUE(ui.ShowValue(&label, {SettingValue::Text("/srv/media")}, 0));
    EXPECT_EQ(label.text(), "/srv/media");
    EXPECT_TRUE(ui.ShowValue(&slider, {SettingValue::I4(250)}, 0));
    EXPECT_EQ(slider.value(), 250);
}

// Each control starts with a recognisable content, so the test can tell a control left alone from
// one that was cleared. False reports that there was nothing to show.
TEST(ShowValue, AnEmptyListLeavesTheControlAndReportsFalse)
{
    CKnobwerkUI ui(nullptr);
    QCheckBox box;
    box.setChecked(true);
    QLineEdit edit("kept");
    QLabel label("kept");
    QSlider slider;
    slider.setValue(5);
    EXPECT_FALSE(ui.ShowValue(&box, {}, 1));
    EXPECT_FALSE(ui.ShowValue(&edit, {}, 0));
    EXPECT_FALSE(ui.ShowValue(&label, {}, 0));
    EXPECT_FALSE(ui.ShowValue(&slider, {}, 0));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(edit.text(), "kept");
    EXPECT_EQ(label.text(), "kept");
    EXPECT_EQ(slider.value(), 5);
    // Other controls are left to the page models.
    QSpinBox spin;
    // For a control type the base class does not handle, and for a null control, the result is
    // true although nothing is shown.
    EXPECT_TRUE(ui.ShowValue(&spin, {}, 0));
    EXPECT_TRUE(ui.ShowValue(nullptr, {SettingValue::Int(1)}, 0));
}

// The return value tells whether the number was accepted, not whether a name was written. Number
// -1 is refused, while 3 gives true and leaves the string untouched, so callers should set the
// string to a known value beforehand.
TEST(SourceNames, NumbersNameTheFirstEntry)
{
    CKnobwerkUI ui(nullptr);
    QString name = "untouched";
    EXPECT_FALSE(ui.GetVideoSourceName(-1, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(ui.GetVideoSourceName(7, name));
    EXPECT_EQ(name, "Y-CVBS");
    EXPECT_TRUE(ui.GetAudioSourceName(18, name));
    EXPECT_EQ(name, "SDI-2") << "audio 18 is in the table twice; the first entry names it";
    name = "untouched";
    EXPECT_TRUE(ui.GetVideoSourceName(3, name));
    EXPECT_EQ(name, "untouched");
}

// Fields must be present but may be empty: "$" splits into two empty fields and is accepted, while
// "News" has one field and is refused. Fields after the second are ignored.
TEST(GridRowValues, FolderRowsNeedNameAndFolder)
{
    const auto row = playout::ParseFolderRowValue(SettingValue::Text("News$/srv/news$extra"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, "News");
    EXPECT_EQ(row->folder, "/srv/news");
    EXPECT_TRUE(playout::ParseFolderRowValue(SettingValue::Text("$")).has_value());
    EXPECT_FALSE(playout::ParseFolderRowValue(SettingValue::Text("News")).has_value());
    EXPECT_FALSE(playout::ParseFolderRowValue(SettingValue()).has_value());
}

// The prefix is put in front of the channel number for display, so input 2 becomes CH2, and the
// number is kept beside it. All four fields are required; without the enabled field there is no
// row.
TEST(GridRowValues, SwitchRowsShowThePrefixedChannels)
{
    const auto row = playout::ParseSwitchRowValue(SettingValue::Text("Studio A$2$3$1"), "CH");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, "Studio A");
    EXPECT_EQ(row->input, 2);
    EXPECT_EQ(row->output, 3);
    EXPECT_EQ(row->inputText, "CH2");
    EXPECT_EQ(row->outputText, "CH3");
    EXPECT_TRUE(row->enabled);
    EXPECT_FALSE(playout::ParseSwitchRowValue(SettingValue::Text("Studio A$2$3$0"), "CH")->enabled);
    EXPECT_FALSE(playout::ParseSwitchRowValue(SettingValue::Text("Studio A$2$3"), "CH").has_value());
}

TEST(GridRowValues, CaptureRowsNameTheirSources)
{
    CNVCard tables;
    const auto row = playout::ParseCaptureRowValue(SettingValue::Text("Cam$7$18$1"), tables);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->videoName, "Y-CVBS");
    EXPECT_EQ(row->audioName, "SDI-2");
    EXPECT_TRUE(row->enabled);
    // An unknown source number does not reject the row. It parses with an empty name, which
    // differs from a text with too few fields, where no row is returned.
    const auto unknown = playout::ParseCaptureRowValue(SettingValue::Text("Cam$3$-1$0"), tables);
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->videoName, "") << "no video source 3";
    EXPECT_EQ(unknown->audioName, "") << "-1 is no source";
    EXPECT_FALSE(unknown->enabled);
    EXPECT_FALSE(playout::ParseCaptureRowValue(SettingValue::Text("Cam$7$18"), tables).has_value());
}

// Without a frame, numbers read as -1, texts and lists as empty, and setters return 0, so callers
// need no separate path for this case.
TEST(KnobwerkCfg, WithoutAFrameAnswersAsForAMissingKey)
{
    CKnobwerkCfg cfg;
    EXPECT_EQ(cfg.GetLongValue("RunMode"), -1);
    EXPECT_EQ(cfg.GetAttrLongValue("PlayoutSwitch", "input"), -1);
    EXPECT_EQ(cfg.GetStringValue("RootDirectory"), "");
    EXPECT_EQ(cfg.SetLongValue("RunMode", 1), 0);
    EXPECT_EQ(cfg.SetStringValue("RootDirectory", "/srv"), 0);
    QStringList a, b;
    cfg.GetChildStringValue("MediaDirectoryEx", "name", a, "dir", b);
    EXPECT_TRUE(a.isEmpty());
    // Failed setters do not count as a failed save. The flag turns true only after SaveCfg itself
    // has been tried and returned 0.
    EXPECT_FALSE(cfg.HasSaveFailed());
    EXPECT_EQ(cfg.SaveCfg(), 0);
    EXPECT_TRUE(cfg.HasSaveFailed());
    // The returned lock owns nothing in this case, so code that depends on holding the document
    // has to ask owns_lock.
    EXPECT_FALSE(cfg.LockDocument().owns_lock());
}

}  // namespace

/*
 * Checks how a setting moves values between its edited, applied and saved copies, and which
 * callbacks each move fires. A recording model stands in for a page: it loads from and saves to a
 * list in memory and logs every callback. The table-driven test replays sequences of steps and
 * compares the log and all three copies after each one. The separate tests cover change detection,
 * what the control shows, failed loads, checks and the order of settings.
 */
#include "Knobwerk/binding/CKnobwerkData.h"
#include "Knobwerk/binding/CKnobwerkUI.h"
#include "Knobwerk/binding/KnobwerkNotify.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using playout::SettingValue;
using playout::SettingValues;

namespace {

// A page model with one setting whose callbacks write what they were called with into a log.
class RecordingModel : public CKnobwerkUI {
public:
    // The sink writes to a member that is constructed after the base class, so it can be called
    // only once the model is complete.
    RecordingModel() : CKnobwerkUI(nullptr, [this](int code, long) { notifications.push_back(code); }) {}

    void Init(QWidget* control, SettingValues defaults, SettingValues stored)
    {
        // Set before setting.Init, because the load callback runs inside that call and reads it.
        m_stored = std::move(stored);
        setting.Init(
            this, control, std::move(defaults),
            [this](SettingValues& out) {
                log.push_back("load");
                out = m_stored;
                return true;
            },
            [this](SettingValues& values) {
                log.push_back("save");
                m_stored = values;
                return true;
            },
            [this](SettingValues&, int reason) {
                // The reason number becomes part of the entry, so the tables can tell an apply,
                // logged as notify2, from an OK, logged as notify3, or a cancel, logged as
                // notify4.
                log.push_back("notify" + std::to_string(reason));
                return true;
            },
            0);
    }

    CKnobwerkData setting;
    std::vector<std::string> log;
    std::vector<int> notifications;
    SettingValues m_stored;
};

SettingValues T(const char* text) { return {SettingValue::Text(text)}; }

// Edit goes through the model's OnEdited as a control's change would; the other steps call the
// setting directly.
enum class Step { Edit, Restore, Apply, OK, Cancel };

// One step with the complete state expected after it. An empty callbacks list is a check too: it
// requires that nothing fired.
struct StepCase {
    Step step;
    SettingValues edit;                    // for Edit
    std::vector<std::string> callbacks;    // fired by this step, in order
    SettingValues edited, applied, saved;  // after the step
};

struct SequenceCase {
    const char* label;
    std::vector<StepCase> steps;
};

class SettingStateTable : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SettingStateTable, CopiesAndCallbacksFollowEachStep)
{
    RecordingModel model;
    model.Init(nullptr, T("default"), T("stored"));
    ASSERT_EQ(model.log, (std::vector<std::string>{"load", "notify0"})) << "Init loads, then pushes with reason 0";
    EXPECT_EQ(model.setting.GetEdited(), T("stored"));
    EXPECT_EQ(model.setting.GetApplied(), T("stored"));
    EXPECT_EQ(model.setting.GetSaved(), T("stored"));

    int n = 0;
    for (const StepCase& s : GetParam().steps) {
        // Cleared for each step, so the expected callbacks cover that step alone and not the ones
        // before it.
        model.log.clear();
        switch (s.step) {
        case Step::Edit: model.OnEdited(&model.setting, s.edit); break;
        case Step::Restore: model.setting.RestoreDefault(); break;
        case Step::Apply: model.setting.Apply(); break;
        case Step::OK: model.setting.OK(); break;
        case Step::Cancel: model.setting.Cancel(); break;
        }
        // All sequences share these assertions, so the label and a step number counted from 1 are
        // needed to find the failing row.
        const std::string where = std::string(GetParam().label) + ", step " + std::to_string(++n);
        EXPECT_EQ(model.log, s.callbacks) << where;
        EXPECT_EQ(model.setting.GetEdited(), s.edited) << where;
        EXPECT_EQ(model.setting.GetApplied(), s.applied) << where;
        EXPECT_EQ(model.setting.GetSaved(), s.saved) << where;
    }
}

using V = std::vector<std::string>;

// The sequences show that each step acts on differences between the copies. After edit "a" and
// Apply, edited and applied are "a" and saved is "stored", so a second Apply fires nothing and OK
// fires only save. Without that Apply, OK first pushes with reason 3 and then saves. Cancel pushes
// the saved value back only if an applied value differs from it; an edit that was never applied is
// simply dropped.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SettingStateTable,
    ::testing::Values(
        SequenceCase{"edit, apply, ok: ok only saves",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::Apply, {}, V{"notify2"}, T("a"), T("a"), T("stored")},
                      {Step::Apply, {}, {}, T("a"), T("a"), T("stored")},
                      {Step::OK, {}, V{"save"}, T("a"), T("a"), T("a")}}},
        SequenceCase{"edit, ok: push then save",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::OK, {}, V{"notify3", "save"}, T("a"), T("a"), T("a")}}},
        SequenceCase{"cancel after ok does nothing",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::OK, {}, V{"notify3", "save"}, T("a"), T("a"), T("a")},
                      {Step::Cancel, {}, {}, T("a"), T("a"), T("a")}}},
        SequenceCase{"cancel after apply pushes the saved value and drops the edit",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::Apply, {}, V{"notify2"}, T("a"), T("a"), T("stored")},
                      {Step::Cancel, {}, V{"notify4"}, T("stored"), T("stored"), T("stored")},
                      {Step::Apply, {}, {}, T("stored"), T("stored"), T("stored")}}},
        SequenceCase{"cancel of an unapplied edit pushes nothing, and a later apply sends nothing stale",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::Cancel, {}, {}, T("stored"), T("stored"), T("stored")},
                      {Step::Apply, {}, {}, T("stored"), T("stored"), T("stored")}}},
        SequenceCase{"restore edits only; ok pushes and saves the defaults",
                     {{Step::Restore, {}, {}, T("default"), T("stored"), T("stored")},
                      {Step::Restore, {}, {}, T("default"), T("stored"), T("stored")},
                      {Step::OK, {}, V{"notify3", "save"}, T("default"), T("default"), T("default")}}},
        SequenceCase{"an edit back to the stored value applies nothing",
                     {{Step::Edit, T("a"), {}, T("a"), T("stored"), T("stored")},
                      {Step::Edit, T("stored"), {}, T("stored"), T("stored"), T("stored")},
                      {Step::OK, {}, {}, T("stored"), T("stored"), T("stored")}}},
        SequenceCase{"an integer edit of a text setting is a change",
                     {{Step::Edit, {SettingValue::Int(1)}, {}, {SettingValue::Int(1)}, T("stored"), T("stored")},
                      {Step::OK, {}, V{"notify3", "save"}, {SettingValue::Int(1)}, {SettingValue::Int(1)},
                       {SettingValue::Int(1)}}}}));

// A new edit is compared with the last edited value, not with the applied one. The first "a"
// replaces "stored" and notifies, the second changes nothing, and going back to "stored" differs
// from "a" and notifies again: two notifications for three calls.
TEST(SettingEdits, ApplyIsEnabledOnceForTheSameValueTwice)
{
    RecordingModel model;
    model.Init(nullptr, T("d"), T("stored"));
    model.OnEdited(&model.setting, T("a"));
    model.OnEdited(&model.setting, T("a"));
    model.OnEdited(&model.setting, T("stored"));  // back to the applied value: still a change
    EXPECT_EQ(model.notifications, (std::vector<int>{KNOBWERK_NOTIFY_ENABLE_APPLY, KNOBWERK_NOTIFY_ENABLE_APPLY}));
}

// SetEdited returns whether the value changed, and the kind is part of the value. Text "1" to Int
// 1 is a change, Int 1 to I4 1 is another, and only the repeated I4 1 is none.
TEST(SettingEdits, TextOneAndIntegerOneDiffer)
{
    RecordingModel model;
    model.Init(nullptr, T("0"), T("1"));
    EXPECT_TRUE(model.setting.SetEdited({SettingValue::Int(1)}));
    EXPECT_TRUE(model.setting.SetEdited({SettingValue::I4(1)}));
    EXPECT_FALSE(model.setting.SetEdited({SettingValue::I4(1)}));
}

TEST(SettingEdits, RestoreOnTheDefaultLeavesTheControlAlone)
{
    QLineEdit edit;
    RecordingModel model;
    model.Init(&edit, T("default"), T("default"));
    EXPECT_EQ(edit.text(), "default");
    // Changes the control without telling the setting, whose edited copy therefore still equals
    // the default. RestoreDefault sees no difference, returns false and does not rewrite the text.
    edit.setText("typed");
    EXPECT_FALSE(model.setting.RestoreDefault());
    EXPECT_EQ(edit.text(), "typed");

    // Once the edit is reported, the edited copy differs from the default, so restoring returns
    // true and refreshes the control.
    model.OnEdited(&model.setting, T("typed"));
    EXPECT_TRUE(model.setting.RestoreDefault());
    EXPECT_EQ(edit.text(), "default");
}

// Cancel has to refresh the control as well as the edited copy, even though this edit was never
// applied.
TEST(SettingEdits, CancelShowsTheSavedValueAgain)
{
    QLineEdit edit;
    RecordingModel model;
    model.Init(&edit, T("default"), T("stored"));
    edit.setText("typed");
    model.OnEdited(&model.setting, T("typed"));
    model.setting.Cancel();
    EXPECT_EQ(edit.text(), "stored");
}

// The load callback fails without touching its output, so the copies start empty. The default "d"
// is not used in its place; it takes RestoreDefault to bring it in. The save and notify callbacks
// are left empty here, which Init accepts.
TEST(SettingEdits, FailedLoadStartsFromWhatItLeft)
{
    RecordingModel model;
    CKnobwerkData setting;
    setting.Init(
        &model, nullptr, T("d"), [](SettingValues&) { return false; }, {}, {}, 0);
    EXPECT_TRUE(setting.GetSaved().empty());
    EXPECT_TRUE(setting.GetEdited().empty());
}

// CheckSettings questions edited values only. The setting named stored loads "bad", which its own
// check would refuse, yet nothing is reported until second is edited to "bad". The problem then
// carries that setting's address, its name and the text its check returned; an empty text means
// the value is accepted.
TEST(SettingChecks, TheFirstRefusingSettingOfThePageIsReported)
{
    RecordingModel model;
    model.Init(nullptr, T("d"), T("stored"));
    CKnobwerkData second;
    second.Init(&model, nullptr, T("d"), [](SettingValues& out) { out = T("x"); return true; }, {}, {}, 0);
    second.SetName("Port");
    second.SetCheck([](const SettingValues& v) { return v == T("bad") ? QString("not a port") : QString(); });

    CKnobwerkData stored;
    stored.Init(&model, nullptr, T("d"), [](SettingValues& out) { out = T("bad"); return true; }, {}, {}, 0);
    stored.SetCheck([](const SettingValues& v) { return v == T("bad") ? QString("refused") : QString(); });
    EXPECT_EQ(model.CheckSettings().setting, nullptr) << "a value already in the file is not questioned";
    model.OnEdited(&second, T("bad"));
    const SettingProblem problem = model.CheckSettings();
    EXPECT_EQ(problem.setting, &second);
    EXPECT_EQ(problem.settingName, "Port");
    EXPECT_EQ(problem.reason, "not a port");
}

// Settings are numbered from 1 in the order of their first Init on the model. Running Init again
// on the first one must not move it behind second or list it twice, since GetSetting3 would then
// no longer be null.
TEST(SettingOrder, GetSettingFollowsMemberOrderAndIsNullPastTheEnd)
{
    RecordingModel model;
    model.Init(nullptr, T("d"), T("s"));
    CKnobwerkData second;
    second.Init(&model, nullptr, T("d"), {}, {}, {}, 0);
    model.setting.Init(&model, nullptr, T("d"), {}, {}, {}, 0);  // re-initialised: keeps its place
    EXPECT_EQ(model.GetSetting1(), &model.setting);
    EXPECT_EQ(model.GetSetting2(), &second);
    EXPECT_EQ(model.GetSetting3(), nullptr);
    EXPECT_EQ(model.GetSetting5(), nullptr);
}

}  // namespace

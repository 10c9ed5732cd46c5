#pragma once
// A host frame over a temporary run folder for one settings page at a time, with the page's
// notifications recorded instead of going to a dialog.
#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"

#include "support/KnobwerkTestSupport.h"

#include "Vexmira/VexmiraTest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace knobwerk_test {

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_bNeedRestart = false;
        g_bSwitchSettingsChanged = false;
        g_bControllerSettingsChanged = false;
    }
    void TearDown() override
    {
        g_KnobwerkCfg.SetFrame(nullptr);
        if (m_bSoftwareCard)
            VexmiraTest_Reset();
    }

    // A frame on the software card whose cards come from `inventory` (the text of a Vexmira.ini
    // written into the run folder).
    void MakeFrameOnSoftwareCard(const std::string& keys, const std::string& inventory)
    {
        airvane_test::WriteFileBytes(folder.Path() / "Vexmira.ini", inventory);
        ASSERT_EQ(VexmiraTest_LoadInventory((folder.Path() / "Vexmira.ini").c_str()), NV_OK);
        m_bSoftwareCard = true;
        folder.WriteConfig(keys);
        frame = std::make_unique<RecordingFrame>(folder.Folder(), nullptr);
        g_KnobwerkCfg.SetFrame(frame.get());
        // What the dialog does when it opens.
        frame->m_card.GetTotalCardInfo();
        for (int direction : {0, 1})
            for (int type : {0, 1})
                frame->m_card.GetAllCh(direction, type);
    }

    // A frame over `keys`; the configuration accessor points at it, as the dialog does.
    void MakeFrame(const std::string& keys)
    {
        folder.WriteConfig(keys);
        frame = std::make_unique<RecordingFrame>(folder.Folder(), card);
        g_KnobwerkCfg.SetFrame(frame.get());
        for (platform::Event& event : frame->m_hSettingsEvent)
            event.Reset();
    }

    std::function<void(int, long)> Sink()
    {
        return [this](int code, long value) { notifications.emplace_back(code, value); };
    }

    std::string Config() const { return folder.ReadConfig(); }
    bool ConfigHas(const std::string& text) const { return Config().find(text) != std::string::npos; }

    RunFolder folder;
    std::shared_ptr<playout::fakes::RecordingCardLibrary> card = std::make_shared<playout::fakes::RecordingCardLibrary>();
    std::unique_ptr<RecordingFrame> frame;
    std::vector<std::pair<int, long>> notifications;
    bool m_bSoftwareCard = false;
};

}  // namespace knobwerk_test

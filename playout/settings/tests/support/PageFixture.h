#pragma once
// A host frame over a temporary run folder for one settings page at a time, with the page's
// notifications recorded instead of going to a dialog.
#include "Knobwerk/binding/CKnobwerkCfg.h"
#include "Knobwerk/binding/KnobwerkNotify.h"

#include "support/KnobwerkTestSupport.h"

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
    void TearDown() override { g_KnobwerkCfg.SetFrame(nullptr); }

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
};

}  // namespace knobwerk_test

/*
 * Base behaviour shared by the settings pages: CheckPage defers to the page's model when it has
 * one, and PostNotify does nothing without a sink.
 */
#include "Knobwerk/dialog/CKnobwerkPage.h"

CKnobwerkPage::CKnobwerkPage(CDCBaseOutFrame* frame, KnobwerkNotifySink sink, QWidget* parent)
    : QWidget(parent), m_pFrame(frame), m_sink(std::move(sink))
{
}

CKnobwerkPage::~CKnobwerkPage() = default;

SettingProblem CKnobwerkPage::CheckPage(KnobwerkCheckStep /*step*/)
{
    if (CKnobwerkUI* model = GetModel())
        return model->CheckSettings();
    return {};
}

void CKnobwerkPage::PostNotify(int code, long value) const
{
    if (m_sink)
        m_sink(code, value);
}

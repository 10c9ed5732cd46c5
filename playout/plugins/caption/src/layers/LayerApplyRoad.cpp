#include "Capsway/layers/LayerApplyRoad.h"

#include "Capsway/link/ICgRenderLink.h"
#include "Figmora/ContentListBlock.h"
#include "Figmora/FontAtrribute.h"
#include "Figmora/Obj_TimeControl.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace capsway {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.capsway.layers");
}

// The flag field of the attributes, written in place: every other byte goes as the layer built it.
void SetContentListFlag(Logo_Update_Param& staging, std::uint32_t flag)
{
    for (std::size_t i = 0; i < 4; ++i)
        staging.attributes[FontAtrribute::kOffsetContentList + i] = static_cast<std::uint8_t>(flag >> (8 * i));
}

}  // namespace

CLayerApplyRoad::CLayerApplyRoad(ICgRenderLink& link, QString layerName, ApplyRoadHooks hooks)
    : m_link(link), m_layerName(std::move(layerName)), m_hooks(std::move(hooks))
{
}

ApplyOutcome CLayerApplyRoad::Refuse(const QString& message)
{
    LOG4CPLUS_INFO(Logger(), "[" << m_layerName.toStdString() << "] apply refused: " << message.toStdString());
    if (m_hooks.message)
        m_hooks.message(message);
    return ApplyOutcome::Refused;
}

ApplyOutcome CLayerApplyRoad::Hide(std::int32_t logoId)
{
    if (m_created == 0)
        return Done(ApplyOutcome::Saved);  // never on air: nothing to take down
    m_link.SetShowStaging(logoId, 0);
    const int sent = m_link.SendCommand(kCmdShowLogo);
    const int status = m_link.LastReplyStatus();
    if (sent != 0 || status != 0)
        return NotOnAir(QStringLiteral("%1 未能隐藏（发送结果 %2，应答 %3）").arg(m_layerName).arg(sent).arg(status));
    return Done(ApplyOutcome::Hidden);
}

ApplyOutcome CLayerApplyRoad::Push(const Logo_Update_Param& descriptor, const Obj_TimeControl& list)
{
    // Checked before anything is written: the block holds no more, and a cut list would air
    // something the operator never built.
    const std::size_t bytes = figmora::ContentListBlockBytes(list);
    if (bytes > ICgRenderLink::kContentListBlockBytes) {
        LOG4CPLUS_WARN(Logger(), "[" << m_layerName.toStdString() << "] content list of " << bytes
                                     << " bytes refused: the block holds " << ICgRenderLink::kContentListBlockBytes);
        return Refuse(QStringLiteral("%1 的内容列表有 %2 字节，超过了 %3 字节的上限，未发送。")
                          .arg(m_layerName)
                          .arg(bytes)
                          .arg(ICgRenderLink::kContentListBlockBytes));
    }

    switch (m_link.WriteContentList(list)) {
    case ContentListWrite::Written:
        break;
    case ContentListWrite::TooBig:
        LOG4CPLUS_WARN(Logger(), "[" << m_layerName.toStdString() << "] content list of " << bytes
                                     << " bytes refused by the link");
        return Refuse(QStringLiteral("%1 的内容列表有 %2 字节，超过了内容列表区的大小，未发送。").arg(m_layerName).arg(bytes));
    case ContentListWrite::NoBlock:
        // Sending now would put whatever the block still holds on air.
        LOG4CPLUS_WARN(Logger(), "[" << m_layerName.toStdString()
                                     << "] no content-list block to write into; the layer was not sent");
        return NotOnAir(QStringLiteral("%1 未发送：内容列表区不可用").arg(m_layerName));
    }

    const int operation = m_created == 0 ? 1 : 2;
    Logo_Update_Param& staging = m_link.LayerStaging();
    staging = descriptor;
    staging.operation = operation;
    SetContentListFlag(staging, 1);

    const int sent = m_link.SendCommand(kCmdUpdateCgLogo);
    const int status = m_link.LastReplyStatus();

    // The flag is only ever for the list written just now.
    SetContentListFlag(m_link.LayerStaging(), 0);

    if (sent != 0 || status != 0) {
        LOG4CPLUS_WARN(Logger(), "[" << m_layerName.toStdString() << "] operation " << operation
                                     << " not taken: send " << sent << ", reply " << status);
        return NotOnAir(QStringLiteral("%1 未能上屏（发送结果 %2，应答 %3）").arg(m_layerName).arg(sent).arg(status));
    }
    // Created only now: a layer whose first push failed must go as a create next time.
    m_created = operation;
    return Done(ApplyOutcome::OnAir);
}

bool CLayerApplyRoad::Save()
{
    if (!m_hooks.save || m_hooks.save())
        return true;
    LOG4CPLUS_WARN(Logger(), "[" << m_layerName.toStdString() << "] settings could not be saved");
    if (m_hooks.notice)
        m_hooks.notice(QStringLiteral("%1 的设置未能保存").arg(m_layerName));
    return false;
}

ApplyOutcome CLayerApplyRoad::NotOnAir(const QString& why)
{
    // The values are the operator's choice even when the service did not take them.
    Save();
    if (m_hooks.notice)
        m_hooks.notice(why);
    if (m_hooks.setApplyEnabled)
        m_hooks.setApplyEnabled(true);
    return ApplyOutcome::NotOnAir;
}

ApplyOutcome CLayerApplyRoad::Done(ApplyOutcome outcome)
{
    // Unsaved values stay pending, so the operator can apply (and save) again.
    if (!Save()) {
        if (m_hooks.setApplyEnabled)
            m_hooks.setApplyEnabled(true);
        return outcome;
    }
    if (m_hooks.setApplyEnabled)
        m_hooks.setApplyEnabled(false);
    if (m_hooks.commit)
        m_hooks.commit();
    return outcome;
}

}  // namespace capsway

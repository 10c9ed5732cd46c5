/*
 * Passes reads and writes of configuration values on to the host frame, so that the settings code
 * can share one global object instead of each part holding a frame pointer. Until the dialog has
 * given it a frame, calls get a neutral answer: -1 for numbers, empty text, 0 for writes. Saving
 * is a step of its own after the writes, and a failed save leaves a flag behind for the dialog to
 * report.
 */
#include "Knobwerk/binding/CKnobwerkCfg.h"

#include "binding/KnobwerkLog.h"

#include "Corestead/frame/CDCBaseOutFrame.h"

using playout::knobwerk::Logger;
using playout::knobwerk::Utf8;

CKnobwerkCfg g_KnobwerkCfg;

// Guard of the forwarding methods: on false the caller must return its own fallback without
// touching m_pFrame. The operation name is there for the warning alone.
bool CKnobwerkCfg::Check(const char* operation) const
{
    if (m_pFrame != nullptr)
        return true;
    LOG4CPLUS_WARN(Logger(), "settings: " << operation << " without a host frame; answered as for a missing key");
    return false;
}

// Reads the attribute "value" of the key; GetAttrLongValue is the same read with an attribute of
// the caller's choice.
long CKnobwerkCfg::GetLongValue(const QString& key) const
{
    return Check("GetLongValue") ? m_pFrame->GetLongValue(key, QStringLiteral("value")) : -1;
}

long CKnobwerkCfg::GetAttrLongValue(const QString& key, const QString& attribute) const
{
    return Check("GetAttrLongValue") ? m_pFrame->GetLongValue(key, attribute) : -1;
}

int CKnobwerkCfg::SetLongValue(const QString& key, long value)
{
    return Check("SetLongValue") ? m_pFrame->SetLongValue(key, value) : 0;
}

int CKnobwerkCfg::SetAttrLongValue(const QString& key, const QString& attribute, long value)
{
    return Check("SetAttrLongValue") ? m_pFrame->SetLongValue(key, attribute, value) : 0;
}

QString CKnobwerkCfg::GetStringValue(const QString& key) const
{
    return Check("GetStringValue") ? m_pFrame->GetStringValue(key) : QString();
}

int CKnobwerkCfg::SetStringValue(const QString& key, const QString& value)
{
    return Check("SetStringValue") ? m_pFrame->SetStringValue(key, value) : 0;
}

bool CKnobwerkCfg::HasKey(const QString& key) const
{
    return Check("HasKey") && m_pFrame->m_cfgDocument.HasKey(key);
}

// Without a frame neither list is touched, so entries the caller already had in them remain.
void CKnobwerkCfg::GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                                       const QString& attribute2, QStringList& out2) const
{
    if (Check("GetChildStringValue"))
        m_pFrame->GetChildStringValue(key, attribute1, out1, attribute2, out2);
}

int CKnobwerkCfg::SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                      const QString& value1, const QString& attribute2, const QString& value2,
                                      const QString& attribute3, const QString& value3, const QString& attribute4,
                                      const QString& value4)
{
    if (!Check("SetChildStringValue"))
        return 0;
    return m_pFrame->SetChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3, value3,
                                         attribute4, value4);
}

int CKnobwerkCfg::AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                      const QString& value1, const QString& attribute2, const QString& value2)
{
    if (!Check("AddChildStringValue"))
        return 0;
    return m_pFrame->AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2);
}

int CKnobwerkCfg::AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                                      const QString& value1, const QString& attribute2, const QString& value2,
                                      const QString& attribute3, const QString& value3, const QString& attribute4,
                                      const QString& value4)
{
    if (!Check("AddChildStringValue"))
        return 0;
    return m_pFrame->AddChildStringValue(key, childTag, attribute1, value1, attribute2, value2, attribute3, value3,
                                         attribute4, value4);
}

int CKnobwerkCfg::DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                                      const QString& value)
{
    return Check("DelChildStringValue") ? m_pFrame->DelChildStringValue(key, childTag, attribute, value) : 0;
}

// Returns 0 on failure. A later success does not lower the flag, because one OK can save once per
// page: if one page's save fails and the next one's succeeds, the dialog must still report the
// failure.
int CKnobwerkCfg::SaveCfg()
{
    if (!Check("SaveCfg")) {
        m_bSaveFailed = true;
        return 0;
    }
    const int result = m_pFrame->SaveCfg();
    if (result == 0) {
        m_bSaveFailed = true;
        LOG4CPLUS_ERROR(Logger(), "settings: the configuration \"" << Utf8(GetPath())
                                                                   << "\" could not be written; the file is unchanged");
    }
    return result;
}

QString CKnobwerkCfg::GetPath() const
{
    return m_pFrame != nullptr ? m_pFrame->m_cfgDocument.GetPath() : QString();
}

// The caller must keep the returned lock in a variable for as long as it works on the document,
// since the mutex is released when the lock is destroyed. The mutex is recursive, so a thread that
// holds it may lock again. Without a frame the lock is empty and owns nothing.
std::unique_lock<std::recursive_mutex> CKnobwerkCfg::LockDocument()
{
    if (m_pFrame == nullptr)
        return {};
    return std::unique_lock<std::recursive_mutex>(m_pFrame->m_cfgDocument.m_csCfgDoc);
}

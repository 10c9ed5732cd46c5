#pragma once
// The settings library's only way to the playout configuration: every operation forwards to the host
// frame's configuration accessor of the same meaning (the frame's CConfigDocument). The set
// operations change the document in memory; SaveCfg replaces the file by a complete new one.
//
// Without a frame (a page used before the dialog set one) every operation logs and answers as for a
// missing key: texts empty, numbers -1, setters and SaveCfg FALSE. A FALSE from SaveCfg is logged
// with the file's path and remembered until ClearSaveFailure, so the dialog can show it once.
//
// Threads: the GUI thread of the settings dialog (the frame's document has its own lock).
#include <QString>
#include <QStringList>

#include <mutex>

class CDCBaseOutFrame;

class CKnobwerkCfg {
public:
    void SetFrame(CDCBaseOutFrame* frame) { m_pFrame = frame; }
    CDCBaseOutFrame* GetFrame() const { return m_pFrame; }

    long GetLongValue(const QString& key) const;
    long GetAttrLongValue(const QString& key, const QString& attribute) const;
    int SetLongValue(const QString& key, long value);
    int SetAttrLongValue(const QString& key, const QString& attribute, long value);
    QString GetStringValue(const QString& key) const;
    int SetStringValue(const QString& key, const QString& value);
    // Whether the configuration has an element for the key (false without a frame).
    bool HasKey(const QString& key) const;
    void GetChildStringValue(const QString& key, const QString& attribute1, QStringList& out1,
                             const QString& attribute2, QStringList& out2) const;
    int SetChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4);
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2);
    int AddChildStringValue(const QString& key, const QString& childTag, const QString& attribute1,
                            const QString& value1, const QString& attribute2, const QString& value2,
                            const QString& attribute3, const QString& value3, const QString& attribute4,
                            const QString& value4);
    int DelChildStringValue(const QString& key, const QString& childTag, const QString& attribute,
                            const QString& value);
    int SaveCfg();

    // The configuration file's path ("" without a frame).
    QString GetPath() const;
    // A lock on the configuration document for a change made of several calls (rows replaced as one
    // step); empty without a frame. The document's lock is recursive, so the calls inside may take it.
    std::unique_lock<std::recursive_mutex> LockDocument();

    bool HasSaveFailed() const { return m_bSaveFailed; }
    void ClearSaveFailure() { m_bSaveFailed = false; }

private:
    bool Check(const char* operation) const;

    CDCBaseOutFrame* m_pFrame = nullptr;
    bool m_bSaveFailed = false;
};

// Set by the settings dialog before any page model is built; kept after it ends.
extern CKnobwerkCfg g_KnobwerkCfg;

#pragma once
// A read-only view of the playout configuration "Airvane.cfg", used only while the program starts.
// Any thread; each read is serialised.
#include <QString>

#include <memory>
#include <mutex>

class CAirvaneCfg {
public:
    // Loads "Airvane.cfg" in `programFolder`; a missing or unreadable file leaves no root element.
    explicit CAirvaneCfg(const QString& programFolder);
    ~CAirvaneCfg();
    CAirvaneCfg(const CAirvaneCfg&) = delete;
    CAirvaneCfg& operator=(const CAirvaneCfg&) = delete;

    // -1 without a root element or without an element `key`; otherwise the attribute's value, 0 when
    // the attribute is missing or not a number.
    long GetLongValue(const QString& key, const QString& attribute);

private:
    struct Document;
    std::unique_ptr<Document> m_doc;
    std::mutex m_lock;
};

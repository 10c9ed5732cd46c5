#pragma once
// What the playlist store needs from the host frame. The host frame implements it (directly or
// through a small adapter) and must outlive the store. Every operation may be called from any
// thread: the store calls them from its callers' threads and from its own data worker.
#include <QString>

#include <string>

class IStorageHost {
public:
    virtual ~IStorageHost() = default;

    // Routes a message to the plug-in with that system name, synchronously on the calling thread.
    // The store holds none of its locks while calling it.
    virtual short SendMsg(const QString& target, short id, long wParam, long lParam) = 0;
    // Writes one line to the diagnostic log at a log level number (10000 debug, 20000 info, ...).
    virtual bool WriteLog(const QString& text, int level) = 0;
    // An information line with a tag (the calling class and operation).
    virtual int LogWriteInfoW(unsigned long number, const QString& tag, const QString& text) = 0;
    // The configured RunMode: 0 edit station without link; anything else starts the store's link side.
    virtual int GetRunMode() const = 0;
    // The configured channel name (prefix of the time-stamp dealer's debug lines).
    virtual QString GetChannelName() const = 0;
    // The master/backup link's local address and port texts.
    virtual std::string GetIP() = 0;
    virtual std::string GetPort() = 0;
    // The interface text of that number in the current language; empty when there is none. List
    // files name play modes by their texts (17012 to 17017) and may hold media paths in display form
    // (texts 10300 and 10301 name the logical roots "MediaMain" and "CGMain").
    virtual QString LoadStringW(unsigned int id) const = 0;
};

#pragma once
// Message ids that the base library sends to the playlist plug-in through the host frame's SendMsg
// (wParam and lParam as listed; pointed-to payloads live only for the duration of the call).
#include <QString>

// The playlist plug-in's system name, the target of these messages: the key the plug-in registry
// lists it under (its identity-table name; the file loaded for it is plugin/Cuefolio.so).
inline const QString kCuefolioSysName = QStringLiteral("Cuefolio.dll");

inline constexpr short BASEFRAME_UPDATE_ITEMINFO = 6001;      // const SyncItemRecord*, 0 (backup)
inline constexpr short BASEFRAME_UPDATE_ONAIR_ITEM = 6002;    // const SyncPlayMark*, 0 (backup)
inline constexpr short BASEFRAME_UPDATE_WAITING_ITEM = 6003;  // row id of the waiting item, 0 (backup)
inline constexpr short BASEFRAME_UPDATE_PLAY_STATUS = 6004;   // const SyncPlayStatusArgs*, 0 (backup)
inline constexpr short BASEFRAME_REFRESH_LIST = 7001;         // 0, 0 (playlist watchdog)
inline constexpr short BASEFRAME_MASTER_BACKUP_SWITCH = 7010; // not sent by this system
inline constexpr short BASEFRAME_NEW_LIST = 7020;             // const SyncItemRecord* (list path in mediapath)
inline constexpr short BASEFRAME_SAVE_LIST = 7021;            // const SyncItemRecord* (list name in mediapath)
inline constexpr short BASEFRAME_PEER_STATE = 7024;           // int32 from the peer (3: it became the backup)
inline constexpr short BASEFRAME_PEER_NOTIFY = 7025;          // int32 from the peer
inline constexpr short BASEFRAME_PEER_EXIT = 7026;            // int32 from the peer
inline constexpr short BASEFRAME_EXPORT_HTML = 7027;          // path of the HTML file
inline constexpr short BASEFRAME_BACKUP_DATE = 7028;          // const platform::OleDate* (backup)
inline constexpr short BASEFRAME_PEER_AUTO_SHUTDOWN = 7029;   // int32 from the peer
inline constexpr short BASEFRAME_PLAY = 7030;                 // const SyncPlayMark* (backup)
inline constexpr short BASEFRAME_PAUSE = 7031;                // const SyncPlayMark* (backup)
inline constexpr short BASEFRAME_EMERGENCY_SWITCH = 7032;     // 0 (backup)
inline constexpr short BASEFRAME_MARK = 7033;                 // const SyncPlayMark* (backup)

// Requests of the play-control clients, passed on by the play-control server (0, 0 unless listed).
inline constexpr short PLAYCONTROL_PLAY_FROM_BEGIN = 7040;
inline constexpr short PLAYCONTROL_EMERGENCY_LIST_PLAY = 7041;
inline constexpr short PLAYCONTROL_EMERGENCY_LIST_RETURN = 7042;
inline constexpr short PLAYCONTROL_GET_WAITING = 7043;  // a client connected: report the waiting program
inline constexpr short PLAYCONTROL_PLAY = 7044;
inline constexpr short PLAYCONTROL_PAUSE = 7045;
inline constexpr short PLAYCONTROL_LOOP_PLAY = 7046;    // const std::int32_t* (the client's loop flag), 0

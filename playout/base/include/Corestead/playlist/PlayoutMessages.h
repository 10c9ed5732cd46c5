#pragma once
// The one list of the numbered messages the playout product's modules exchange: SendMsg ids (routed
// by the host frame to a plug-in's _DocProc), CommDo codes, the playlist link's message types
// between the editing station and the playout machines, and the private window messages. Every
// module that sends or handles one of them uses the name given here.
//
// Calling rule of SendMsg: the host looks the target up by its plug-in file name ("Cuefolio.dll",
// "Capsway.dll", "Clockrun.dll", "Peekair.dll", "Peekreel.dll", "Dupliq.dll", "Cliprack.dll") and
// calls its _DocProc synchronously on the caller's thread. Pointers in wParam and lParam are valid
// only during the call: a receiver that needs the data later copies it. No sender reads the result.
// A message to a plug-in that is not loaded is dropped by the host.
//
// The ids that the base library itself sends to the playlist plug-in live in BaseFrameMessages.h,
// which this header includes; the records of the playlist link are encoded by PlaylistLinkPayloads.h.
#include "Corestead/playlist/BaseFrameMessages.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// ---- Plug-in file names (SendMsg targets) --------------------------------------------------------
inline const QString kCapswaySysName = QStringLiteral("Capsway.dll");
inline const QString kClockrunSysName = QStringLiteral("Clockrun.dll");
inline const QString kPeekairSysName = QStringLiteral("Peekair.dll");
inline const QString kPeekreelSysName = QStringLiteral("Peekreel.dll");
inline const QString kPeekfeedSysName = QStringLiteral("Peekfeed.dll");
inline const QString kDupliqSysName = QStringLiteral("Dupliq.dll");
inline const QString kCliprackSysName = QStringLiteral("Cliprack.dll");

// ---- Records passed by pointer ---------------------------------------------------------------------
// ProgramInfo (number, name, packed time code, packed length, play mode) is the play-control
// server's record (Corestead/control/PlayControlRecords.h); 1003, 1004 and 1023 carry it.

// CUEFOLIO_PLAY_TIMECODE: played position and remaining time of the on-air item, both packed.
struct PlayPositionInfo {
    std::uint32_t position = 0;
    std::uint32_t remaining = 0;
};

// CUEFOLIO_PREVIEW_CLIP: the playlist sends the first two texts empty.
struct PreviewClipInfo {
    QString reserved1;
    QString reserved2;
    QString mediaPath;
    std::uint32_t inPoint = 0;   // packed
    std::uint32_t outPoint = 0;  // packed
};

// PEEKREEL_ADD_CLIP: a trimmed clip from the media preview.
struct ClipRangeInfo {
    QString mediaPath;
    std::uint32_t inPoint = 0;   // packed
    std::uint32_t outPoint = 0;  // packed
    std::int32_t mode = 0;       // 0 replace, otherwise insert after
};

// The file browser's list of dropped paths (CLIPRACK_DROP_CGFILE, CLIPRACK_ADD_MEDIAFILE).
using FileDropList = QStringList;

// CLIPRACK_DROP_MEDIAFILES, _INSERT_MEDIAFILE and _REPLACE_MEDIAFILE: paths and their kind.
struct FileInsertRecord {
    QStringList paths;
    std::int32_t kind = 0;  // 0 media file, 1 capture row, 2 switcher row, 5 caption file;
                            // replace also 10, 11, 12 (as 0, 1, 2 with the caption file cleared)
};

// CLIPRACK_DRAG_OVER and CLIPRACK_DRAG_ROW carry a QPoint in screen coordinates.
using ScreenPoint = QPoint;

// The play mark, the play-status update and the item record of the backup's messages are the
// store's SyncPlayMark, SyncPlayStatusArgs and SyncItemRecord (CCuefolioStorageObjectBase.h); the
// date record of BASEFRAME_BACKUP_DATE is a platform::OleDate (12 bytes when exchanged).

// ---- SendMsg ids sent by the playlist plug-in -------------------------------------------------------
inline constexpr short CUEFOLIO_PLAY_TIMECODE = 1001;   // -> Peekair: const PlayPositionInfo*, 0
inline constexpr short CUEFOLIO_ONAIR_INFO = 1003;      // -> Clockrun: const ProgramInfo*, 0
inline constexpr short CUEFOLIO_WAITING_INFO = 1004;    // -> Clockrun: const ProgramInfo*, 0
inline constexpr short CUEFOLIO_PLAY_STATE = 1005;      // -> Peekair: packed length on start, 0 on resume
inline constexpr short CUEFOLIO_OPEN_CGFILE = 1013;     // -> Capsway: const CaptionPathPayload::data()
inline constexpr short CUEFOLIO_CLEAR_CGFILE = 1014;    // -> Capsway: 0, 0
inline constexpr short CUEFOLIO_CG_FOLDER = 1015;       // -> Cliprack: const QString*, kind 0..3
inline constexpr short CUEFOLIO_ITEM_START = 1016;      // -> Capsway: const CaptionPathPayload::data(); 0 at the end
inline constexpr short CUEFOLIO_PLAY_STOPPED = 1017;    // -> Peekair: 0, 0
inline constexpr short CUEFOLIO_MACHINE_STATE = 1018;   // -> Peekair: 1 not the backup, 0 the backup
inline constexpr short CUEFOLIO_COUNTDOWN_START = 1019; // -> Capsway: const int* seconds (copy it)
inline constexpr short CUEFOLIO_COUNTDOWN_END = 1020;   // -> Capsway: 0, 0
inline constexpr short CUEFOLIO_LIST_SAVED = 1021;      // -> Dupliq: const QString* list path
inline constexpr short CUEFOLIO_TIMED_ITEM_INFO = 1023; // -> Clockrun: const ProgramInfo* (length: seconds)
inline constexpr short CUEFOLIO_PREVIEW_CLIP = 2010;    // -> Peekreel: const PreviewClipInfo*

// The narrow (GBK) path buffers of 1013 and 1016. The caption plug-in copies the whole 260 bytes,
// so the sender always hands a zero-filled buffer of that size: a shorter buffer would be over-read.
// 1013 carries at most 254 bytes of path, 1016 at most 259; a path is cut on a character boundary.
inline constexpr std::size_t kCaptionPathBufferBytes = 260;
inline constexpr std::size_t kOpenCgFileMaxBytes = 254;
inline constexpr std::size_t kItemStartMaxBytes = 259;
using CaptionPathPayload = std::array<char, kCaptionPathBufferBytes>;

// ---- SendMsg ids received by the playlist plug-in ("Cuefolio.dll") ----------------------------------
inline constexpr short CAPSWAY_GET_COUNTDOWN = 1022;       // int* that receives the seconds
inline constexpr short CLIPRACK_DROP_MEDIAFILES = 2001;    // const FileInsertRecord*
inline constexpr short CLIPRACK_DROP_CGFILE = 2002;        // const FileDropList* (first: caption file)
inline constexpr short CLIPRACK_ADD_MEDIAFILE = 2003;      // const FileDropList*
inline constexpr short CLIPRACK_INSERT_MEDIAFILE = 2004;   // const FileInsertRecord*
inline constexpr short CLIPRACK_DRAG_OVER = 2005;          // const ScreenPoint*
inline constexpr short CLIPRACK_RESERVED = 2006;           // ignored by the playlist
inline constexpr short CLIPRACK_DRAG_ROW = 2007;           // const ScreenPoint*
inline constexpr short CLIPRACK_REPLACE_MEDIAFILE = 2008;  // const FileInsertRecord*
inline constexpr short KNOBWERK_LOOP_PLAY = 3001;          // the loop value itself
inline constexpr short PEEKREEL_ADD_CLIP = 4001;           // const ClipRangeInfo*
inline constexpr short PEEKAIR_PLAY_NEXT = 5001;
inline constexpr short PEEKAIR_EMERGENCY_SWITCH = 5002;
inline constexpr short PEEKAIR_PLAY = 5003;
inline constexpr short PEEKAIR_PAUSE = 5004;
inline constexpr short PEEKAIR_SEEK = 5005;                // target position
inline constexpr short DUPLIQ_GET_LIST_PATH = 8001;        // QString* that receives the list path
inline constexpr short BASEFRAME_LOAD_LIST_FILE = 20001;   // const QString* path of a ".ply" file

// ---- SendMsg ids between other modules -----------------------------------------------------------------
inline constexpr short DUPLIQ_SET_PATH = 2011;             // -> Dupliq: const QString* path
inline constexpr short KNOBWERK_FOLDERS_CHANGED = 3002;    // -> Cliprack: notification value

// ---- CommDo codes (answered by the playlist plug-in only) ------------------------------------------------
inline constexpr unsigned int CUEFOLIO_CMD_DROP_KIND = 2009;   // rect.left: 2 no row, 1 ".cg", else 0
inline constexpr unsigned int CUEFOLIO_CMD_GRID_RECT = 10001;  // rect: the grid in screen coordinates

// ---- Playlist link message types (little-endian; codecs in PlaylistLinkPayloads.h) -----------------------
inline constexpr int LINK_QUERY_HOT_MACHINE = 10001;     // 8 bytes
inline constexpr int LINK_HOT_MACHINE_REPLY = 10002;     // 8 bytes
inline constexpr int LINK_REBACK_MACHINE_STATE = 10003;  // no payload
inline constexpr int LINK_LIST_BEGIN = 10004;            // 12 bytes: base date
inline constexpr int LINK_LIST_ITEM = 10005;             // one ItemInfo archive
inline constexpr int LINK_LIST_END = 10006;              // 4 bytes: next global item id
inline constexpr int LINK_ENGINE_NOTIFY = 10007;         // 4 bytes: result of applying the list
inline constexpr int LINK_LIST_HEADER = 10008;           // one ItemInfo archive (list header)

// ---- Private window messages ------------------------------------------------------------------------
// Each number is private to the window that receives it; the same number means different things at
// different receivers. On Linux they are the names of queued calls and Qt event types.
inline constexpr int WM_PICTURE_INDEX = 1042;
inline constexpr int WM_VIEW_DATA = 2024;
inline constexpr int WM_VIEW_POSITION = 2025;
inline constexpr int WM_VIEW_RESET = 2026;
inline constexpr int WM_CTRL_EDIT_CHANGED = 2025;
inline constexpr int WM_CTRL_COMBO_CHANGED = 2026;
inline constexpr int WM_CTRL_COLOR_CHANGED = 2027;
inline constexpr int WM_CTRL_FONT_CHANGED = 2028;
inline constexpr int WM_CTRL_GRID_CHANGED = 2029;
inline constexpr int WM_CTRL_DATETIME_CHANGED = 2030;
inline constexpr int WM_CTRL_DATETIME_DONE = 2031;
// WM_SCRUB_SEEK (3025) and WM_SCRUB_DRAG (3026) are the time slider's own (Scrubline/ScrubMessages.h):
// one definition, so the previews can include both headers.
inline constexpr int WM_CAPSWAY_PROGRAM_NAME = 3025;
inline constexpr int WM_CAPSWAY_OPEN_CGFILE = 3026;
inline constexpr int WM_CAPSWAY_CLEAR_CGFILE = 3027;
inline constexpr int WM_CAPSWAY_COUNTDOWN = 3028;
inline constexpr int WM_FRAME_MESSAGEBOX = 3104;
inline constexpr int WM_FRAME_NOTIFYINFO = 3105;
inline constexpr int WM_FRAME_RESERVED = 11025;
// The outside load-list request (a local socket on Linux, see CLoadListServer.h).
inline constexpr int COPYDATA_LOAD_LIST = 1;
// The grid's row notifications are the grid's own (PostRowMessage and its WM_GRID_* names, with the
// grid); they travel as queued calls carrying value copies.

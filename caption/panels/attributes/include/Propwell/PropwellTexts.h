#pragma once
// The attributes panel's interface texts, by their numbers in the language tables (5000-5032). The
// panel reads them through the host's LoadStringW; a number the table lacks shows as empty.

namespace propwell {

enum PropwellText : unsigned int {
    IDS_OBJECT_ATTRIBUTES = 5000,
    IDS_GROUP_POSITION = 5001,
    IDS_CHECK_VISIBLE = 5002,
    IDS_CHECK_LOCKED = 5003,
    IDS_LABEL_FLY_DIR = 5004,
    IDS_LABEL_SPEED = 5005,
    IDS_LABEL_REPEAT = 5006,
    IDS_BUTTON_ADD = 5007,
    IDS_LABEL_TEXT_DIR = 5008,
    IDS_LABEL_TIME_FMT = 5009,
    IDS_LABEL_SHOW_FMT = 5010,
    IDS_BUTTON_DELETE = 5011,
    IDS_BUTTON_APPLY = 5012,
    IDS_COLUMN_NUMBER = 5013,
    IDS_COLUMN_INTERVAL = 5014,
    IDS_COLUMN_CONTENT = 5015,
    IDS_COLUMN_PATH = 5016,
    IDS_COLUMN_DURATION = 5017,
    IDS_COLUMN_COUNT = 5018,
    IDS_TEXT_DIR_HORIZONTAL = 5019,
    IDS_TEXT_DIR_VERTICAL = 5020,
    IDS_SHOW_ALWAYS = 5021,
    IDS_SHOW_ON_HOUR = 5022,
    IDS_SHOW_ON_HALF_HOUR = 5023,
    IDS_FLY_LEFT = 5024,
    IDS_FLY_RIGHT = 5025,
    IDS_FLY_UP = 5026,
    IDS_FLY_DOWN = 5027,
    IDS_LABEL_GRANULARITY = 5028,
    IDS_LABEL_START_TIME = 5029,
    IDS_LABEL_END_TIME = 5030,
    IDS_GROUP_TIME = 5031,
    // Asked before an Apply with no rows deletes the object.
    IDS_ASK_DELETE_EMPTY_OBJECT = 5032,
};

}  // namespace propwell

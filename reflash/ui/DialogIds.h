// Control and string numbers of the reflash dialogs. Plain integer types, so the
// Windows views can take them beside the system's own headers.
#pragma once

namespace dlg {

// Main dialog (template 102).
enum : int {
    IDC_PROGRESS = 1000,
    IDC_RELEASE_NOTES = 1005,
    IDC_START = 1006,
    IDC_ADVANCED = 1007,
    IDC_DEVICE_LABEL = 1016,
    IDC_DEVICE_NAME = 1017,
    IDC_FW_GROUP = 1018,
    IDC_CURRENT_LABEL = 1019,
    IDC_CURRENT_VERSION = 1020,
    IDC_NEW_LABEL = 1021,
    IDC_NEW_VERSION = 1022,
    IDOK_BUTTON = 1,
    IDCANCEL_BUTTON = 2,
};

// Advanced dialog (template 105).
enum : int {
    IDC_BROWSE = 1002,
    IDC_DEVICE_LIST = 1009,
    IDC_SELECT_DEVICE_LABEL = 1010,
    IDC_REFRESH = 1011,
    IDC_DEVICE_INFO_LABEL = 1012,
    IDC_DEVICE_INFO = 1013,
    IDC_FILE_INFO_LABEL = 1014,
    IDC_FILE_INFO = 1015,
    IDC_FW_FILES_LABEL = 1025,
    IDC_FW_FILES = 1026,
};

// About box (template 100).
enum : int {
    IDC_ABOUT_TITLE = 103,
    IDC_ABOUT_VERSION = 104,
};

// The about item of the window menu; system menu commands are multiples of 16.
inline constexpr unsigned int IDM_ABOUTBOX = 0x10;

// Strings.
enum : unsigned int {
    IDS_ABOUTBOX = 101,
    IDS_CAPTION = 1100,
    IDS_SELECT_DEVICE = 1101,
    IDS_REFRESH = 1102,
    IDS_DEVICE_INFO = 1103,
    IDS_BROWSE = 1105,
    IDS_FILE_INFO = 1106,
    IDS_START = 1110,
    IDS_OK = 1111,
    IDS_CANCEL = 1112,
    IDS_ADVANCED = 1113,
    IDS_RELEASE_NOTES = 1114,
    IDS_DEVICE = 1115,
    IDS_CURRENT = 1117,
    IDS_NEW = 1118,
    IDS_FW_FILES = 1119,
    IDS_FILE_INFO_BOARD = 1165,
    IDS_FILE_INFO_CREATED = 1166,
    IDS_POWER_CAPTION = 1173,
    IDS_BATTERY_LOW = 1175,
    IDS_NO_AC_STATUS = 1176,
    IDS_CONFIRM_CAPTION = 1179,
    IDS_NO_UPDATES = 1181,
    IDS_CONFIRM = 1182,
    IDS_NO_DEVICES = 1183,
    IDS_FILE_FILTER = 1186,
    IDS_SUCCEEDED = 1200,
    IDS_FAILED = 1201,
    IDS_SEND_LOG = 1202,
    IDS_SUSPENDED = 1203,
    IDS_FW_ID = 1204,
    IDS_BOARD_ID = 1205,
    IDS_ABOUT_CAPTION = 1206,
    IDS_ABOUT_VERSION = 1207,
    IDS_ABOUT_TITLE = 1208,
    IDS_UNKNOWN = 1213,
    IDS_REBOOT = 1218,
    IDS_SHUTDOWN_FAILED = 1302,
    IDS_DONT_TOUCH = 1303,
};

}  // namespace dlg

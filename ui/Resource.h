// Resource and control identifiers.
#pragma once

#include "platform/WinUser.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_PELKO_DIALOG = 102;
inline constexpr UINT IDD_SEND_REPEATEDLY = 103;
inline constexpr UINT IDS_SEND_REPEATEDLY = 104;
inline constexpr UINT IDS_STOP_SENDING = 105;
inline constexpr UINT IDR_MAINFRAME = 128;

inline constexpr int IDC_REMOTE_ADDRESS = 1000;
inline constexpr int IDC_REMOTE_PORT = 1001;
inline constexpr int IDC_LOCAL_PORT = 1002;
inline constexpr int IDC_DEVICE_LIST = 1003;
inline constexpr int IDC_MESSAGE = 1005;
inline constexpr int IDC_SEND = 1006;
inline constexpr int IDC_LOG = 1007;
inline constexpr int IDC_DISCOVER = 1008;
inline constexpr int IDC_SET_LOCAL_PORT = 1009;
inline constexpr int IDC_FRAME_ID = 1010;
inline constexpr int IDC_LOCAL_PORT_LABEL = 1011;
inline constexpr int IDC_REMOTE_ADDRESS_LABEL = 1012;
inline constexpr int IDC_REMOTE_PORT_LABEL = 1013;
inline constexpr int IDC_FRAME_ID_LABEL = 1014;
inline constexpr int IDC_REPEAT_INTERVAL_LABEL = 1015;
inline constexpr int IDC_REPEAT_INTERVAL = 1016;
inline constexpr int IDC_REPEAT_COUNT_LABEL = 1017;
inline constexpr int IDC_REPEAT_COUNT = 1018;

// System-menu command of the About box; the low four bits belong to the system.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
// System-menu commands that start and stop sending the message line repeatedly.
inline constexpr UINT IDM_SEND_REPEATEDLY = 0x0020;
inline constexpr UINT IDM_STOP_SENDING = 0x0030;
// The log's commands, in its context menu and the system menu.
inline constexpr UINT IDM_TIME_OF_DAY = 0x0040;
inline constexpr UINT IDM_TIME_SINCE_FIRST = 0x0050;
inline constexpr UINT IDM_TIME_SINCE_PREVIOUS = 0x0060;
inline constexpr UINT IDM_SHOW_SENDER = 0x0070;
inline constexpr UINT IDM_SHOW_HEX = 0x0080;
inline constexpr UINT IDM_SHOW_SENT = 0x0090;
inline constexpr UINT IDM_CLEAR_LOG = 0x00A0;
inline constexpr UINT IDM_SAVE_LOG_AS = 0x00B0;
inline constexpr UINT IDM_RECORD = 0x00C0;
inline constexpr UINT IDM_STOP_RECORDING = 0x00D0;

inline constexpr UINT IDM_FIND = 0x00E0;
inline constexpr UINT IDM_FIND_NEXT = 0x00F0;
inline constexpr UINT IDM_FIND_PREVIOUS = 0x0100;
inline constexpr UINT IDM_FILTER = 0x0110;
inline constexpr UINT IDM_CLEAR_FILTER = 0x0120;
inline constexpr UINT IDM_OPEN_LOG = 0x0130;
inline constexpr UINT IDM_FOLLOW_FILE = 0x0140;
inline constexpr UINT IDM_GRAPH = 0x0150;

// The progress of a long save, with Cancel.
inline constexpr UINT IDD_SAVE_PROGRESS = 106;
inline constexpr int IDC_SAVE_PROGRESS = 1019;

// A capture file's viewer.
inline constexpr UINT IDD_CAPTURE_VIEWER = 108;

// Which messages the log shows.
inline constexpr UINT IDD_FILTER = 107;
inline constexpr int IDC_FILTER_TEXT_LABEL = 1020;
inline constexpr int IDC_FILTER_TEXT = 1021;
inline constexpr int IDC_FILTER_REGEX = 1022;
inline constexpr int IDC_FILTER_MATCH_CASE = 1023;
inline constexpr int IDC_FILTER_HIDE = 1024;
inline constexpr int IDC_FILTER_ENGINE_NOTE = 1025;
inline constexpr int IDC_FILTER_SENDER_LABEL = 1026;
inline constexpr int IDC_FILTER_SENDER = 1027;
inline constexpr int IDC_FILTER_SENDER_HINT = 1028;
inline constexpr int IDC_FILTER_DIRECTION = 1029;
// The direction's radio buttons, in the order of FilterDirection.
inline constexpr int IDC_FILTER_BOTH = 1030;
inline constexpr int IDC_FILTER_RECEIVED = 1031;
inline constexpr int IDC_FILTER_SENT = 1032;

// The graph of a log's messages.
inline constexpr UINT IDD_GRAPH = 109;
inline constexpr int IDC_GRAPH = 1033;

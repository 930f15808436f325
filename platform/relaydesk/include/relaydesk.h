#pragma once

// Relaydesk matrix-server configuration SDK.
//
// Use: InitRelaydeskSdk() once, GetWallgrid() for the interface object, setCallbacks(),
// then connectServer(); the outcome and every layout report arrive through the callbacks,
// which run on the SDK's own network thread. At the end: disconnectServer(),
// ReleaseWallgrid(object), ReleaseRelaydeskSdk(). ReleaseWallgrid must not be called from
// inside a callback (it waits for the network thread to finish).
//
// Every operation returns 0 when it was accepted, a negative RelaydeskResult otherwise.
// Operations given while not connected are dropped (RELAYDESK_NOT_CONNECTED).

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  if defined(RELAYDESK_BUILDING)
#    define RELAYDESK_API __declspec(dllexport)
#  else
#    define RELAYDESK_API __declspec(dllimport)
#  endif
#else
#  define RELAYDESK_API __attribute__((visibility("default")))
#endif

enum RelaydeskLimits {
    RELAYDESK_MAX_SCREENS = 64,          // screens one wall can report
    RELAYDESK_MAX_CHANNELS = 108,        // channel entries per setScreenChannels
    RELAYDESK_CHANNEL_NAME_SIZE = 100,   // field sizes in bytes, zero byte included
    RELAYDESK_DEVICE_ID_SIZE = 17,
    RELAYDESK_INVOKER_NAME_SIZE = 32,
    RELAYDESK_DEFAULT_PORT = 9010,
};

enum RelaydeskResult {
    RELAYDESK_OK = 0,
    RELAYDESK_NOT_CONNECTED = -1,
    RELAYDESK_BAD_ARGUMENT = -2,
    RELAYDESK_NO_LAYOUT = -3,
};

// Payload of the connection-state callback.
enum RelaydeskStatus {
    RELAYDESK_STATUS_CONNECTED = 0,
    RELAYDESK_STATUS_REFUSED = 1,       // nobody listens, or the host is unreachable
    RELAYDESK_STATUS_BAD_ADDRESS = 2,   // not a dotted-quad IPv4 address or port out of range
    RELAYDESK_STATUS_NO_ANSWER = 3,     // no server greeting within the connect time-out
    RELAYDESK_STATUS_LOST = 4,          // the server closed the connection or stopped answering
    RELAYDESK_STATUS_PROTOCOL = 5,      // the server speaks another protocol or sent garbage
};

// One screen of a layout report: 56 bytes.
struct RelaydeskScreenEntry
{
    int32_t screenIndex;  // 0-based physical screen at this grid position
    int32_t gridPosition; // 0-based, row by row
    int32_t splitCount;   // video windows on that screen
    int32_t channelCount; // channels assigned to that screen
    int32_t reserved[10];
};

// The wall as the server reports it. Entries are in grid order, row by row.
struct RelaydeskLayoutReport
{
    int32_t size;        // sizeof(RelaydeskLayoutReport)
    int32_t version;     // protocol version of the server
    int32_t wallIndex;   // always 0: one wall per server
    int32_t screenTotal; // screens the server drives
    int32_t entryCount;  // valid entries in screens[]
    int32_t enabled;     // wall output on
    int32_t batchMode;   // changes are being batched
    int32_t rows;
    int32_t columns;
    int32_t identifyScreens; // screens show their own numbers
    int32_t reserved1;
    int32_t arrangeMode;     // screen-numbering mode on
    int32_t reserved2[8];
    RelaydeskScreenEntry screens[RELAYDESK_MAX_SCREENS];
};

// One channel to show on a screen: 288 bytes. Texts are in the local 8-bit encoding and
// end with a zero byte inside their field; all other bytes are zero.
struct RelaydeskChannelEntry
{
    char channelName[RELAYDESK_CHANNEL_NAME_SIZE];
    char reserved1[24];
    char deviceId[RELAYDESK_DEVICE_ID_SIZE];
    char reserved2[67];
    int32_t channelNumber; // 1-based channel of the device
    int32_t position;      // 1-based place in the screen's list
    int32_t streamType;    // 1: main stream
    char invokerName[RELAYDESK_INVOKER_NAME_SIZE];
    char reserved3[32];
    int32_t flags;         // 0
};

static_assert(sizeof(RelaydeskScreenEntry) == 56, "screen entry layout");
static_assert(offsetof(RelaydeskScreenEntry, splitCount) == 8, "screen entry layout");
static_assert(offsetof(RelaydeskLayoutReport, entryCount) == 16, "layout report layout");
static_assert(offsetof(RelaydeskLayoutReport, rows) == 28, "layout report layout");
static_assert(offsetof(RelaydeskLayoutReport, columns) == 32, "layout report layout");
static_assert(offsetof(RelaydeskLayoutReport, arrangeMode) == 44, "layout report layout");
static_assert(offsetof(RelaydeskLayoutReport, screens) == 80, "layout report layout");
static_assert(sizeof(RelaydeskChannelEntry) == 288, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, deviceId) == 124, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, channelNumber) == 208, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, position) == 212, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, streamType) == 216, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, invokerName) == 220, "channel entry layout");
static_assert(offsetof(RelaydeskChannelEntry, flags) == 284, "channel entry layout");

// All run on the SDK's network thread. Their pointer arguments are valid only during the call.
typedef void (*RelaydeskConnectStateCallback)(void* context, int status);
typedef void (*RelaydeskLayoutCallback)(void* context, const RelaydeskLayoutReport* report);
// The server would not carry out an operation: its name on the wire ("splitScreen") and
// the server's reason, both UTF-8 and zero-terminated. The connection stays.
typedef void (*RelaydeskRefusedCallback)(void* context, const char* request, const char* reason);

// The interface object. The slot order of the virtual operations is part of the binary
// interface: do not reorder, insert or remove (hence no virtual destructor either; the
// object is released through ReleaseWallgrid).
class MatrixWallControl
{
public:
    /* 0 */ virtual int connectServer(const char* ipv4Address, int port) = 0;
    /* 1 */ virtual int disconnectServer() = 0;
    // Any callback may be null. The two reserved pointers stand for notifications this SDK
    // does not send; pass null.
    /* 2 */ virtual int setCallbacks(void* context, RelaydeskConnectStateCallback connectState,
                                     RelaydeskRefusedCallback refused, RelaydeskLayoutCallback layout,
                                     void* reserved2, void* reserved3) = 0;
    /* 3 */ virtual bool isConnected() const = 0;
    /* 4 */ virtual int requestLayout() = 0;
    /* 5 */ virtual int setWallSize(int rows, int columns) = 0;
    /* 6 */ virtual int setScreenOrder(const int* screenIndexes, int count) = 0;
    // Copies the last layout report received on the current connection.
    /* 7 */ virtual int lastLayout(RelaydeskLayoutReport* report) const = 0;
    /* 8 */ virtual int setArrangeMode(bool on) = 0;
    /* 9 */ virtual int setWallEnabled(int wallIndex, bool enabled) = 0;
    // Lets every physical screen show its own number, to help arranging by eye.
    /* 10 */ virtual int identifyScreens(bool on) = 0;
    // The status last passed to the connection-state callback (-1 before any).
    /* 11 */ virtual int lastStatus() const = 0;
    /* 12 */ virtual int setBatchUpdate(bool on) = 0;
    /* 13 */ virtual int splitScreen(int screenIndex, int splitCount) = 0;
    /* 14 */ virtual int setScreenChannels(int screenIndex, const RelaydeskChannelEntry* entries,
                                           int count) = 0;
    // flags: 0 clears every window of the screen.
    /* 15 */ virtual int clearScreenChannels(int screenIndex, int flags) = 0;

protected:
    MatrixWallControl() = default;
    ~MatrixWallControl() = default;
    MatrixWallControl(const MatrixWallControl&) = delete;
    MatrixWallControl& operator=(const MatrixWallControl&) = delete;
};

extern "C" {
// Returns 0. Calls nest: each needs a matching ReleaseRelaydeskSdk.
RELAYDESK_API int InitRelaydeskSdk();
// A new interface object, or null when the SDK is not initialised.
RELAYDESK_API MatrixWallControl* GetWallgrid();
// Stops the object's network thread and frees it; null is ignored.
RELAYDESK_API void ReleaseWallgrid(MatrixWallControl* wall);
RELAYDESK_API void ReleaseRelaydeskSdk();
}

// The device framework: the calls the library makes to reach attached iOS devices, with our
// own declarations. On Linux the device simulator stands behind them; it starts with no device
// (tests attach devices through Platform/testing/qxp_testing/device_sim.h).
//
// Common rules:
// - Every status is an unsigned 32-bit number, 0 for success.
// - Texts (paths, names, keys) are zero-terminated UTF-8; a null text is refused with a
//   non-zero status unless the function says otherwise.
// - Callers release what they copy or create (values come back as owned C++ objects).
// - A device handle stays a valid pointer for the life of the process; the device it named
//   may be gone, and every call on a gone device fails with a non-zero status.
// - Unless a function names a run loop, it runs on the caller's thread and blocks until the
//   device has answered. The functions are thread-safe.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plistCpp/PlistValue.hpp"

namespace qxp {

using MDStatus = uint32_t;

// Opaque handles; only the framework looks inside.
struct am_device;
using AMDeviceRef = am_device*;
struct am_device_notification;
struct afc_connection;
using AFCConnectionRef = afc_connection*;
struct afc_dictionary;  // key/value iterator of the information calls
using AFCIteratorRef = afc_dictionary*;
struct afc_directory;
using AFCDirectoryRef = afc_directory*;
struct afc_operation;
using AFCOperationRef = afc_operation*;
using AFCFileRef = uint64_t;

// Message numbers of device notifications.
enum : uint32_t {
  kADNCIMessageConnected = 1,
  kADNCIMessageDisconnected = 2,
  kADNCIMessageUnknown = 3,
  kADNCIMessageTrusted = 4,
};

// The record a device notification hands to its callback: the device, then the message.
struct am_device_notification_callback_info {
  AMDeviceRef dev;
  uint32_t msg;
};
using am_device_notification_callback = void (*)(am_device_notification_callback_info* info,
                                                 void* context);

// ---- Device notifications -------------------------------------------------------------

// Subscribes `callback` (with `context`) to device notifications; `unused0` is 0 and
// `unused1` is 1. On 0 the subscription handle goes to *subscription (owned by the framework,
// never released). The callback runs on the run loop of the thread that subscribed, one
// notification at a time, only while that thread runs its loop; the record is valid during
// the call only. Devices attached before the call are reported at once as message 1.
// There is no unsubscription: context must live for the life of the process.
MDStatus AMDeviceNotificationSubscribe(am_device_notification_callback callback, uint32_t unused0,
                                       uint32_t unused1, void* context,
                                       am_device_notification** subscription);

// ---- Connection, pairing, session ------------------------------------------------------

// Opens / closes the connection to the device. Connecting twice is allowed.
MDStatus AMDeviceConnect(AMDeviceRef device);
MDStatus AMDeviceDisconnect(AMDeviceRef device);
// Opens / closes a session; a session needs a connection and a paired device. Stopping
// without a session fails.
MDStatus AMDeviceStartSession(AMDeviceRef device);
MDStatus AMDeviceStopSession(AMDeviceRef device);
// Pairs this computer with the device; needs a connection. 0xe800001a: the device waits for
// its user to answer the trust question.
MDStatus AMDevicePair(AMDeviceRef device);
// Checks the pairing record; needs a connection. 0xe800002d / 0xe800001c: not trusted.
MDStatus AMDeviceValidatePairing(AMDeviceRef device);
// Non-zero when the device is paired with this computer; 0 when not (or gone).
uint32_t AMDeviceIsPaired(AMDeviceRef device);

// ---- Lockdown values, services, applications -------------------------------------------

// Reads one lockdown value; needs a connection and a session. A null domain reads the
// default domain; a null key the whole domain as one PlistDictionary. Returns a value the
// caller owns, or null (not answered, no session, gone). The value may be of any type.
std::unique_ptr<PlistValue> AMDeviceCopyValue(AMDeviceRef device, const char* domain,
                                              const char* key);

// Starts the named service; needs a connection and a session. On 0, *socket receives a
// connected stream socket (never 0, which callers read as "no socket") that belongs to the
// caller (close it with MDSocketClose exactly once; it stays usable after the session and
// the connection are closed); *extra (when not null) receives 0. On failure *socket is left
// as it was.
MDStatus AMDeviceStartService(AMDeviceRef device, const char* serviceName, int32_t* socket,
                              uint32_t* extra);

// Looks up the installed applications; needs a connection and a session. `options` holds
// {"ReturnAttributes": array of attribute names} (missing: every attribute). On 0, *result
// (not null) is replaced by a dictionary from bundle identifier to attribute dictionary;
// on failure it is left as it was.
MDStatus AMDeviceLookupApplications(AMDeviceRef device, const PlistDictionary& options,
                                    PlistDictionary* result);

// ---- Notification proxy (on the socket of "com.apple.mobile.notification_proxy") -------

using AMDNotificationCallback = void (*)(const char* name, void* context);
// Delivers every notification the device posts for an observed name to `callback`, on the
// run loop of the thread that made this call (only while that thread runs its loop). The
// name is valid during the call only. A later call replaces the callback.
MDStatus AMDListenForNotifications(int32_t socket, AMDNotificationCallback callback, void* context);
// Asks the device to report the named notification.
MDStatus AMDObserveNotification(int32_t socket, const char* name);
// Posts the named notification on the device; `userInfo` is always null.
MDStatus AMDPostNotification(int32_t socket, const char* name, const void* userInfo);
// Ends the listening: queued callbacks are dropped. Called on the listening thread, no callback
// runs after it returns; from another thread, one already under way there may still run to its
// end. The socket itself stays the caller's.
MDStatus AMDShutdownNotificationProxy(int32_t socket);

// ---- AFC connections -------------------------------------------------------------------

// Opens an AFC connection on the socket of an AFC service ("com.apple.afc", "com.apple.afc2",
// "com.apple.crashreportcopymobile", "com.apple.mobile.house_arrest" after its container
// request). `ioTimeout` in seconds, 0 for the default (AFCConnectionGetIOTimeout then gives
// the default, never 0). On 0 the connection goes to *connection and belongs to the caller
// (AFCConnectionClose). Closing the connection does not close the socket.
MDStatus AFCConnectionOpen(int32_t socket, uint32_t ioTimeout, AFCConnectionRef* connection);
// Closes and frees the connection (also when it reports a failure).
MDStatus AFCConnectionClose(AFCConnectionRef connection);
// The connection's I/O time-out in seconds.
uint32_t AFCConnectionGetIOTimeout(AFCConnectionRef connection);
// Runs an operation on the device; its own outcome is then AFCOperationGetResultStatus.
// The operation stays the caller's.
MDStatus AFCConnectionProcessOperation(AFCConnectionRef connection, AFCOperationRef operation,
                                       double timeout);
// An operation that sets the modification time of `path` (nanoseconds since 1970); the
// allocator is always null and `context` is kept but not read. Returns an operation the
// caller owns (AFCOperationRelease), or null.
AFCOperationRef AFCOperationCreateSetModTime(void* allocator, const char* path,
                                             uint64_t nanoseconds, void* context);
// The outcome of a processed operation (non-zero before it was processed).
MDStatus AFCOperationGetResultStatus(AFCOperationRef operation);
// Frees an operation; null does nothing.
void AFCOperationRelease(AFCOperationRef operation);
// Information about the last failed operation of the connection: a dictionary that may hold
// a text under "NSLocalizedDescription", owned by the caller; null when there is none.
std::unique_ptr<PlistDictionary> AFCConnectionCopyLastErrorInfo(AFCConnectionRef connection);

// Information iterators. On 0 the iterator goes to *iterator (close it with AFCKeyValueClose).
// File information holds decimal "st_size", "st_mtime" and "st_birthtime" (nanoseconds since
// 1970) among others. Status 8: the path does not exist.
MDStatus AFCDeviceInfoOpen(AFCConnectionRef connection, AFCIteratorRef* iterator);
MDStatus AFCFileInfoOpen(AFCConnectionRef connection, const char* path, AFCIteratorRef* iterator);
// Next pair: *key and *value point into the iterator (valid until the next read or the
// close); at the end both are null and the status is 0.
MDStatus AFCKeyValueRead(AFCIteratorRef iterator, const char** key, const char** value);
MDStatus AFCKeyValueClose(AFCIteratorRef iterator);

// Folders. AFCDirectoryOpen: 4 = not a folder, 8 = missing. AFCDirectoryRead gives ".", "..",
// then the entries; *name points into the directory (valid until the next read or the close)
// and is null at the end.
MDStatus AFCDirectoryOpen(AFCConnectionRef connection, const char* path,
                          AFCDirectoryRef* directory);
MDStatus AFCDirectoryRead(AFCConnectionRef connection, AFCDirectoryRef directory,
                          const char** name);
MDStatus AFCDirectoryClose(AFCConnectionRef connection, AFCDirectoryRef directory);
MDStatus AFCDirectoryCreate(AFCConnectionRef connection, const char* path);
MDStatus AFCRemovePath(AFCConnectionRef connection, const char* path);
MDStatus AFCRenamePath(AFCConnectionRef connection, const char* oldPath, const char* newPath);
// Makes `link` point to `target`: type 1 a hard link, 2 a symbolic link. Target comes first.
MDStatus AFCLinkPath(AFCConnectionRef connection, int64_t type, const char* target,
                     const char* link);

// Files. Modes: 1 read, 2 write (creates a missing file, empties an existing one), 3 read and
// write (the file must exist). On 0 the file handle goes to *file.
MDStatus AFCFileRefOpen(AFCConnectionRef connection, const char* path, uint64_t mode,
                        AFCFileRef* file);
// *length: bytes wanted in, bytes read out (0 at the end of the file, with status 0).
MDStatus AFCFileRefRead(AFCConnectionRef connection, AFCFileRef file, void* buffer,
                        uint32_t* length);
MDStatus AFCFileRefWrite(AFCConnectionRef connection, AFCFileRef file, const void* buffer,
                         uint32_t length);
// Origin: 0 from the start, 1 from the current position, 2 from the end.
MDStatus AFCFileRefSeek(AFCConnectionRef connection, AFCFileRef file, int64_t offset,
                        uint64_t origin);
MDStatus AFCFileRefTell(AFCConnectionRef connection, AFCFileRef file, uint64_t* position);
MDStatus AFCFileRefSetFileSize(AFCConnectionRef connection, AFCFileRef file, uint64_t size);
MDStatus AFCFileRefClose(AFCConnectionRef connection, AFCFileRef file);

// The AFC client's version text (static, never freed).
const char* AFCGetClientVersionString();

// ---- Service socket I/O ------------------------------------------------------------------
// Service sockets are used only through these, so a closed peer never raises SIGPIPE and
// every close can be counted. Send and receive block; they return the byte count, 0 when the
// peer closed (receive), or -1 with errno set.
ssize_t MDSocketSend(int32_t socket, const void* bytes, size_t length);
ssize_t MDSocketRecv(int32_t socket, void* buffer, size_t length);
// Closes a service socket. Returns 0, or -1 when it was not open: a second close, or a
// descriptor that AMDeviceStartService did not hand out, closes nothing.
int MDSocketClose(int32_t socket);

}  // namespace qxp

// Application location: the bundle folder and the executable-path stub. Plain C names, so
// the application can find them without C++ name mangling.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The application bundle's folder followed by '/', in a static 260-byte array filled once
// (safe against concurrent first calls) and never changed; the caller does not free it.
// Never null. "" when the bundle folder is unknown, is the root folder, or is longer than
// 258 bytes (it would not fit with its '/' and terminating zero).
const char* get_module_path(void);

// A new zero-filled block of 261 bytes (an empty text) that the caller releases with free;
// null when the allocation fails. No path is written into it.
char* GetExePath(void);

#ifdef __cplusplus
}
#endif

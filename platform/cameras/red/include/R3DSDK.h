#pragma once
// The camera decoder's SDK as the library calls it. This stand-in is present only when asked for
// (the environment variable KORRIN_SOFTWARE_RAW set to 1); otherwise it behaves as a machine without
// the decoder: starting the SDK fails with kStatus_NotFound.

namespace R3DSDK {

enum InitializeStatus {
    kStatus_Ok = 0,
    kStatus_NotFound = 1, // the decoder libraries are not installed
    kStatus_AlreadyInitialized = 2,
};

// inPath: the folder that holds the decoder libraries; inOptionalComponents: a bit set of extras.
InitializeStatus InitializeSdk(char const* inPath, unsigned inOptionalComponents);
// Ends a successful start; does nothing otherwise.
void FinalizeSdk();
bool IsSdkInitialized();

} // namespace R3DSDK

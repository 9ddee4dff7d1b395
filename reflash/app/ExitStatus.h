// The reflash program's exit statuses. A run that reached a transport or the
// engine ends with its result code (2 to 21, 0 for success); every other way
// out has a status of its own, above the result codes, so a script can tell
// them apart. The numbers are part of the program's interface: never reuse one.
#pragma once

namespace exitstatus {

constexpr int kSuccess = 0;
// An argument the program cannot read (the usage box says which).
constexpr int kArgumentError = 1;
// Another copy of the program runs on this machine.
constexpr int kOtherCopyRuns = 22;
// The run lock cannot be used, so the program cannot tell whether another copy runs.
constexpr int kRunLockUnusable = 23;
// The touchpad already has this firmware or a newer one (/P).
constexpr int kAlreadyCurrent = 24;
// The touchpad is not the board the image is for (/T).
constexpr int kWrongBoard = 25;
// The user answered No to the confirmation (a console without a terminal answers No).
constexpr int kDeclined = 26;
// The battery is too low, or the power status is unknown.
constexpr int kBatteryLow = 27;
// The window was asked for but cannot be shown (no display, or the console chosen).
constexpr int kNoWindow = 28;
// The run's answer (/Q, /L, the usage, the outcome of a reflash) was meant for
// standard output and could not be written there.
constexpr int kOutputLost = 29;
// A reflash was asked for but the touchpad's flash cannot keep what would be
// written (in emulation, a state file that cannot be written); nothing was written.
constexpr int kFlashNotWritable = 30;
// The console launcher (KorvantelReflash.com) cannot start the program beside it.
constexpr int kProgramMissing = 31;
// The image file given with /S cannot be read: no window opens for it.
constexpr int kImageUnreadable = 5;

}  // namespace exitstatus

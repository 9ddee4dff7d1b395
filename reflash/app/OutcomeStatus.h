// Exit statuses of the reflash program for outcomes that are neither a result
// code (2 to 21) nor a refusal: a script must be able to tell them apart from
// success and from each other.
#pragma once

namespace exitstatus {

// The run's answer (/Q, /L, the usage, the outcome of a reflash) was meant for
// standard output and could not be written there.
constexpr int kOutputLost = 29;
// A reflash was asked for but the touchpad's flash cannot keep what would be
// written (in emulation, a state file that cannot be written); nothing was written.
constexpr int kFlashNotWritable = 30;

}  // namespace exitstatus

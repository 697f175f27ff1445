// The status bits of a task execution (its "progress" field), when an
// execution is final, and the coloured status text shown for them.
#pragma once

#include <cstdint>
#include <string>

namespace kv::tasks {

inline constexpr int32_t kCalculating = 0x1;
inline constexpr int32_t kInProgress = 0x4;
inline constexpr int32_t kFinalizing = 0x8;
inline constexpr int32_t kFinished = 0x20;
// With kFinished "with warning", with kStoppedBySystem "error".
inline constexpr int32_t kQualifier = 0x40;
inline constexpr int32_t kStoppedBySystem = 0x80;
inline constexpr int32_t kStoppedByUser = 0x100;
inline constexpr int32_t kPaused = 0x200;

// An execution with any of these bits has ended: finished or stopped.
inline constexpr int32_t kFinalStatusMask = kFinished | kStoppedBySystem | kStoppedByUser;

inline bool IsFinalStatus(int32_t progress) { return (progress & kFinalStatusMask) != 0; }

// The status text in its colour, e.g. "\x1b[32mdone\x1b[0m". The first rule
// that holds decides: 0 is "not_activated", then paused, error, stopped by
// the system, stopped by the user, finished with warning, done, finalizing,
// in progress, calculating; anything else is "unknown".
std::string GetTaskStatus(int32_t progress);

}  // namespace kv::tasks

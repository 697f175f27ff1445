#include "src/admin/uptime_text.h"

namespace kv::admin {

std::string UptimeText(int64_t seconds) {
  // The magnitude in 64 bits without sign, so that the most negative count
  // has one too.
  const uint64_t magnitude = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  const uint64_t hours = magnitude / 3600;
  const uint64_t minutes = magnitude / 60 % 60;
  const uint64_t secs = magnitude % 60;
  std::string text = seconds < 0 ? "-" : "";
  if (hours > 0) text += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  return text + std::to_string(secs) + "s";
}

}  // namespace kv::admin

#include "src/client/started_work.h"

#include <array>

namespace kv::client {

StartedWork::StartedWork() {
  for (Noted* noted : {&task_name_, &created_task_, &run_task_, &execution_id_, &defer_id_}) {
    noted->value.reserve(kIdRoom);
  }
  for (std::string* room :
       {&message_room_, &error_room_, &defer_room_, &execution_room_, &task_room_, &scratch_room_}) {
    room->reserve(kShortLogValueRoom);
  }
}

void StartedWork::Note(Noted& noted, std::string_view value) {
  noted.value.assign(value);
  if (value.size() > kShortLogValueBytes) {
    noted.shown = LogValue(MessageText(value));
  } else {
    noted.shown.clear();
  }
}

void StartedWork::NoteRead(Noted& noted, std::string_view id) {
  // Within the reserved room neither the copy nor the clearing asks for
  // memory; a longer id is no id a server gives, and is noted as a user's.
  if (id.size() > noted.value.capacity()) {
    Note(noted, id);
    return;
  }
  noted.value.assign(id);
  noted.shown.clear();
}

void StartedWork::Refused() {
  if (created_task_.Empty()) task_name_.Clear();
  run_task_.Clear();
  if (execution_id_.Empty()) defer_id_.Clear();
}

LogFields StartedWork::Fields() const {
  LogFields fields;
  const Noted& task = Task();
  if (!task.Empty()) {
    fields["task_id"] = task.value;
  } else if (!task_name_.Empty()) {
    fields["task_name"] = task_name_.value;
  }
  if (!execution_id_.Empty()) fields["execution_id"] = execution_id_.value;
  if (!defer_id_.Empty()) fields["defer_id"] = defer_id_.value;
  return fields;
}

std::string_view StartedWork::Shown(const Noted& noted, std::string& room) {
  if (!noted.shown.empty()) return noted.shown;
  return Shown(noted.value, room);
}

std::string_view StartedWork::Shown(std::string_view text, std::string& room) {
  room.clear();
  AppendShortLogValue(room, scratch_room_, text);
  return room;
}

void StartedWork::WriteOutOfMemoryLine(Logger& logger, std::string_view message) {
  // The fields in key order, as FormatLogLine writes them: defer_id, error,
  // execution_id, then task_id or task_name.
  std::array<std::string_view, 16> pieces;
  std::size_t count = 0;
  auto add = [&pieces, &count](std::string_view piece) { pieces[count++] = piece; };
  add("level=");
  add(LogLevelName(LogLevel::kFatal));
  add(" msg=");
  add(Shown(message, message_room_));
  if (!defer_id_.Empty()) {
    add(" defer_id=");
    add(Shown(defer_id_, defer_room_));
  }
  add(" error=");
  add(Shown("out of memory", error_room_));
  if (!execution_id_.Empty()) {
    add(" execution_id=");
    add(Shown(execution_id_, execution_room_));
  }
  if (const Noted& task = Task(); !task.Empty()) {
    add(" task_id=");
    add(Shown(task, task_room_));
  } else if (!task_name_.Empty()) {
    add(" task_name=");
    add(Shown(task_name_, task_room_));
  }
  add("\n");
  logger.WriteMadeLine({pieces.data(), count});
}

bool IsRefusal(const sdk::Error& error) {
  // A 5xx answer may come after the server did part of the work, or from a
  // proxy in front of a server that did it all: only a 3xx or 4xx refusal
  // is sure to have done nothing.
  const sdk::GenericOpenAPIError* answer = error.AsAPIError();
  return answer != nullptr && !error.IsOutOfMemory() && answer->StatusCode() >= 300 && answer->StatusCode() < 500;
}

}  // namespace kv::client

// What a run has made or set going on the server, by id: the task it
// created, the task whose run it sent, the execution that run started, the
// deferred run it made or ran. A failure that comes after names each of
// them (fields of the run's fatal line), so that a user or a script follows
// the work (`kv task status`) rather than create or run it a second time.
//
// A request that may create or start something is noted before it is sent
// and settled by its answer: a refusal from the server started nothing and
// drops the note; no answer, or one that could not be read (memory that ran
// out, a broken connection), leaves it, since the server may have done the
// work all the same.
//
// Memory may run out at any point after the server did the work, so an id
// read from an answer is noted in room reserved when the StartedWork is
// made (ids are short), and the run's last line can be written from room
// reserved beforehand too (WriteOutOfMemoryLine): neither asks for memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sdk/core/error.h"
#include "src/utils/logger.h"

namespace kv::client {

class StartedWork {
 public:
  // An id read from an answer up to this size is noted without asking for
  // memory (the server's ids are 24 characters, a deferred run's a few).
  static constexpr std::size_t kIdRoom = kShortLogValueBytes;

  // Reserves the room the ids and the last line are noted and made in.
  StartedWork();

  // A task is about to be created under `name`: until its answer gives its
  // id, a failure names it by its name.
  void SendingTask(std::string_view name) { Note(task_name_, name); }
  // The task this run created; Deleted when it was removed again.
  void Created(std::string_view task_id) { NoteRead(created_task_, task_id); }
  void Deleted() {
    created_task_.Clear();
    task_name_.Clear();
  }

  // The run of a task, or of a deferred run, is about to be sent.
  void SendingRun(std::string_view task_id) { Note(run_task_, task_id); }
  void SendingDeferredRun(std::string_view defer_id) { Note(defer_id_, defer_id); }
  // The execution the run started; the deferred run `--defer` made.
  void Started(std::string_view execution_id) { NoteRead(execution_id_, execution_id); }
  void Deferred(std::string_view defer_id) { NoteRead(defer_id_, defer_id); }

  // The server refused the request just sent: it made and started nothing.
  void Refused();

  // task_id (or task_name while the id is not known), execution_id and
  // defer_id, those that are known.
  LogFields Fields() const;

  // Writes the line FormatLogLine makes of `message` (one of kv's own,
  // written as it is: quoted when it needs quotes, nothing in it to mask or
  // escape) with Fields() and error="out of memory", asking for no memory:
  // the run's last line when memory ran out, even for that line.
  void WriteOutOfMemoryLine(Logger& logger, std::string_view message);

 private:
  // One id (or name) a failure names, and the form its value takes on a
  // log line (LogValue of MessageText), made when it is noted for a value
  // longer than kIdRoom: such a value is the user's (the name or id a
  // request is about to be sent with), and memory that runs out making it
  // sends nothing. A short value's form is made when the line is written,
  // in the room reserved for it.
  struct Noted {
    std::string value;
    std::string shown;
    bool Empty() const { return value.empty(); }
    void Clear() {
      value.clear();
      shown.clear();
    }
  };

  // Notes a value given before a request is sent.
  static void Note(Noted& noted, std::string_view value);
  // Notes an id read from an answer: one of up to kIdRoom bytes is copied
  // into the room reserved for it.
  static void NoteRead(Noted& noted, std::string_view id);
  // The log form of `noted` (or of `text`) as the last line writes it, made
  // in `room` when it was not made when noted.
  std::string_view Shown(const Noted& noted, std::string& room);
  std::string_view Shown(std::string_view text, std::string& room);

  // The task named: the one created, else the one whose run was sent.
  const Noted& Task() const { return created_task_.Empty() ? run_task_ : created_task_; }

  Noted task_name_;
  Noted created_task_;
  Noted run_task_;
  Noted execution_id_;
  Noted defer_id_;
  // Where the last line's short values take their log form: its message,
  // error, defer_id, execution_id and task field, and the masked text
  // each is made from.
  std::string message_room_;
  std::string error_room_;
  std::string defer_room_;
  std::string execution_room_;
  std::string task_room_;
  std::string scratch_room_;
};

// Whether `error` is the server's refusal of a request (an answer with an
// error status was read): nothing was done.
bool IsRefusal(const sdk::Error& error);

}  // namespace kv::client

/*
 * Fills the simulated server's state with a demo data set of tasks with their runs, a container, a
 * pool, a log and services. SeedDemo is the way in: it has SeedDemoTasks add the tasks, then adds
 * the storage records and replaces the admin area's logs and services. Times are counted back from
 * the task state's clock, so the records keep their distance from the moment of seeding. The runs
 * and the log messages tell the same story, so a change to a run's outcome, start or length needs
 * a matching change in DemoLogs.
 */
#include "tests/fake/sim_demo.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "tests/fake/sim_state.h"

namespace kvtest {
namespace {

using namespace std::chrono_literals;

// Each id ties a task to its ended run: SeedDemoTasks passes the same constant to AddTask and
// AddEndedRun.
constexpr const char* kNightlyBackup = "65a1b2c3d4e5f60718293a4b";
constexpr const char* kWeeklyArchive = "65a1b2c3d4e5f60718293a4c";
constexpr const char* kRestoreCheck = "65a1b2c3d4e5f60718293a4d";

// One node of a run, as a step shows it.
struct DemoNode {
  const char* id;
  const char* source;
  const char* destination;
  int64_t size;
};

// Neither status nor size_done is derived from the other, so the caller keeps them in agreement.
// The "error" key exists only when a message is given.
nlohmann::json NodeAt(const DemoNode& node, const char* status, int64_t size_done, const char* error = nullptr) {
  nlohmann::json record = {{"id", node.id},
                           {"source_path", node.source},
                           {"destination_path", node.destination},
                           {"status", status},
                           {"size", node.size},
                           {"size_done", size_done}};
  if (error) record["error"] = error;
  return record;
}

// nightly-backup: four files copied to the archive one after the other,
// 4096 bytes.
SimRun NightlyBackupRun() {
  // The four sizes add up to the size_todo of the steps: 2048 + 1024 + 512 + 512 = 4096.
  const DemoNode db{"nb-1", "/data/db.dump", "/archive/nightly/db.dump", 2048};
  const DemoNode config{"nb-2", "/data/config.tar", "/archive/nightly/config.tar", 1024};
  const DemoNode logs{"nb-3", "/data/logs.tar", "/archive/nightly/logs.tar", 512};
  const DemoNode users{"nb-4", "/data/users.csv", "/archive/nightly/users.csv", 512};
  // Entry i of steps and entry i of nodes show the same moment, so both lists need the same length
  // and matching totals. In the second entry 2048 + 512 bytes give size_done 2560 and one copied
  // node gives nodes_done 1; in the third, 2048 + 1024 + 512 + 256 give 3840 with three nodes
  // done.
  return {
      .steps = {{.progress = 0x1, .size_todo = 4096, .size_done = 0, .nodes_todo = 4, .nodes_done = 0},
                {.progress = 0x4, .size_todo = 4096, .size_done = 2560, .nodes_todo = 4, .nodes_done = 1},
                {.progress = 0x4, .size_todo = 4096, .size_done = 3840, .nodes_todo = 4, .nodes_done = 3},
                {.progress = 0x20, .size_todo = 4096, .size_done = 4096, .nodes_todo = 4, .nodes_done = 4}},
      .nodes = {{NodeAt(db, "pending", 0), NodeAt(config, "pending", 0), NodeAt(logs, "pending", 0),
                 NodeAt(users, "pending", 0)},
                {NodeAt(db, "copied", 2048), NodeAt(config, "progress", 512), NodeAt(logs, "pending", 0),
                 NodeAt(users, "pending", 0)},
                {NodeAt(db, "copied", 2048), NodeAt(config, "copied", 1024), NodeAt(logs, "copied", 512),
                 NodeAt(users, "progress", 256)},
                {NodeAt(db, "copied", 2048), NodeAt(config, "copied", 1024), NodeAt(logs, "copied", 512),
                 NodeAt(users, "copied", 512)}},
  };
}

// restore-check: three files back from the archive; the second one fails
// for want of space, so the run ends in error with 2 of 3 nodes done.
SimRun RestoreCheckRun() {
  const DemoNode config{"rc-1", "/archive/restore/config.yaml", "/restore/config.yaml", 200};
  const DemoNode image{"rc-2", "/archive/restore/image.bin", "/restore/image.bin", 300};
  const DemoNode notes{"rc-3", "/archive/restore/notes.txt", "/restore/notes.txt", 100};
  constexpr const char* kNoSpace = "no space left on device";
  // The failed node keeps the 120 bytes it had reached, and they stay in the totals: 200 + 120 +
  // 50 = 370, then 200 + 120 + 100 = 420. The run therefore ends below its size_todo of 600, and
  // nodes_done counts the two copied nodes but not the failed one.
  return {
      .steps = {{.progress = 0x1, .size_todo = 600, .size_done = 0, .nodes_todo = 3, .nodes_done = 0},
                {.progress = 0x4, .size_todo = 600, .size_done = 320, .nodes_todo = 3, .nodes_done = 1},
                {.progress = 0x4, .size_todo = 600, .size_done = 370, .nodes_todo = 3, .nodes_done = 1},
                {.progress = 0xC0, .size_todo = 600, .size_done = 420, .nodes_todo = 3, .nodes_done = 2}},
      .nodes = {{NodeAt(config, "pending", 0), NodeAt(image, "pending", 0), NodeAt(notes, "pending", 0)},
                {NodeAt(config, "copied", 200), NodeAt(image, "progress", 120), NodeAt(notes, "pending", 0)},
                {NodeAt(config, "copied", 200), NodeAt(image, "error", 120, kNoSpace), NodeAt(notes, "progress", 50)},
                {NodeAt(config, "copied", 200), NodeAt(image, "error", 120, kNoSpace), NodeAt(notes, "copied", 100)}},
  };
}

// A run that began at `started` and took `took`, seen after its end: the
// last step of `run`, its nodes reaching their status one after the other.
void AddEndedRun(TaskState& tasks, const std::string& task_id, const SimRun& run, SimTime started,
                 std::chrono::seconds took) {
  // Needs a run with at least one step and one node list, since back() on an empty vector is
  // undefined. The copy leaves the caller's run without the times added below.
  SimRun ended{.steps = {run.steps.back()}, .nodes = {run.nodes.back()}};
  std::vector<nlohmann::json>& nodes = ended.nodes.back();
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Spreads the nodes evenly over the run, multiplying before dividing so that the last one
    // lands exactly on the end. Four nodes in 4min finish after 60, 120, 180 and 240 seconds;
    // three in 40s after 13, 26 and 40, as whole seconds are cut off.
    const auto offset = took * static_cast<int64_t>(i + 1) / static_cast<int64_t>(nodes.size());
    nodes[i]["time"] = Rfc3339(started + offset);
  }
  const std::string id = tasks.AddExecution(task_id, ended, started);
  // AddExecution is given only the start, so the end is set afterwards on the execution stored
  // under the id it returned.
  tasks.executions[id].finished_at = started + took;
}

nlohmann::json LogEntry(int id, const char* level, SimTime time, const char* host, const char* tag, const char* msg) {
  return {{"id", std::to_string(id)}, {"level", level}, {"msg", msg}, {"time", Rfc3339(time)},
          {"hostname", host},         {"tag", tag}};
}

}  // namespace

void SeedDemoTasks(TaskState& tasks, const std::string& user) {
  auto record = [&user](const char* id, const char* name, const char* comment) {
    return nlohmann::json{{"id", id},
                          {"name", name},
                          {"comment", comment},
                          {"created_by", user},
                          {"workflow_type", "active_archive"},
                          {"workflow_action", "copy"},
                          {"options", {{"priority", 5}, {"recursive", true}}}};
  };
  // Read once, so that both ended runs are placed relative to the same moment.
  const SimTime now = tasks.Now();
  tasks.AddTask(record(kNightlyBackup, "nightly-backup", "copy /data to the archive")).run = NightlyBackupRun();
  // Ends at now - 7h + 4min, the time of the "nightly-backup done" entry in DemoLogs.
  AddEndedRun(tasks, kNightlyBackup, NightlyBackupRun(), now - 7h, 4min);
  // This task is given neither a scripted run nor an ended one.
  tasks.AddTask(record(kWeeklyArchive, "weekly-archive", "move last week's results"));
  tasks.AddTask(record(kRestoreCheck, "restore-check", "restore one file")).run = RestoreCheckRun();
  // Ends at now - 2h + 40s, which is when DemoLogs reports the error.
  AddEndedRun(tasks, kRestoreCheck, RestoreCheckRun(), now - 2h, 40s);
}

nlohmann::json DemoLogs(SimTime now) {
  // Entries with an "error" field are built ahead of the list because LogEntry has no parameter
  // for it. The message repeats the outcome of RestoreCheckRun, one failed node of three.
  nlohmann::json error = LogEntry(7, "error", now - 2h + 40s, "node-2", "mover",
                                  "restore-check ended in error: 1 of 3 nodes failed");
  error["error"] = "no space left on device";
  nlohmann::json failed = LogEntry(2, "error", now - 96h, "node-2", "dispatcher", "task failed");
  failed["error"] = "destination unreachable";
  // The entries run from oldest to newest with ids rising from 1 to 10; a new one has to fit both
  // orders. Entry 5, for instance, lies just under seven hours back, between 26h and 3h.
  return nlohmann::json::array({
      LogEntry(1, "info", now - 120h, "node-1", "scheduler", "scheduler started"),
      failed,
      LogEntry(3, "warn", now - 74h, "node-1", "monitoring", "pool primary1 is 85% full"),
      LogEntry(4, "debug", now - 26h, "node-2", "monitoring", "storage statistics refreshed"),
      LogEntry(5, "info", now - 7h + 4min, "node-1", "scheduler", "nightly-backup done: 4 of 4 nodes"),
      LogEntry(6, "trace", now - 3h, "node-1", "dispatcher", "queue polled: 0 waiting"),
      error,
      LogEntry(8, "warn", now - 90min, "node-1", "monitoring", "pool primary1 is 92% full"),
      LogEntry(9, "warn", now - 20min, "node-1", "monitoring", "service kafka does not answer"),
      LogEntry(10, "info", now - 5min, "node-1", "front", "user testuser signed in"),
  });
}

nlohmann::json DemoServices() {
  auto node = [](const char* id, const char* address, int64_t uptime, int64_t memory) {
    return nlohmann::json{{"id", id},
                          {"address", address},
                          {"status", "STATUS_ALIVE"},
                          {"stats", {{"uptime", uptime}, {"memory", memory}, {"threads", 12}}}};
  };
  // The nodes as a vector: a one-element brace list taken as a json would be
  // that element for clang and an array of it for gcc.
  auto service = [](const char* name, const char* version, std::vector<nlohmann::json> nodes) {
    // The vector becomes a json array whatever its length, so a service with one node still
    // answers a list.
    return nlohmann::json{{"name", name}, {"version", version}, {"nodes", std::move(nodes)}};
  };
  // Comes to 435725 seconds: five days, one hour, two minutes and five seconds. The nodes
  // dispatcher-2, mover-1 and finalizer-1 share a host and have 26 hours instead, so they read as
  // started together later.
  constexpr int64_t kFiveDays = 5 * 24 * 3600 + 3725;
  constexpr int64_t kMiB = 1024 * 1024;
  return nlohmann::json::array({
      service("etcd", "3.5.9", {node("etcd-1", "10.0.0.1:2379", kFiveDays, 50 * kMiB)}),
      service("redis", "7.0.11", {node("redis-1", "10.0.0.1:6379", kFiveDays, 120 * kMiB)}),
      service("mysql", "8.0.35", {node("mysql-1", "10.0.0.3:3306", kFiveDays, 900 * kMiB)}),
      service("mongo", "6.0.12", {node("mongo-1", "10.0.0.3:27017", kFiveDays, 700 * kMiB)}),
      service("rovoda.front", "2.0.7", {node("front-1", "10.0.0.2:8080", kFiveDays, 80 * kMiB)}),
      service("rovoda.scheduler", "2.0.7", {node("scheduler-1", "10.0.0.2:8081", kFiveDays, 60 * kMiB)}),
      service("rovoda.monitoring", "2.0.7", {node("monitoring-1", "10.0.0.2:8082", kFiveDays, 70 * kMiB)}),
      service("rovoda.dispatcher", "2.0.7",
              {node("dispatcher-1", "10.0.0.2:8083", kFiveDays, 64 * kMiB),
               node("dispatcher-2", "10.0.0.4:8083", 26 * 3600, 58 * kMiB)}),
      service("rovoda.mover", "2.0.7", {node("mover-1", "10.0.0.4:8084", 26 * 3600, 150 * kMiB)}),
      service("rovoda.finalizer", "2.0.7", {node("finalizer-1", "10.0.0.4:8085", 26 * 3600, 40 * kMiB)}),
  });
}

// Meant for one call per state: the storage records are appended, so a second call would add the
// container and the pool again, while the logs and services are simply replaced.
void SeedDemo(SimState& state, const std::string& user) {
  SeedDemoTasks(state.tasks, user);
  // Both ends of a first copy: kv cp cont1/reports kal://primary1/archive.
  state.storage.containers.push_back({.id = 11, .name = "cont1"});
  // The name is the one the pool warnings in DemoLogs mention, so the two have to change together.
  state.storage.pools.push_back({.id = 7, .name = "primary1", .type = "primary", .content = "nas"});
  // Takes the time from the same clock as the task runs, so that the log entries line up with the
  // ends of those runs.
  state.admin.logs = DemoLogs(state.tasks.Now());
  state.admin.services = DemoServices();
}

}  // namespace kvtest

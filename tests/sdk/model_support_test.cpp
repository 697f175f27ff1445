/*
 * Declares four small models and runs them through the SDK's model reading and writing.
 * UnmarshalJSON drives a JsonReader into a model's ReadJSON, which matches each key against a
 * table and passes the value to the ReadOptional, ReadRequired or ReadValue helpers, and nested
 * models recurse through their own ReadJSON. Marshalling takes the way back through WriteJSON,
 * which leaves out absent fields. The tests check exact output text, exact errors and what a
 * target holds after a failure. A Status that has a value means failure, so success is asserted
 * with has_value() being false.
 */
#include "sdk/core/model_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Example models, written the way the generator emits them.
namespace example {

// The forward declaration is enough for Run to name Task in a Box, in pointers and in references;
// Run itself must be complete before Task, which holds an optional<Run> by value.
class Task;  // Run and Task contain each other.

// The half of the cycle that comes first. Its functions that copy, read or write a Task are only
// declared here and are defined after Task, where that type is complete.
class Run {
 public:
  // An absent field and one set to 0 give the same result here; HasId tells them apart.
  int32_t GetId() const { return id_.value_or(0); }
  bool HasId() const { return id_.has_value(); }
  void SetId(int32_t v) { id_ = v; }
  bool HasTask() const { return task_.has_value(); }
  // Points into this Run, without a copy, and is null while the task is absent. The overload below
  // lets a caller change the nested Task in place.
  const Task* GetTaskOk() const { return task_ ? &*task_ : nullptr; }
  Task* GetTaskOk() { return task_ ? &*task_ : nullptr; }
  void SetTask(const Task& v);

  friend void ReadJSON(sdk::JsonReader& r, Run& m);
  friend void WriteJSON(sdk::JsonWriter& w, const Run& m);

 private:
  std::optional<int32_t> id_;
  // A std::optional<Task> cannot stand here: Task is still incomplete, and each type would have to
  // contain the other by value. Box breaks that cycle and still copies like a value.
  sdk::Box<Task> task_;
};

// The other half of the cycle. It can hold its Run directly in an optional because Run is complete
// by now and keeps its own Task in a Box.
class Task {
 public:
  std::string GetName() const { return name_.value_or(""); }
  void SetName(const std::string& v) { name_ = v; }
  bool HasLastRun() const { return last_run_.has_value(); }
  // Returns a copy, so a change made to the result does not reach this Task; GetLastRunOk gives
  // access to the stored Run.
  Run GetLastRun() const { return last_run_.value_or(Run()); }
  Run* GetLastRunOk() { return last_run_ ? &*last_run_ : nullptr; }

  // Takes the members in whatever order the text has them. MatchKey turns a key into its index in
  // kKeys, so the case labels depend on the order of that table: "last_run" is at index 1 and
  // lands in case 1. When the value is no object, BeginObject returns false and the model keeps
  // its fields.
  friend void ReadJSON(sdk::JsonReader& r, Task& m) {
    static constexpr std::string_view kKeys[] = {"name", "last_run"};
    if (!r.BeginObject()) return;
    std::string_view key;
    while (r.NextMember(key)) {
      switch (sdk::internal::MatchKey(key, kKeys)) {
        case 0:
          sdk::internal::ReadOptional(r, m.name_, "Task.name");
          break;
        case 1:
          sdk::internal::ReadOptional(r, m.last_run_, "Task.last_run");
          break;
        default:
          // An unknown key gives -1 and ends here. Its value still has to be consumed, or the
          // reader would not stand at the next member when NextMember is called.
          r.SkipValue();
      }
    }
  }
  // Keys go out in byte order, not in the order of the fields or of kKeys, so last_run comes
  // before name. A new field has to be put in at its sorted place, since the tests compare whole
  // texts.
  friend void WriteJSON(sdk::JsonWriter& w, const Task& m) {
    w.BeginObject();
    if (m.last_run_) {
      w.Key("last_run");
      sdk::internal::WriteValue(w, *m.last_run_);
    }
    if (m.name_) {
      w.Key("name");
      sdk::internal::WriteValue(w, *m.name_);
    }
    w.EndObject();
  }

 private:
  std::optional<std::string> name_;
  std::optional<Run> last_run_;
};

// Defined here because assigning into the Box copies a Task, which needs the complete type.
void Run::SetTask(const Task& v) { task_ = v; }

// Reading "task" goes on into Task's ReadJSON, which may come back here for "last_run", so the
// call depth grows with the nesting of the text.
void ReadJSON(sdk::JsonReader& r, Run& m) {
  static constexpr std::string_view kKeys[] = {"id", "task"};
  if (!r.BeginObject()) return;
  std::string_view key;
  while (r.NextMember(key)) {
    switch (sdk::internal::MatchKey(key, kKeys)) {
      case 0:
        sdk::internal::ReadOptional(r, m.id_, "Run.id");
        break;
      case 1:
        sdk::internal::ReadOptional(r, m.task_, "Run.task");
        break;
      default:
        r.SkipValue();
    }
  }
}

// Recurses the same way as the reading: a set task is written by Task's WriteJSON, which writes
// its own last_run through this function.
void WriteJSON(sdk::JsonWriter& w, const Run& m) {
  w.BeginObject();
  if (m.id_) {
    w.Key("id");
    sdk::internal::WriteValue(w, *m.id_);
  }
  if (m.task_) {
    w.Key("task");
    sdk::internal::WriteValue(w, *m.task_);
  }
  w.EndObject();
}

// A flat model without nesting, used by Job both as a single field and as a list element. An Owner
// with nothing set is written as {}.
class Owner {
 public:
  std::string GetName() const { return name_.value_or(""); }
  bool HasName() const { return name_.has_value(); }
  int64_t GetId() const { return id_.value_or(0); }
  bool HasId() const { return id_.has_value(); }
  void SetId(int64_t v) { id_ = v; }

  friend void ReadJSON(sdk::JsonReader& r, Owner& m) {
    static constexpr std::string_view kKeys[] = {"name", "id"};
    if (!r.BeginObject()) return;
    std::string_view key;
    while (r.NextMember(key)) {
      switch (sdk::internal::MatchKey(key, kKeys)) {
        case 0:
          sdk::internal::ReadOptional(r, m.name_, "Owner.name");
          break;
        case 1:
          sdk::internal::ReadOptional(r, m.id_, "Owner.id");
          break;
        default:
          r.SkipValue();
      }
    }
  }
  friend void WriteJSON(sdk::JsonWriter& w, const Owner& m) {
    w.BeginObject();
    if (m.id_) {
      w.Key("id");
      sdk::internal::WriteValue(w, *m.id_);
    }
    if (m.name_) {
      w.Key("name");
      sdk::internal::WriteValue(w, *m.name_);
    }
    w.EndObject();
  }

 private:
  std::optional<std::string> name_;
  std::optional<int64_t> id_;
};

// Has fields of many kinds: scalars, a date-time, lists, a map, nested models, a required string
// and a free-form value. Has functions report presence, while the plain getters fall back to a
// zero or empty value.
class Job {
 public:
  const std::string& GetLabel() const { return label_; }
  void SetLabel(const std::string& v) { label_ = v; }
  std::string GetJobId() const { return job_id_.value_or(""); }
  bool HasJobId() const { return job_id_.has_value(); }
  void SetJobId(const std::string& v) { job_id_ = v; }
  int32_t GetProgress() const { return progress_.value_or(0); }
  bool HasProgress() const { return progress_.has_value(); }
  void SetProgress(int32_t v) { progress_ = v; }
  int64_t GetSize() const { return size_.value_or(0); }
  bool HasSize() const { return size_.has_value(); }
  float GetRatio() const { return ratio_.value_or(0); }
  bool HasRatio() const { return ratio_.has_value(); }
  void SetRatio(float v) { ratio_ = v; }
  double GetLoad() const { return load_.value_or(0); }
  bool HasLoad() const { return load_.has_value(); }
  bool GetEnabled() const { return enabled_.value_or(false); }
  bool HasEnabled() const { return enabled_.has_value(); }
  sdk::DateTime GetStartedAt() const { return started_at_.value_or(sdk::DateTime()); }
  bool HasStartedAt() const { return started_at_.has_value(); }
  void SetStartedAt(const sdk::DateTime& v) { started_at_ = v; }
  std::vector<std::string> GetTags() const { return tags_.value_or(std::vector<std::string>()); }
  bool HasTags() const { return tags_.has_value(); }
  void SetTags(const std::vector<std::string>& v) { tags_ = v; }
  Owner GetOwner() const { return owner_.value_or(Owner()); }
  bool HasOwner() const { return owner_.has_value(); }
  std::vector<Owner> GetOwners() const { return owners_.value_or(std::vector<Owner>()); }
  bool HasOwners() const { return owners_.has_value(); }
  std::map<std::string, int32_t> GetLimits() const { return limits_.value_or(std::map<std::string, int32_t>()); }
  bool HasLimits() const { return limits_.has_value(); }
  const sdk::JsonValue& GetMeta() const { return meta_; }
  // Presence is judged by the value itself, so a member given as null and a member not given at
  // all look the same.
  bool HasMeta() const { return !meta_.IsNull(); }
  Task GetTask() const { return task_.value_or(Task()); }
  bool HasTask() const { return task_.has_value(); }
  // The way to change the stored task in place, as GetTask returns a copy.
  Task* GetTaskOk() { return task_ ? &*task_ : nullptr; }

  // The result holds the text or the first error, for example when ratio is NaN or the year of
  // started_at is 10000.
  sdk::Expected<std::string> MarshalJSON() const { return sdk::MarshalJSONValue(*this); }

  friend void ReadJSON(sdk::JsonReader& r, Job& m) {
    // The position in this table is the case number below: "meta" is the thirteenth entry, index
    // 12, and is handled by case 12. Inserting a key in the middle shifts the cases after it.
    static constexpr std::string_view kKeys[] = {
        "label",      "job_id", "progress", "size",   "ratio",  "load", "enabled",
        "started_at", "tags",   "owner",    "owners", "limits", "meta", "task",
    };
    if (!r.BeginObject()) return;
    std::string_view key;
    while (r.NextMember(key)) {
      switch (sdk::internal::MatchKey(key, kKeys)) {
        case 0:
          // The field has no absent state, so a null leaves the label as it was instead of
          // clearing it.
          sdk::internal::ReadRequired(r, m.label_, "Job.label");
          break;
        case 1:
          sdk::internal::ReadOptional(r, m.job_id_, "Job.job_id");
          break;
        case 2:
          sdk::internal::ReadOptional(r, m.progress_, "Job.progress");
          break;
        case 3:
          sdk::internal::ReadOptional(r, m.size_, "Job.size");
          break;
        case 4:
          sdk::internal::ReadOptional(r, m.ratio_, "Job.ratio");
          break;
        case 5:
          sdk::internal::ReadOptional(r, m.load_, "Job.load");
          break;
        case 6:
          sdk::internal::ReadOptional(r, m.enabled_, "Job.enabled");
          break;
        case 7:
          // A bad date-time differs from other mismatches: it ends the reading, so members after
          // it in the text stay unset.
          sdk::internal::ReadOptional(r, m.started_at_, "Job.started_at");
          break;
        case 8:
          sdk::internal::ReadOptional(r, m.tags_, "Job.tags");
          break;
        case 9:
          sdk::internal::ReadOptional(r, m.owner_, "Job.owner");
          break;
        case 10:
          sdk::internal::ReadOptional(r, m.owners_, "Job.owners");
          break;
        case 11:
          sdk::internal::ReadOptional(r, m.limits_, "Job.limits");
          break;
        case 12:
          // ReadValue and not ReadOptional, because a null can be stored in the JsonValue itself,
          // where it counts as absent. So {"a":1} followed by a second "meta" of null leaves
          // HasMeta false.
          sdk::internal::ReadValue(r, m.meta_, "Job.meta");
          break;
        case 13:
          sdk::internal::ReadOptional(r, m.task_, "Job.task");
          break;
        default:
          r.SkipValue();
      }
    }
  }

  // The blocks follow the byte order of the keys, from enabled to task, and have to stay so for
  // the output to equal kFullJob.
  friend void WriteJSON(sdk::JsonWriter& w, const Job& m) {
    w.BeginObject();
    if (m.enabled_) {
      w.Key("enabled");
      sdk::internal::WriteValue(w, *m.enabled_);
    }
    if (m.job_id_) {
      w.Key("job_id");
      sdk::internal::WriteValue(w, *m.job_id_);
    }
    // Written without a presence check, so even a Job with nothing set gives {"label":""}.
    w.Key("label");
    sdk::internal::WriteValue(w, m.label_);
    if (m.limits_) {
      w.Key("limits");
      sdk::internal::WriteValue(w, *m.limits_);
    }
    if (m.load_) {
      w.Key("load");
      sdk::internal::WriteValue(w, *m.load_);
    }
    if (!m.meta_.IsNull()) {
      w.Key("meta");
      sdk::internal::WriteValue(w, m.meta_);
    }
    if (m.owner_) {
      w.Key("owner");
      sdk::internal::WriteValue(w, *m.owner_);
    }
    if (m.owners_) {
      w.Key("owners");
      sdk::internal::WriteValue(w, *m.owners_);
    }
    if (m.progress_) {
      w.Key("progress");
      sdk::internal::WriteValue(w, *m.progress_);
    }
    if (m.ratio_) {
      w.Key("ratio");
      sdk::internal::WriteValue(w, *m.ratio_);
    }
    if (m.size_) {
      w.Key("size");
      sdk::internal::WriteValue(w, *m.size_);
    }
    if (m.started_at_) {
      w.Key("started_at");
      sdk::internal::WriteValue(w, *m.started_at_);
    }
    if (m.tags_) {
      w.Key("tags");
      sdk::internal::WriteValue(w, *m.tags_);
    }
    if (m.task_) {
      w.Key("task");
      sdk::internal::WriteValue(w, *m.task_);
    }
    w.EndObject();
  }

 private:
  std::string label_;  // required
  std::optional<std::string> job_id_;
  std::optional<int32_t> progress_;
  std::optional<int64_t> size_;
  // A float and not a double, so text is rounded once, to float, and values beyond the range of
  // float are mismatches.
  std::optional<float> ratio_;
  std::optional<double> load_;
  std::optional<bool> enabled_;
  std::optional<sdk::DateTime> started_at_;
  std::optional<std::vector<std::string>> tags_;
  std::optional<Owner> owner_;
  std::optional<std::vector<Owner>> owners_;
  std::optional<std::map<std::string, int32_t>> limits_;
  sdk::JsonValue meta_;  // free-form value: absent while null
  std::optional<Task> task_;
};

}  // namespace example

namespace sdk::internal {
namespace {

using example::Job;

// Every field set; keys in byte order, as MarshalJSON writes them.
constexpr std::string_view kFullJob =
    R"({"enabled":true,"job_id":"j-1","label":"L","limits":{"a":1,"b":-2},"load":0.25,)"
    R"("meta":{"k":[1,"x",null,false]},"owner":{"id":7,"name":"ann"},"owners":[{"id":1},{"name":"bo"}],)"
    R"("progress":42,"ratio":1.5,"size":9007199254740993,"started_at":"2020-01-02T03:04:05.5+05:30",)"
    R"("tags":["a","b"],"task":{"last_run":{"id":3,"task":{"name":"inner"}},"name":"outer"}})";

// Returns the job even when reading fails, so tests can look at what was stored before or despite
// the error. Without a status pointer an error goes unreported.
Job Read(std::string_view json, Status* status = nullptr) {
  Job job;
  Status s = UnmarshalJSON(json, job);
  if (status != nullptr) *status = s;
  return job;
}

TEST(ModelSupportTest, ReadsEveryKindOfField) {
  Status s;
  const Job job = Read(kFullJob, &s);
  ASSERT_FALSE(s.has_value()) << s->Text();
  EXPECT_EQ(job.GetLabel(), "L");
  EXPECT_EQ(job.GetJobId(), "j-1");
  EXPECT_EQ(job.GetProgress(), 42);
  EXPECT_EQ(job.GetSize(), 9007199254740993);  // beyond 2^53: exact
  EXPECT_EQ(job.GetRatio(), 1.5f);
  EXPECT_EQ(job.GetLoad(), 0.25);
  EXPECT_TRUE(job.GetEnabled());
  EXPECT_EQ(job.GetStartedAt(), *DateTime::Parse("2020-01-02T03:04:05.5+05:30"));
  EXPECT_EQ(job.GetTags(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(job.GetOwner().GetName(), "ann");
  EXPECT_EQ(job.GetOwner().GetId(), 7);
  ASSERT_EQ(job.GetOwners().size(), 2u);
  EXPECT_EQ(job.GetOwners()[0].GetId(), 1);
  // The first owner in the text has only an id; the missing name stays absent and takes nothing
  // from the other owner.
  EXPECT_FALSE(job.GetOwners()[0].HasName());
  EXPECT_EQ(job.GetOwners()[1].GetName(), "bo");
  EXPECT_EQ(job.GetLimits(), (std::map<std::string, int32_t>{{"a", 1}, {"b", -2}}));
  EXPECT_EQ(job.GetMeta(), JsonValue(JsonValue::Object{{"k", JsonValue::Array{1, "x", nullptr, false}}}));
  EXPECT_EQ(job.GetTask().GetName(), "outer");
  ASSERT_TRUE(job.GetTask().GetLastRun().HasTask());
  // Both getters return temporaries that live to the end of the full expression, so the pointer is
  // still valid while GetName makes its copy. It must not be kept in a variable beyond the
  // statement.
  EXPECT_EQ(job.GetTask().GetLastRun().GetTaskOk()->GetName(), "inner");
}

TEST(ModelSupportTest, WritesSetFieldsInKeyByteOrder) {
  // Members in another order, spaced, with a key in other case: written back canonically.
  const Job job = Read(R"({ "task":{"name":"outer","last_run":{"task":{"name":"inner"},"id":3}},
      "tags":["a","b"], "started_at":"2020-01-02T03:04:05.500+05:30", "size":9007199254740993,
      "ratio":1.5, "progress":42, "owners":[{"id":1},{"name":"bo"}], "owner":{"name":"ann","id":7},
      "meta":{"k":[1,"x",null,false]}, "load":0.25, "limits":{"b":-2,"a":1}, "LABEL":"L",
      "job_id":"j-1", "enabled":true })");
  // Equality with kFullJob covers several rules at once: "LABEL" matched label, the keys of limits
  // were sorted, .500 was shortened to .5, and nested models were reordered too.
  EXPECT_EQ(*job.MarshalJSON(), kFullJob);
}

TEST(ModelSupportTest, WritesOnlySetFields) {
  EXPECT_EQ(*MarshalJSONValue(example::Owner()), "{}");
  Job job;
  EXPECT_EQ(*job.MarshalJSON(), R"({"label":""})");  // a required field is always written
  // Presence decides what is written, not the value: a progress set to 0 and an empty list of tags
  // both appear in the text below.
  job.SetProgress(0);
  job.SetTags({});
  job.SetJobId("<a&b>\u2028");
  EXPECT_EQ(*job.MarshalJSON(), R"({"job_id":"\u003ca\u0026b\u003e\u2028","label":"","progress":0,"tags":[]})");
}

// Measured first, then written once: the same text, or the same error.
TEST(ModelSupportTest, AMeasuredMarshalGivesTheSameTextWithTheRoomAskedFor) {
  const Job job = Read(kFullJob);
  // The second argument asks for spare room, here one byte beyond the text, so a caller can append
  // that much without another allocation.
  const Expected<std::string> measured = MarshalJSONMeasured(job, 1);
  ASSERT_TRUE(measured.has_value());
  EXPECT_EQ(*measured, kFullJob);
  EXPECT_GE(measured->capacity(), measured->size() + 1);
  EXPECT_EQ(*MarshalJSONMeasured(std::vector<std::string>{"a", "\xff"}), R"(["a","\ufffd"])");

  Job dated;
  dated.SetStartedAt(DateTime::FromCivil(10000, 1, 1));
  const Expected<std::string> failed = MarshalJSONMeasured(dated);
  ASSERT_FALSE(failed.has_value());
  // The error has to read the same as from the plain marshal, whichever pass meets it.
  EXPECT_EQ(failed.error().Text(), dated.MarshalJSON().error().Text());
}

TEST(ModelSupportTest, MarshalFailsForValuesWithoutJsonForm) {
  Job job;
  // JSON has no form for NaN, so marshalling has to fail rather than write text that cannot be
  // read back.
  job.SetRatio(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(job.MarshalJSON().has_value());

  Job dated;
  // Year 10000 is the first one past the four-digit range that can be written.
  dated.SetStartedAt(DateTime::FromCivil(10000, 1, 1));
  Expected<std::string> text = dated.MarshalJSON();
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().Text().find("year outside of range [0,9999]"), std::string::npos);
}

// A value of the wrong kind is reported but does not end the reading: size and tags come after the
// bad progress and are still read. The field counts as present, which sets it apart from one that
// was not sent.
TEST(ModelSupportTest, MismatchLeavesTheFieldPresentWithZeroAndReadingGoesOn) {
  Status s;
  const Job job = Read(R"({"job_id":"a","progress":"50%","size":5,"tags":["x"]})", &s);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Text(), "json: cannot unmarshal string into field Job.progress of type int32");
  EXPECT_TRUE(job.HasProgress());
  EXPECT_EQ(job.GetProgress(), 0);
  EXPECT_EQ(job.GetJobId(), "a");
  EXPECT_EQ(job.GetSize(), 5);
  EXPECT_EQ(job.GetTags(), std::vector<std::string>{"x"});
}

// Integer fields are judged by the form of the number as well as its size: 1e2 and 1.0 are refused
// although their values are whole, and 2147483648 is one more than an int32 holds. For the
// floating types only range matters here: 1e39 is too large for float and 1e400 for double.
TEST(ModelSupportTest, MismatchCases) {
  const struct {
    const char* json;
    // A part of the message, searched for anywhere in it; the common start is checked once for all
    // cases in the loop.
    const char* error;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    bool (*holds_zero)(const Job&);
  } cases[] = {
      {R"({"progress":1.5})", "number 1.5 into field Job.progress of type int32",
       [](const Job& j) { return j.HasProgress() && j.GetProgress() == 0; }},
      {R"({"progress":1e2})", "number 1e2 into field Job.progress of type int32",
       [](const Job& j) { return j.HasProgress() && j.GetProgress() == 0; }},
      {R"({"progress":2147483648})", "number 2147483648 into field Job.progress of type int32",
       [](const Job& j) { return j.HasProgress() && j.GetProgress() == 0; }},
      {R"({"progress":-2147483649})", "of type int32", [](const Job& j) { return j.GetProgress() == 0; }},
      {R"({"progress":true})", "bool into field Job.progress", [](const Job& j) { return j.HasProgress(); }},
      {R"({"progress":{"a":[1]}})", "object into field Job.progress", [](const Job& j) { return j.HasProgress(); }},
      {R"({"size":1.0})", "number 1.0 into field Job.size of type int64",
       [](const Job& j) { return j.HasSize() && j.GetSize() == 0; }},
      {R"({"size":9223372036854775808})", "of type int64", [](const Job& j) { return j.GetSize() == 0; }},
      {R"({"ratio":1e39})", "number 1e39 into field Job.ratio of type float32",
       [](const Job& j) { return j.HasRatio() && j.GetRatio() == 0; }},
      {R"({"load":1e400})", "number 1e400 into field Job.load of type float64",
       [](const Job& j) { return j.HasLoad() && j.GetLoad() == 0; }},
      {R"({"enabled":1})", "number into field Job.enabled of type bool",
       [](const Job& j) { return j.HasEnabled() && !j.GetEnabled(); }},
      {R"({"enabled":"true"})", "string into field Job.enabled", [](const Job& j) { return j.HasEnabled(); }},
      {R"({"job_id":5})", "number into field Job.job_id of type string",
       [](const Job& j) { return j.HasJobId() && j.GetJobId().empty(); }},
      {R"({"tags":{}})", "object into field Job.tags of type array",
       [](const Job& j) { return j.HasTags() && j.GetTags().empty(); }},
      {R"({"tags":["a",1,"c"]})", "number into field Job.tags of type string",
       [](const Job& j) {
         // The bad element keeps its place as an empty string, so "c" stays at index 2 instead of
         // moving up.
         return j.GetTags() == std::vector<std::string>{"a", "", "c"};
       }},
      {R"({"owner":[]})", "array into field Job.owner of type object",
       [](const Job& j) { return j.HasOwner() && !j.GetOwner().HasName(); }},
      {R"({"owner":{"id":"x","name":"n"}})", "string into field Owner.id of type int64",
       [](const Job& j) { return j.GetOwner().HasId() && j.GetOwner().GetName() == "n"; }},
      {R"({"owners":[1,{"id":2}]})", "number into field Job.owners of type object",
       [](const Job& j) { return j.GetOwners().size() == 2 && j.GetOwners()[1].GetId() == 2; }},
      {R"({"limits":[]})", "array into field Job.limits of type object",
       [](const Job& j) { return j.HasLimits() && j.GetLimits().empty(); }},
      {R"({"limits":{"a":"x","b":2}})", "string into field Job.limits of type int32",
       [](const Job& j) {
         // As in lists, the entry stays: "a" is kept with 0, and "b" after it is still read.
         return j.GetLimits() == std::map<std::string, int32_t>{{"a", 0}, {"b", 2}};
       }},
      {R"({"meta":[1e400]})", "number 1e400 into field Job.meta of type float64",
       [](const Job& j) { return j.GetMeta() == JsonValue(JsonValue::Array{nullptr}); }},
  };
  for (const auto& c : cases) {
    Status s;
    const Job job = Read(c.json, &s);
    ASSERT_TRUE(s.has_value()) << c.json;
    EXPECT_TRUE(s->Text().starts_with("json: cannot unmarshal ")) << s->Text();
    // The field named is that of the innermost model, so a bad id inside owner is reported as
    // Owner.id. A bad element is reported under the name of its list or map.
    EXPECT_NE(s->Text().find(c.error), std::string::npos) << c.json << " gave " << s->Text();
    EXPECT_TRUE(c.holds_zero(job)) << c.json;
  }

  // A long number is quoted as a short excerpt of it.
  Status s;
  // 1 << 20 is 1048576 nines. The message quotes the first 200 and counts the rest: 1048576 - 200
  // = 1048376. This keeps a huge number in the input from making an equally huge error text.
  const Job job = Read(R"({"progress":)" + std::string(1 << 20, '9') + "}", &s);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Text(), "json: cannot unmarshal number " + std::string(200, '9') +
                           "... (1048376 more bytes) into field Job.progress of type int32");
  EXPECT_EQ(job.GetProgress(), 0);
}

TEST(ModelSupportTest, NumbersThatFit) {
  Status s;
  // Both lower integer limits are valid, and so is negative zero; its sign is checked with
  // signbit, because -0.0 == 0 would hold either way.
  Job job = Read(R"({"progress":-2147483648,"size":-9223372036854775808,"ratio":-0.0,"load":-0})", &s);
  ASSERT_FALSE(s.has_value()) << s->Text();
  EXPECT_EQ(job.GetProgress(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(job.GetSize(), std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(std::signbit(job.GetRatio()));
  EXPECT_TRUE(std::signbit(job.GetLoad()));
  EXPECT_EQ(*job.MarshalJSON(),
            R"({"label":"","load":-0,"progress":-2147483648,"ratio":-0,"size":-9223372036854775808})");

  // The ratio lies just above 1 + 2^-24, the midpoint between 1 and the next float. Read as a
  // double first, it would round to exactly that midpoint and then, by ties to even, down to 1.
  // Only a direct conversion to float gives the next value up.
  job = Read(R"({"progress":2147483647,"ratio":1.00000005960464477539062501,"size":9223372036854775807})", &s);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(job.GetProgress(), 2147483647);
  EXPECT_EQ(job.GetRatio(), std::nextafter(1.0f, 2.0f));  // read into float straight from the text
  EXPECT_EQ(job.GetSize(), std::numeric_limits<int64_t>::max());
}

TEST(ModelSupportTest, BadDateTimeStopsReading) {
  // Three ways to fail: month and day without leading zeros, no zone offset, and a number in place
  // of a string.
  for (const char* json : {R"({"job_id":"a","started_at":"2020-1-1T00:00:00Z","progress":5})",
                           R"({"job_id":"a","started_at":"2020-01-01T00:00:00","progress":5})",
                           R"({"job_id":"a","started_at":1577836800,"progress":5})"}) {
    Status s;
    const Job job = Read(json, &s);
    ASSERT_TRUE(s.has_value()) << json;
    EXPECT_NE(s->Text().find("Job.started_at"), std::string::npos) << s->Text();
    EXPECT_EQ(job.GetJobId(), "a") << json;
    EXPECT_FALSE(job.HasProgress()) << json;  // not read: reading stopped
  }

  // A stop does not hide a later syntax error; then the target stays untouched.
  Job job;
  job.SetJobId("keep");
  Status s = UnmarshalJSON(R"({"job_id":"a","started_at":"bad","progress":5,})", job);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Text(), "invalid character '}' looking for beginning of object key string");
  EXPECT_EQ(job.GetJobId(), "keep");
}

// An exact match wins over one that ignores case, even when it comes later in the table: "name"
// gives 1 although "Name" at 0 would match without regard to case. Without an exact match the
// first such entry is taken, so "NAME" gives 0. Underscores count, so "jobid" does not find
// job_id.
TEST(ModelSupportTest, MatchKey) {
  static constexpr std::string_view kKeys[] = {"Name", "name", "job_id"};
  EXPECT_EQ(MatchKey("name", kKeys), 1);
  EXPECT_EQ(MatchKey("Name", kKeys), 0);
  EXPECT_EQ(MatchKey("NAME", kKeys), 0);
  EXPECT_EQ(MatchKey("JOB_ID", kKeys), 2);
  EXPECT_EQ(MatchKey("jobid", kKeys), -1);
  EXPECT_EQ(MatchKey("", kKeys), -1);
}

TEST(ModelSupportTest, KeysDuplicatesUnknownMembersAndNull) {
  Status s;
  Job job = Read(R"({"JOB_ID":"x","Progress":3,"unknown":{"y":[1,{"z":null}],"w":"\ud800"},"size":1,
                     "owner":{"name":"a","id":1},"owner":{"name":"b"},
                     "limits":{"a":1,"a":2},"label":"kept","label":null,"tags":["t"],"tags":null,
                     "size":2,"meta":{"a":1},"meta":null})",
                 &s);
  ASSERT_FALSE(s.has_value()) << s->Text();
  EXPECT_EQ(job.GetJobId(), "x");
  EXPECT_EQ(job.GetProgress(), 3);
  EXPECT_EQ(job.GetSize(), 2);               // a later member overwrites
  EXPECT_EQ(job.GetOwner().GetName(), "b");  // ... and replaces a model whole
  // The second owner has no id, and the first one's id of 1 must not show through: the model is
  // replaced, not merged.
  EXPECT_FALSE(job.GetOwner().HasId());
  EXPECT_EQ(job.GetLimits().at("a"), 2);
  EXPECT_EQ(job.GetLabel(), "kept");  // null leaves a required field as it is
  EXPECT_FALSE(job.HasTags());        // ... and makes an optional one absent
  EXPECT_FALSE(job.HasMeta());

  // A null works at depth too: it leaves the boxed task absent while the Run around it, which has
  // other members, stays present.
  job = Read(R"({"task":{"last_run":{"id":1,"task":null}}})", &s);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(job.GetTask().HasLastRun());
  EXPECT_FALSE(job.GetTask().GetLastRun().HasTask());
}

// Failures of the text as a whole must leave the target as it was, unlike mismatches, which store
// what could be read.
TEST(ModelSupportTest, SyntaxErrorLeavesTargetUntouched) {
  const std::string deep = R"({"job_id":"new","meta":)" + std::string(600, '[') + std::string(600, ']') + "}";
  std::string recursive = R"({"job_id":"new","task":)";  // Task -> Run -> Task ... 600 objects deep
  // Each round opens two objects, so 300 rounds give 600, closed again by the 600 braces below.
  // The text is well formed and its keys are known; it is the depth that has to be refused, here
  // on the path through the models' own ReadJSON.
  for (int i = 0; i < 300; ++i) recursive += R"({"last_run":{"task":)";
  recursive += "{}" + std::string(600, '}') + "}";
  // The byte order mark in front is refused as well. The case with "progress":"x" has a mismatch
  // before its syntax error, and the syntax error decides. The array in deep is balanced, so it
  // fails by its depth, while the 100000 brackets are also unclosed.
  const std::string cases[] = {
      recursive,
      R"({"job_id":"new")",
      R"({"job_id":"new"} x)",
      R"({"job_id":"new"}{})",
      "\xEF\xBB\xBF{\"job_id\":\"new\"}",
      R"({"job_id":"new","progress":"x",])",
      deep,
      std::string(100000, '['),
      "",
  };
  for (const std::string& json : cases) {
    Job job;
    job.SetJobId("keep");
    Status s = UnmarshalJSON(json, job);
    // Only the first 40 characters are printed, as some inputs are very long.
    EXPECT_TRUE(s.has_value()) << json.substr(0, 40);
    EXPECT_EQ(job.GetJobId(), "keep") << json.substr(0, 40);
  }
}

TEST(ModelSupportTest, WrongKindAtTheTop) {
  Job job;
  job.SetJobId("old");
  Status s = UnmarshalJSON("[1]", job);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Text(), "json: cannot unmarshal array into value of type object");
  // The text is valid JSON of the wrong kind, so this is a mismatch and not a syntax error: the
  // target is reset and the old job_id is gone.
  EXPECT_FALSE(job.HasJobId());

  // The top-level target need not be a model; a list of models is read by the same call.
  std::vector<Job> jobs;
  s = UnmarshalJSON(R"([{"job_id":"a"},{"job_id":"b"}])", jobs);
  ASSERT_FALSE(s.has_value());
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].GetJobId(), "b");
}

TEST(ModelSupportTest, BoxedModelsAreCopiedDeeply) {
  const Job original = Read(kFullJob);
  Job copy = original;
  // The chain uses the pointer getters throughout, since GetTask and GetLastRun return copies and
  // a name set on those would be lost. If a Box shared its content between copies, the original
  // would change here as well.
  copy.GetTaskOk()->GetLastRunOk()->GetTaskOk()->SetName("changed");
  EXPECT_EQ(original.GetTask().GetLastRun().GetTaskOk()->GetName(), "inner");
  EXPECT_EQ(copy.GetTask().GetLastRun().GetTaskOk()->GetName(), "changed");

  Job assigned;
  assigned = copy;
  EXPECT_EQ(*assigned.MarshalJSON(), *copy.MarshalJSON());
  Job moved = std::move(copy);
  // The comparison is with assigned, because copy has been moved from and its content can no
  // longer be relied on.
  EXPECT_EQ(*moved.MarshalJSON(), *assigned.MarshalJSON());
}

// Box acts like an optional that owns its value: copies are independent, and an empty Box can be
// copied and assigned like a full one.
TEST(ModelSupportTest, Box) {
  Box<std::string> a;
  EXPECT_FALSE(a.has_value());
  EXPECT_FALSE(a);
  a = std::string("x");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "x");
  Box<std::string> b = a;
  b->append("y");
  EXPECT_EQ(*a, "x");
  EXPECT_EQ(*b, "xy");
  // Assigning to a Box that already holds a value replaces it: the "xy" in b becomes "x".
  b = a;
  EXPECT_EQ(*b, "x");
  // The arguments go to the constructor of the string, (3, 'z'), and the result is the new value,
  // which replaces the old one.
  EXPECT_EQ(b.emplace(3, 'z'), "zzz");
  b.reset();
  EXPECT_FALSE(b.has_value());
  // Assigning an empty Box empties the target, so the "x" held by a is dropped.
  a = b;
  EXPECT_FALSE(a.has_value());
}

TEST(ModelSupportTest, ListsAndMapsOfScalars) {
  // std::vector<bool> hands out proxies and not references to bool, so it exercises element access
  // that other lists do not. The null keeps its place as false.
  std::vector<bool> flags;
  ASSERT_FALSE(UnmarshalJSON("[true,false,null,true]", flags).has_value());
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(*MarshalJSONValue(flags), "[true,false,false,true]");

  std::map<std::string, std::vector<int64_t>> m;
  // Byte order puts "B" (0x42) before "a" (0x61), and "é", whose first UTF-8 byte is 0xC3, after
  // "z" (0x7A).
  ASSERT_FALSE(UnmarshalJSON(R"({"z":[1],"a":[],"é":[-1],"B":[2]})", m).has_value());
  EXPECT_EQ(*MarshalJSONValue(m), R"({"B":[2],"a":[],"z":[1],"é":[-1]})");  // keys in byte order

  std::vector<DateTime> times;
  // Years 0 and 9999 are the two ends of the range that can be written, and the nine digits of the
  // fraction must come back unchanged.
  ASSERT_FALSE(UnmarshalJSON(R"(["0000-01-01T00:00:00Z","9999-12-31T23:59:59.999999999Z"])", times).has_value());
  EXPECT_EQ(*MarshalJSONValue(times), R"(["0000-01-01T00:00:00Z","9999-12-31T23:59:59.999999999Z"])");
}

}  // namespace
}  // namespace sdk::internal

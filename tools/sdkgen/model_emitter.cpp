/*
 * Turns each model of the description into the text of a header and a source file, and adds one
 * header that covers all models. Containment first works out from the whole description which
 * models contain each other. ModelWriter uses that to plan how each field is stored, then writes
 * both files from the same plans, so declarations, definitions, key numbers and JSON code agree.
 * OneOfWriter does the same for one-ofs, which have no fields to plan. The writers keep references
 * into the Description, which must outlive them, and nothing here touches the disk.
 */
#include "model_emitter.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "naming.h"

namespace sdkgen {
namespace {

// The models a type refers to, through lists and maps too.
void ReferencedModels(const Type& t, std::set<std::string>& out) {
  // The set drops duplicates: a model that two fields name is recorded once.
  if (t.kind == Type::Kind::Model) out.insert(t.model);
  // Lists and maps carry their inner type in element, so a list of maps of Task yields Task after
  // two steps down.
  if (t.element) ReferencedModels(*t.element, out);
}

// Models that contain each other by value (Task holds a TaskExecution that
// holds a Task) cannot each hold the other as a plain member: such a model
// is only declared where the other is defined. The strongly connected
// components of the containment graph are those cycles; within one, a direct
// model member is held in a Box and lists and maps hold a declared type.
class Containment {
 public:
  // Builds the whole graph before the first Visit, because Visit follows edges to models that come
  // later in the description.
  explicit Containment(const Description& d) {
    for (const Model& m : d.models) {
      std::set<std::string> refs;
      for (const Field& f : m.fields) ReferencedModels(f.type, refs);
      // A model that refers to itself keeps its own name in its set; SameCycle relies on that.
      edges_[m.name] = refs;
    }
    // One Visit reaches just the models its start leads to, so each model not yet numbered starts
    // another.
    for (const Model& m : d.models) {
      if (!index_.count(m.name)) Visit(m.name);
    }
  }

  // Tells whether a and b contain each other, directly or through other models. The at calls throw
  // for a name the graph has not seen.
  bool SameCycle(const std::string& a, const std::string& b) const {
    if (component_.at(a) != component_.at(b)) return false;
    // Every model shares a component with itself, so for a == b that proves nothing; it counts as
    // a cycle only when the model has an edge to itself.
    return a != b || edges_.at(a).count(a) != 0;
  }

 private:
  // Tarjan's algorithm.
  void Visit(const std::string& v) {
    // With Task and TaskExecution containing each other and Task visited first, Task gets index 0
    // and TaskExecution 1. Seeing Task on the stack lowers TaskExecution's low to 0, so it does
    // not close a component. Task ends with low 0 equal to its index and closes one that holds
    // both.
    index_[v] = low_[v] = next_++;
    stack_.push_back(v);
    on_stack_.insert(v);
    // The recursion may add entries to edges_ while this loop runs over one of its sets; std::map
    // keeps references to its elements valid through insertions.
    for (const std::string& w : edges_[v]) {
      if (!index_.count(w)) {
        Visit(w);
        low_[v] = std::min(low_[v], low_[w]);
      } else if (on_stack_.count(w)) {
        // A visited model that has left the stack belongs to a finished component and must not
        // lower low_, or two separate cycles would be taken for one.
        low_[v] = std::min(low_[v], index_[w]);
      }
    }
    // No model reached from v leads back above it, so v and what still lies over it on the stack
    // form one complete component.
    if (low_[v] == index_[v]) {
      std::string w;
      do {
        w = stack_.back();
        stack_.pop_back();
        on_stack_.erase(w);
        // The root's index serves as the component's number; indices are handed out once, so two
        // components cannot share one.
        component_[w] = index_[v];
      } while (w != v);
    }
  }

  // For each model, the models its fields refer to, directly or through lists and maps.
  std::map<std::string, std::set<std::string>> edges_;
  // An entry in index_ also marks the model as visited. low_ holds the smallest index found
  // reachable within the open part of the graph.
  std::map<std::string, int> index_, low_, component_;
  // Visited models whose component is still undecided, in visiting order.
  std::vector<std::string> stack_;
  // The same names as stack_, for quick lookup; both must change together.
  std::set<std::string> on_stack_;
  int next_ = 0;
};

// The leading :: starts the lookup at the global scope, so a member of the generated class with
// the same name cannot hide the model's class.
std::string Q(const std::string& model) { return "::sdk::" + model; }

// Looks at every level of the type: a list of maps of Int32 uses List, Map and Int32. The header's
// includes depend on it.
bool Uses(const Type& t, Type::Kind kind) { return t.kind == kind || (t.element && Uses(*t.element, kind)); }

// How one field is stored and typed in the generated class. Header and Source both read it, so the
// choice is made once. The constructor fills it by position, so the order of the members matters.
struct FieldPlan {
  // Points into the Description's model, not to a copy.
  const Field* f;
  std::string type;    // the value type: T
  std::string member;  // the member's type: std::optional<T>, Box<T>, T
  bool boxed = false;
  // The field itself is a free-form value; a list of such values does not count.
  bool free_value = false;
};

// Writes the header and source of a model with fields, or of one with no fields at all. The
// constructor makes every decision; the two writing methods only read its results and can run in
// either order.
class ModelWriter {
 public:
  // Plans the fields in their order and sorts the models they refer to into those to include and
  // those only to declare. The Containment is needed only here and is not kept.
  ModelWriter(const Description& d, const Model& m, const Containment& c) : d_(d), m_(m) {
    for (const Field& f : m.fields) {
      FieldPlan p{&f, CppType(f.type), "", false, f.type.kind == Type::Kind::FreeValue};
      std::set<std::string> refs;
      ReferencedModels(f.type, refs);
      for (const std::string& r : refs) {
        if (c.SameCycle(m.name, r)) {
          // Two headers of one cycle that included each other would leave one class undefined
          // where the other needs it, so a declaration has to do, also for models inside lists and
          // maps.
          declared_.insert(r);
        } else {
          included_.insert(r);
        }
      }
      // A nested record is held through a pointer whenever it may be absent
      // (and always within a cycle), so an absent one costs a pointer, not
      // the whole record inline.
      p.boxed = f.type.kind == Type::Kind::Model && (!f.required || c.SameCycle(m.name, f.type.model));
      // An optional nested model gets a Box, an optional string a std::optional<std::string>, a
      // required string a plain std::string. An optional free-form value stays a plain JsonValue,
      // since its null already stands for absence.
      if (p.boxed) {
        p.member = "::sdk::Box<" + p.type + ">";
      } else if (f.required || p.free_value) {
        p.member = p.type;
      } else {
        p.member = "std::optional<" + p.type + ">";
      }
      plans_.push_back(p);
    }
    // A class is already known inside its own body and needs no declaration or include of itself.
    // Dropping it also keeps a list of the model's own type from forcing out-of-line special
    // members: the implicit ones are defined once the class is complete.
    declared_.erase(m.name);
  }

  std::string Header() const;
  std::string Source() const;

 private:
  std::string Marker() const {
    // Keeps the last part of the path: with label sdk/api, a file ending in /pools.yaml gives
    // sdk/api/pools.yaml. Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which
    // keeps the whole name.
    return GeneratedMarker(d_.label + "/" + m_.file.substr(m_.file.find_last_of('/') + 1) + " (model " + m_.name + ")");
  }
  bool AnyField(const std::function<bool(const FieldPlan&)>& pred) const {
    return std::any_of(plans_.begin(), plans_.end(), pred);
  }
  // Members of a type that is only declared here need their special member
  // functions defined where that type is complete.
  bool OutOfLineSpecialMembers() const {
    // Every boxed field counts, also one whose model lies outside the cycle and is included.
    return !declared_.empty() || AnyField([](auto& p) { return p.boxed; });
  }

  const Description& d_;
  const Model& m_;
  // In field order. The position of a plan is the case number of its key in ReadJSON, so this must
  // not be sorted.
  std::vector<FieldPlan> plans_;
  std::set<std::string> included_;  // defined in headers this one includes
  std::set<std::string> declared_;  // same cycle: declared only
};

// Writes the class declaration and the free functions. Includes are derived from the field plans,
// so a header pulls in what its fields use. Each referenced name must be a model of the
// description, as FindModel's result is used unchecked.
std::string ModelWriter::Header() const {
  const std::string& n = m_.name;
  std::string o = Marker();
  o += "#pragma once\n\n";
  // A set, so that a header several fields need appears once and the order does not depend on the
  // fields. The two given here serve every model: MarshalJSON gives a string and the setters move
  // their values.
  std::set<std::string> std_headers = {"<string>", "<utility>"};
  bool date_time = false, json_value = false;
  for (const FieldPlan& p : plans_) {
    const Type& t = p.f->type;
    if (Uses(t, Type::Kind::Int32) || Uses(t, Type::Kind::Int64)) std_headers.insert("<cstdint>");
    if (Uses(t, Type::Kind::Map) || Uses(t, Type::Kind::FreeObject)) std_headers.insert("<map>");
    if (Uses(t, Type::Kind::List)) std_headers.insert("<vector>");
    // Tests the planned member's text rather than the field's type, because whether a
    // std::optional is used depends on required, Box and free-form too.
    if (p.member.rfind("std::optional", 0) == 0) std_headers.insert("<optional>");
    date_time = date_time || Uses(t, Type::Kind::DateTime);
    json_value = json_value || Uses(t, Type::Kind::FreeValue) || Uses(t, Type::Kind::FreeObject);
  }
  for (const std::string& h : std_headers) o += "#include " + h + "\n";
  o += "\n";
  if (AnyField([](auto& p) { return p.boxed; })) o += "#include \"sdk/core/box.h\"\n";
  if (date_time) o += "#include \"sdk/core/date_time.h\"\n";
  o += "#include \"sdk/core/error.h\"\n";
  if (json_value) o += "#include \"sdk/core/json_value.h\"\n";
  for (const std::string& r : included_) o += "#include \"sdk/model_" + d_.FindModel(r)->snake + ".h\"\n";
  o += "\nnamespace sdk {\n\nclass JsonReader;\nclass JsonWriter;\n";
  // A declared class suffices for the accessors below: a function declaration may name an
  // incomplete type as result or parameter.
  for (const std::string& r : declared_) o += "class " + r + ";\n";
  o += "\nclass " + n + " {\n public:\n";
  // These must match the definitions in Source one for one, which the shared condition ensures.
  // Other models keep the implicit special members.
  if (OutOfLineSpecialMembers()) {
    o += "  " + n + "();\n";
    o += "  " + n + "(const " + n + "& other);\n";
    o += "  " + n + "(" + n + "&& other) noexcept;\n";
    o += "  " + n + "& operator=(const " + n + "& other);\n";
    o += "  " + n + "& operator=(" + n + "&& other) noexcept;\n";
    o += "  ~" + n + "();\n\n";
  }
  for (const FieldPlan& p : plans_) {
    const Field& f = *p.f;
    o += "  // " + f.key + (f.required ? " (required)" : "") + "\n";
    o += "  " + p.type + " Get" + f.name + "() const;\n";
    o += "  std::pair<const " + p.type + "*, bool> Get" + f.name + "Ok() const;\n";
    o += "  std::pair<" + p.type + "*, bool> Get" + f.name + "Ok();\n";
    // A required field has no Has function, here or among the free readers, as its Ok accessor in
    // Source gives true in every case.
    if (!f.required) o += "  bool Has" + f.name + "() const;\n";
    o += "  void Set" + f.name + "(" + p.type + " value);\n\n";
  }
  o += "  // The JSON form: the set fields, keys in byte order.\n";
  o += "  ::sdk::Expected<std::string> MarshalJSON() const;\n\n";
  // Reading and writing work on the private members directly. The header declares both functions
  // only as friends, so a call finds them through the type of its argument.
  o += "  friend void ReadJSON(::sdk::JsonReader& r, ::sdk::" + n + "& m);\n";
  o += "  friend void WriteJSON(::sdk::JsonWriter& w, const ::sdk::" + n + "& m);\n";
  if (!plans_.empty()) {
    o += "\n private:\n";
    for (const FieldPlan& p : plans_) o += "  " + p.member + " " + p.f->member + ";\n";
  }
  o += "};\n\n";
  o += "// A " + n + " with every field absent.\n";
  o += Q(n) + " New" + n + "();\n";
  if (!plans_.empty()) {
    o += "\n// The readers for a record that may be absent: a null record reads as one\n// without fields.\n";
  }
  for (const FieldPlan& p : plans_) {
    const Field& f = *p.f;
    o += p.type + " Get" + f.name + "(const " + Q(n) + "* m);\n";
    o += "std::pair<const " + p.type + "*, bool> Get" + f.name + "Ok(const " + Q(n) + "* m);\n";
    if (!f.required) o += "bool Has" + f.name + "(const " + Q(n) + "* m);\n";
  }
  o += "\n}  // namespace sdk\n";
  return o;
}

// Writes the definitions for what Header declares. The branches on required and free_value recur
// in the accessors, in ReadJSON and in WriteJSON; a new way of storing a field needs all of them
// changed.
std::string ModelWriter::Source() const {
  const std::string& n = m_.name;
  std::string o = Marker();
  o += "#include \"sdk/model_" + m_.snake + ".h\"\n\n";
  o += "#include <string_view>\n#include <utility>\n\n";
  o += "#include \"sdk/core/json_reader.h\"\n#include \"sdk/core/json_writer.h\"\n";
  o += "#include \"sdk/core/model_support.h\"\n";
  // Here the classes the header only declares become complete, which the special members and
  // accessor bodies below need.
  for (const std::string& r : declared_) o += "#include \"sdk/model_" + d_.FindModel(r)->snake + ".h\"\n";
  o += "\nnamespace sdk {\n";
  // C++ has no arrays of size zero, so a model without fields gets no key table, and its ReadJSON
  // skips every member instead.
  if (!plans_.empty()) {
    o += "namespace {\n\n// The JSON keys in field order; ReadJSON's cases follow it.\n";
    o += "constexpr std::string_view k" + n + "Keys[] = {";
    // Key i of this table belongs to case i of the switch written further down; both loops run
    // over plans_ in the same order.
    for (size_t i = 0; i < plans_.size(); ++i) o += (i ? ", " : "") + CppString(plans_[i].f->key);
    o += "};\n\n}  // namespace\n";
  }
  o += "\n";
  if (OutOfLineSpecialMembers()) {
    o += n + "::" + n + "() = default;\n";
    o += n + "::" + n + "(const " + n + "& other) = default;\n";
    o += n + "::" + n + "(" + n + "&& other) noexcept = default;\n";
    o += n + "& " + n + "::operator=(const " + n + "& other) = default;\n";
    o += n + "& " + n + "::operator=(" + n + "&& other) noexcept = default;\n";
    o += n + "::~" + n + "() = default;\n\n";
  }
  for (const FieldPlan& p : plans_) {
    const Field& f = *p.f;
    const std::string& mb = f.member;
    const std::string cls = n + "::";
    if (f.required) {
      o += p.type + " " + cls + "Get" + f.name + "() const { return " + mb + "; }\n";
      o += "std::pair<const " + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() const { return {&" + mb +
           ", true}; }\n";
      o += "std::pair<" + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() { return {&" + mb + ", true}; }\n";
    } else if (p.free_value) {
      // A free-form value counts as absent while it holds null.
      o += p.type + " " + cls + "Get" + f.name + "() const { return " + mb + "; }\n";
      o += "std::pair<const " + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() const {\n  if (" + mb +
           ".IsNull()) return {nullptr, false};\n  return {&" + mb + ", true};\n}\n";
      o += "std::pair<" + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() {\n  if (" + mb +
           ".IsNull()) return {nullptr, false};\n  return {&" + mb + ", true};\n}\n";
      // Setting null therefore equals leaving the field out: Has gives false and WriteJSON omits
      // the key.
      o += "bool " + cls + "Has" + f.name + "() const { return !" + mb + ".IsNull(); }\n";
    } else {
      // The same text serves std::optional and Box, so Box must offer the test as a condition, the
      // * operator and has_value. An absent field reads as a default-built value.
      o += p.type + " " + cls + "Get" + f.name + "() const { return " + mb + " ? *" + mb + " : " + p.type + "(); }\n";
      o += "std::pair<const " + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() const {\n  if (!" + mb +
           ") return {nullptr, false};\n  return {&*" + mb + ", true};\n}\n";
      o += "std::pair<" + p.type + "*, bool> " + cls + "Get" + f.name + "Ok() {\n  if (!" + mb +
           ") return {nullptr, false};\n  return {&*" + mb + ", true};\n}\n";
      o += "bool " + cls + "Has" + f.name + "() const { return " + mb + ".has_value(); }\n";
    }
    o += "void " + cls + "Set" + f.name + "(" + p.type + " value) { " + mb + " = std::move(value); }\n\n";
  }
  o += "::sdk::Expected<std::string> " + n + "::MarshalJSON() const { return ::sdk::MarshalJSONValue(*this); }\n\n";

  // Reading: members in document order, each matched to its field by key.
  o += "void ReadJSON(::sdk::JsonReader& r, " + Q(n) + "& " + (plans_.empty() ? "/*m*/" : "m") + ") {\n";
  o += "  if (!r.BeginObject()) return;\n  std::string_view key;\n  while (r.NextMember(key)) {\n";
  if (plans_.empty()) {
    o += "    r.SkipValue();\n";
  } else {
    // The number MatchKey gives picks the case. Any result without a case lands in default, which
    // skips the value, so unknown keys do not stop the reading.
    o += "    switch (" + Internal("MatchKey") + "(key, k" + n + "Keys)) {\n";
    for (size_t i = 0; i < plans_.size(); ++i) {
      const FieldPlan& p = plans_[i];
      const Field& f = *p.f;
      // Names the field's place for the read call, such as Task.job_id.
      std::string where = CppString(n + "." + f.key);
      // Required is tested first: a required free-form value is read with ReadRequired, not
      // ReadValue.
      std::string call = f.required ? "ReadRequired" : p.free_value ? "ReadValue" : "ReadOptional";
      o += "      case " + std::to_string(i) + ":\n        " + Internal(call) + "(r, m." + f.member + ", " + where +
           ");\n        break;\n";
    }
    o += "      default:\n        r.SkipValue();\n        break;\n    }\n";
  }
  o += "  }\n}\n\n";

  // Writing: keys in byte order, absent fields left out.
  std::vector<const FieldPlan*> sorted;
  // Sorts pointers, not the plans, since the case numbers above follow the order of plans_.
  for (const FieldPlan& p : plans_) sorted.push_back(&p);
  // std::string compares chars as unsigned bytes, so sortBy comes before sort_by: B is 0x42 and
  // the underscore 0x5F.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->f->key < b->f->key; });
  o += "void WriteJSON(::sdk::JsonWriter& w, const " + Q(n) + "& " + (plans_.empty() ? "/*m*/" : "m") + ") {\n";
  o += "  w.BeginObject();\n";
  for (const FieldPlan* p : sorted) {
    const Field& f = *p->f;
    std::string key = CppString(f.key);
    // A required field is written without any test, even a free-form one that holds null.
    if (f.required) {
      o += "  w.Key(" + key + ");\n  " + Internal("WriteValue") + "(w, m." + f.member + ");\n";
    } else if (p->free_value) {
      o += "  if (!m." + f.member + ".IsNull()) {\n    w.Key(" + key + ");\n    " + Internal("WriteValue") + "(w, m." +
           f.member + ");\n  }\n";
    } else {
      o += "  if (m." + f.member + ") {\n    w.Key(" + key + ");\n    " + Internal("WriteValue") + "(w, *m." +
           f.member + ");\n  }\n";
    }
  }
  o += "  w.EndObject();\n}\n\n";

  o += Q(n) + " New" + n + "() { return " + Q(n) + "(); }\n\n";
  for (const FieldPlan& p : plans_) {
    const Field& f = *p.f;
    std::string ptr = "const " + Q(n) + "* m";
    // The free readers add only the null test and leave the rest to the members, so a null record
    // and an absent field give the same answers.
    o += p.type + " Get" + f.name + "(" + ptr + ") { return m ? m->Get" + f.name + "() : " + p.type + "(); }\n";
    o += "std::pair<const " + p.type + "*, bool> Get" + f.name + "Ok(" + ptr +
         ") {\n  if (!m) return {nullptr, false};\n" + "  return m->Get" + f.name + "Ok();\n}\n";
    if (!f.required) o += "bool Has" + f.name + "(" + ptr + ") { return m && m->Has" + f.name + "(); }\n";
  }
  o += "\n}  // namespace sdk\n";
  return o;
}

// A one-of: one optional member per model, tried in order on a whole body.
class OneOfWriter {
 public:
  OneOfWriter(const Description& d, const Model& m) : d_(d), m_(m) {}

  std::string Header() const;
  std::string Source() const;

 private:
  std::string Marker() const {
    return GeneratedMarker(d_.label + "/" + m_.file.substr(m_.file.find_last_of('/') + 1) + " (one-of " + m_.name +
                           ")");
  }
  // The data member's name, task_execution_ for TaskExecution. Header and Source both take it from
  // here.
  std::string Member(const std::string& model) const { return d_.FindModel(model)->snake + "_"; }

  const Description& d_;
  const Model& m_;
};

std::string OneOfWriter::Header() const {
  const std::string& n = m_.name;
  std::string members;
  for (const std::string& t : m_.one_of) members += (members.empty() ? "" : ", ") + t;
  std::string o = Marker();
  o += "#pragma once\n\n#include <cstddef>\n#include <optional>\n#include <string>\n#include <string_view>\n"
       "#include <utility>\n#include <variant>\n\n";
  // The default arguments of UnmarshalJSON name constants, which a mere class declaration would
  // not provide, so this header includes the reader where ModelWriter's only declares it.
  o += "#include \"sdk/core/error.h\"\n#include \"sdk/core/json_reader.h\"\n";
  // Full definitions are needed because each member is held in a std::optional by value.
  for (const std::string& t : m_.one_of) o += "#include \"sdk/model_" + d_.FindModel(t)->snake + ".h\"\n";
  o += "\nnamespace sdk {\n\n";
  o += "// One of " + members + ". On the wire it is the member it holds, unwrapped.\n";
  o += "class " + n + " {\n public:\n";
  for (const std::string& t : m_.one_of) {
    o += "  " + Q(t) + " Get" + t + "() const;\n";
    o += "  std::pair<const " + Q(t) + "*, bool> Get" + t + "Ok() const;\n";
    o += "  std::pair<" + Q(t) + "*, bool> Get" + t + "Ok();\n";
    o += "  bool Has" + t + "() const;\n";
    o += "  void Set" + t + "(" + Q(t) + " value);\n\n";
  }
  o += "  // The member held: the first present one in the order " + members + ",\n";
  o += "  // as a pointer into this value; std::monostate when none is.\n";
  // The alternatives are pointers into the one-of, so they are valid only as long as it lives and
  // the member stays set.
  o += "  using ActualInstance = std::variant<std::monostate";
  for (const std::string& t : m_.one_of) o += ", const " + Q(t) + "*";
  o += ">;\n  ActualInstance GetActualInstance() const;\n\n";
  o += "  // Tries every member on the whole body, in the order above: the body must\n"
       "  // fit exactly one, which is then held. When it fits several or none, no\n"
       "  // member is held and the error names the one-of. The members read take\n"
       "  // at most max_decoded_bytes together (see JsonReader::Charge); past it\n"
       "  // no member is held and the error names that bound.\n";
  // The defaults stand only in the header; C++ does not allow the definition in Source to repeat
  // them.
  o += "  ::sdk::Status UnmarshalJSON(std::string_view data, ::sdk::JsonOrigin origin = ::sdk::JsonOrigin::kJson,\n"
       "                              std::size_t max_decoded_bytes = ::sdk::kUnboundedDecode);\n";
  o += "  // The JSON form of the member GetActualInstance gives; no bytes when none.\n";
  o += "  ::sdk::Expected<std::string> MarshalJSON() const;\n\n private:\n";
  for (const std::string& t : m_.one_of) o += "  std::optional<" + Q(t) + "> " + Member(t) + ";\n";
  o += "};\n\n";
  o += "// A " + n + " holding no member.\n";
  o += Q(n) + " New" + n + "();\n\n";
  o += "// The readers for a value that may be absent: a null one holds no member.\n";
  for (const std::string& t : m_.one_of) {
    o += Q(t) + " Get" + t + "(const " + Q(n) + "* m);\n";
    o += "std::pair<const " + Q(t) + "*, bool> Get" + t + "Ok(const " + Q(n) + "* m);\n";
    o += "bool Has" + t + "(const " + Q(n) + "* m);\n";
  }
  o += "\n}  // namespace sdk\n";
  return o;
}

// Writes the definitions for OneOfWriter's header. Every chain of tests runs in the order of
// one_of, so GetActualInstance and MarshalJSON choose the same member.
std::string OneOfWriter::Source() const {
  const std::string& n = m_.name;
  const std::string cls = n + "::";
  std::string o = Marker();
  o += "#include \"sdk/model_" + m_.snake + ".h\"\n\n";
  o += "#include \"sdk/core/one_of.h\"\n\nnamespace sdk {\n\n";
  for (const std::string& t : m_.one_of) {
    const std::string mb = Member(t);
    o += Q(t) + " " + cls + "Get" + t + "() const { return " + mb + " ? *" + mb + " : " + Q(t) + "(); }\n";
    o += "std::pair<const " + Q(t) + "*, bool> " + cls + "Get" + t + "Ok() const {\n  if (!" + mb +
         ") return {nullptr, false};\n  return {&*" + mb + ", true};\n}\n";
    o += "std::pair<" + Q(t) + "*, bool> " + cls + "Get" + t + "Ok() {\n  if (!" + mb +
         ") return {nullptr, false};\n  return {&*" + mb + ", true};\n}\n";
    o += "bool " + cls + "Has" + t + "() const { return " + mb + ".has_value(); }\n";
    // Setting one member leaves the others as they are, so several can be held at once; the first
    // in order then counts.
    o += "void " + cls + "Set" + t + "(" + Q(t) + " value) { " + mb + " = std::move(value); }\n\n";
  }
  o += cls + "ActualInstance " + cls + "GetActualInstance() const {\n";
  for (const std::string& t : m_.one_of) o += "  if (" + Member(t) + ") return &*" + Member(t) + ";\n";
  o += "  return std::monostate{};\n}\n\n";
  o += "::sdk::Status " + cls +
       "UnmarshalJSON(std::string_view data, ::sdk::JsonOrigin origin, std::size_t max_decoded_bytes) {\n";
  // A body that fits the first and third of three members gives matches 2: all members are reset
  // and the mismatch error receives the 2. One that fits none gives 0 and takes the same path.
  o += "  int matches = 0;\n  ::sdk::Status spent;\n";
  for (const std::string& t : m_.one_of) {
    // Once spent holds an error, the test on it stops the remaining members from being tried.
    o += "  if (!spent && " + Internal("TryOneOfMember") + "(data, origin, max_decoded_bytes, spent, " + Member(t) +
         ")) ++matches;\n";
  }
  // A single match counts only if the bound was not hit; otherwise later members may be untried
  // and the match is not known to be the only one.
  o += "  if (matches == 1 && !spent) return std::nullopt;\n";
  for (const std::string& t : m_.one_of) o += "  " + Member(t) + ".reset();\n";
  // The bound's error goes before the mismatch, because the count is incomplete when it is set.
  o += "  if (spent) return spent;\n";
  o += "  return " + Internal("OneOfMismatch") + "(" + CppString(n) + ", matches);\n}\n\n";
  o += "::sdk::Expected<std::string> " + cls + "MarshalJSON() const {\n";
  for (const std::string& t : m_.one_of) o += "  if (" + Member(t) + ") return " + Member(t) + "->MarshalJSON();\n";
  o += "  return std::string();\n}\n\n";
  o += Q(n) + " New" + n + "() { return " + Q(n) + "(); }\n\n";
  for (const std::string& t : m_.one_of) {
    const std::string ptr = "const " + Q(n) + "* m";
    o += Q(t) + " Get" + t + "(" + ptr + ") { return m ? m->Get" + t + "() : " + Q(t) + "(); }\n";
    o += "std::pair<const " + Q(t) + "*, bool> Get" + t + "Ok(" + ptr +
         ") {\n  if (!m) return {nullptr, false};\n  return m->Get" + t + "Ok();\n}\n";
    o += "bool Has" + t + "(" + ptr + ") { return m && m->Has" + t + "(); }\n";
  }
  o += "\n}  // namespace sdk\n";
  return o;
}

// Every model's header and the X-macro that names every model class, so that
// code meant to cover all models (the models' fuzz target) cannot miss one.
std::string AllModelsHeader(const Description& d) {
  std::string o = GeneratedMarker(d.label + "/*.yaml (every model)");
  o += "#pragma once\n\n";
  for (const Model& m : d.models) o += "#include \"sdk/model_" + m.snake + ".h\"\n";
  o += "\n// X(Name) once for each model class in namespace sdk, one-ofs included, in\n"
       "// the order of their schema names.\n";
  o += "#define SDK_FOR_EACH_MODEL(X)";
  // Each entry first ends the line before it with a backslash, so the last line has none and the
  // macro stops there. Without models the macro expands to nothing.
  for (const Model& m : d.models) o += " \\\n  X(" + m.name + ")";
  o += "\n";
  return o;
}

}  // namespace

// Gives the C++ value type, without the std::optional or Box that ModelWriter may add. A list of
// maps of Int64 becomes std::vector<std::map<std::string, std::int64_t>>. List and Map must have
// their element set, as it is dereferenced unchecked.
std::string CppType(const Type& t) {
  switch (t.kind) {
    case Type::Kind::String:
      return "std::string";
    case Type::Kind::Bool:
      return "bool";
    case Type::Kind::Int32:
      return "std::int32_t";
    case Type::Kind::Int64:
      return "std::int64_t";
    case Type::Kind::Float:
      return "float";
    case Type::Kind::Double:
      return "double";
    case Type::Kind::DateTime:
      return "::sdk::DateTime";
    case Type::Kind::FreeValue:
      return "::sdk::JsonValue";
    case Type::Kind::FreeObject:
      return "std::map<std::string, ::sdk::JsonValue>";
    case Type::Kind::List:
      return "std::vector<" + CppType(*t.element) + ">";
    case Type::Kind::Map:
      return "std::map<std::string, " + CppType(*t.element) + ">";
    case Type::Kind::Model:
      return Q(t.model);
  }
  // Every kind returns above; this serves only a value outside the enum.
  return "";
}

// Gives a header and a source for each model in the description's order, then the header over all
// of them: 3 models make 7 files.
std::vector<GeneratedFile> EmitModels(const Description& d) {
  // Built once for all models, since a cycle shows only in the whole graph.
  Containment containment(d);
  std::vector<GeneratedFile> out;
  for (const Model& m : d.models) {
    // A non-empty one_of is the sole mark of a one-of; a model with neither members nor fields
    // goes to ModelWriter.
    if (!m.one_of.empty()) {
      OneOfWriter w(d, m);
      out.push_back({"sdk/model_" + m.snake + ".h", w.Header()});
      out.push_back({"sdk/model_" + m.snake + ".cpp", w.Source()});
      continue;
    }
    ModelWriter w(d, m, containment);
    out.push_back({"sdk/model_" + m.snake + ".h", w.Header()});
    out.push_back({"sdk/model_" + m.snake + ".cpp", w.Source()});
  }
  out.push_back({"sdk/all_models.h", AllModelsHeader(d)});
  return out;
}

}  // namespace sdkgen

// Reading and checking the API description. Every problem is reported with
// its file, line and place ("paths./pools.get (IndexPools)",
// "components.schemas.Pool.properties.ratio"); reading goes on after a
// problem so that one run reports them all.
#include "description.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "naming.h"

namespace sdkgen {
namespace {

namespace fs = std::filesystem;

// RefName both tests for this prefix and cuts it off by length, so any other form of reference,
// such as a path to another file, is refused.
constexpr std::string_view kSchemaRef = "#/components/schemas/";

// Where a problem is: the file and the dotted place within it.
struct Place {
  // Not owned: it points at a Definition's file or at the display name passed to LoadFile, so a
  // Place must not outlive either.
  const std::string* file;
  std::string where;
};

// A YAML::Node is a handle that shares ownership of its parsed tree, so keeping the node here
// keeps the document alive after LoadFile has returned.
struct Definition {
  std::string file;
  YAML::Node node;
};

// The value under key, or an undefined node when n is no mapping or has no
// such key. yaml-cpp's own lookup gives a node that throws when asked
// anything but IsDefined(); this one can be asked anything.
YAML::Node Get(const YAML::Node& n, const std::string& key) {
  if (n.IsDefined() && n.IsMap()) {
    // n is const, so this picks the lookup that leaves the mapping unchanged; the non-const
    // operator[] could add the key.
    const YAML::Node v = n[key];
    if (v.IsDefined()) return v;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

// Missing, null, list and mapping nodes all come back as an empty string. A caller that must tell
// "missing" from "empty" has to test Get() itself, as has_format does in ReadType.
std::string Scalar(const YAML::Node& n) { return n.IsDefined() && n.IsScalar() ? n.Scalar() : std::string(); }

// nullopt stands for "not a boolean". Callers compare with == true or != true, so a missing or
// malformed value counts as not true without a separate test.
std::optional<bool> AsBool(const YAML::Node& n) {
  bool v = false;
  if (!n.IsScalar() || !YAML::convert<bool>::decode(n, v)) return std::nullopt;
  return v;
}

// The first letter in upper case, the rest as written ("type_" gives "Type_").
std::string Capitalized(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The names are in lower case only, which ReadOperation relies on when it converts the method to
// upper case. A method outside the set, such as trace, ends up as an unsupported path key in
// ReadPath.
bool IsHttpMethod(const std::string& k) {
  static const std::set<std::string> kMethods = {"get", "put", "post", "delete", "patch", "head", "options"};
  return kMethods.count(k) != 0;
}

bool SameType(const Type& a, const Type& b) {
  if (a.kind != b.kind || a.model != b.model) return false;
  if (!a.element || !b.element) return a.element == b.element;
  return SameType(*a.element, *b.element);
}

// Works in two stages over shared members, for one Read() per object. LoadFile first gathers the
// raw tags, paths and schemas of all files, so a $ref or a tag may point to a definition in
// another file. ReadModel and ReadPath then turn the raw nodes into checked models and operations,
// and CheckGlobalNames compares the generated names at the end. Helpers report through Fail and
// return nullopt or false; a caller that gets one must not report the same problem again.
class Reader {
 public:
  // Read() takes a non-empty list as failure, so the caller must hand over an empty one. The
  // reference must stay valid for the reader's lifetime.
  explicit Reader(std::vector<std::string>& errors) : errors_(errors) {}

  std::optional<Description> Read(const fs::path& dir);

 private:
  void Fail(const Place& p, const YAML::Node& at, const std::string& text) {
    // yaml-cpp counts lines from 0, hence the + 1. Nodes that are undefined or were made in code
    // have no position, and the line is left out: "pools.yaml:12: paths./pools: text" becomes
    // "pools.yaml: paths./pools: text".
    std::string line = at.IsDefined() && !at.Mark().is_null() ? std::to_string(at.Mark().line + 1) + ":" : "";
    errors_.push_back(*p.file + ":" + line + (p.where.empty() ? "" : " " + p.where + ":") + " " + text);
  }
  void FailFile(const std::string& file, const std::string& text) { errors_.push_back(file + ": " + text); }

  void LoadFile(const fs::path& path, const std::string& display);
  void CollectTags(const std::string& file, const YAML::Node& tags);
  std::optional<std::string> RefName(const Place& p, const YAML::Node& ref);
  std::optional<Type> ReadType(const Place& p, const YAML::Node& s);
  std::optional<Model> ReadModel(const std::string& name, const Definition& def);
  std::optional<Model> ReadOneOf(const Place& p, const YAML::Node& s, Model m);
  bool IsOneOf(const std::string& name) const;
  bool RefuseComposed(const Place& p, const YAML::Node& s);
  void ReadPath(const std::string& path, const Definition& def);
  std::optional<Operation> ReadOperation(const std::string& path, const std::string& method, const Definition& def,
                                         const YAML::Node& node, std::string& tag);
  bool ReadParameters(const Place& p, const YAML::Node& params, Operation& op);
  bool ReadBody(const Place& p, const YAML::Node& node, Operation& op);
  bool ReadResponses(const Place& p, const YAML::Node& node, Operation& op);
  std::optional<Result> ReadResult(const Place& p, const YAML::Node& schema);
  bool ReadSecurity(const Place& p, const YAML::Node& node, Operation& op);
  void CheckRequestNames(const Operation& op, const Place& p, const YAML::Node& at);
  void CheckGlobalNames(const Description& d);

  std::vector<std::string>& errors_;
  std::vector<std::pair<std::string, Definition>> tags_;  // in order
  // The map finds duplicates and serves lookups, while path_order_ remembers the order of reading.
  // Both are filled by the same step in LoadFile, so every name in path_order_ has an entry here.
  std::map<std::string, Definition> paths_;
  std::vector<std::string> path_order_;
  // Sorted by name, and Read() builds Description::models by walking it. FindModel's binary search
  // depends on that order, so an unordered container would break it.
  std::map<std::string, Definition> schemas_;
  // Keyed by an operation's first tag. Read() moves each list out into its group, so the map is
  // used up afterwards.
  std::map<std::string, std::vector<Operation>> ops_by_tag_;
  // Where each operation was defined, for messages about clashes.
  std::map<std::string, std::string> op_places_;
};

// Sorts one file's top-level sections into the members without looking inside the definitions. A
// file that cannot be parsed is reported and skipped, and the remaining files are still loaded.
void Reader::LoadFile(const fs::path& path, const std::string& display) {
  YAML::Node root;
  try {
    root = YAML::LoadFile(path.string());
  } catch (const YAML::Exception& e) {
    // e.msg is the bare text; what() would repeat the position that is already put in front here.
    // A file that cannot be opened has no position at all.
    std::string line = e.mark.is_null() ? "" : std::to_string(e.mark.line + 1) + ":";
    errors_.push_back(display + ":" + line + " cannot read the file: " + e.msg);
    return;
  }
  // An empty file parses to a null node and is refused here too.
  if (!root.IsMap()) {
    FailFile(display, "the description must be a mapping");
    return;
  }
  Place top{&display, ""};
  for (const auto& kv : root) {
    std::string key = Scalar(kv.first);
    const YAML::Node& v = kv.second;
    if (key == "tags") {
      CollectTags(display, v);
    } else if (key == "paths") {
      // A "paths:" key with nothing under it is null in YAML and counts as having no paths. The
      // schemas section is treated the same way below.
      if (v.IsNull()) continue;
      if (!v.IsMap()) {
        Fail({&display, "paths"}, v, "must be a mapping");
        continue;
      }
      for (const auto& p : v) {
        std::string name = Scalar(p.first);
        // emplace keeps the first definition when the name is taken, and "it" then points at that
        // earlier entry, which supplies the file for the message. Files are loaded in sorted
        // order, so which one counts as first is stable.
        auto [it, fresh] = paths_.emplace(name, Definition{display, p.second});
        if (!fresh) {
          Fail({&display, "paths." + name}, p.first, "path defined twice (also in " + it->second.file + ")");
        } else {
          path_order_.push_back(name);
        }
      }
    } else if (key == "components") {
      if (!v.IsMap()) {
        Fail({&display, "components"}, v, "must be a mapping");
        continue;
      }
      for (const auto& c : v) {
        std::string section = Scalar(c.first);
        // Skipped unread: ReadSecurity accepts one scheme by its fixed name and does not look up
        // its definition.
        if (section == "securitySchemes") continue;
        if (section != "schemas") {
          Fail({&display, "components." + section}, c.first, "unsupported component section");
          continue;
        }
        if (c.second.IsNull()) continue;
        if (!c.second.IsMap()) {
          Fail({&display, "components.schemas"}, c.second, "must be a mapping");
          continue;
        }
        for (const auto& s : c.second) {
          std::string name = Scalar(s.first);
          auto [it, fresh] = schemas_.emplace(name, Definition{display, s.second});
          if (!fresh) {
            Fail({&display, "components.schemas." + name}, s.first,
                 "model defined twice (also in " + it->second.file + ")");
          }
        }
      }
    } else if (key == "openapi" || key == "info" || key == "servers" || key == "security") {
      // The server list and the default security live in the hand-written
      // configuration; every operation sends the API key unless it says
      // `security: []`.
    } else {
      Fail(top, kv.first, "unknown top-level key '" + key + "'");
    }
  }
}

// Fills tags_, whose order becomes the order of the groups in the result. Unlike paths, an empty
// "tags:" key is an error, since null is not a list.
void Reader::CollectTags(const std::string& file, const YAML::Node& tags) {
  if (!tags.IsSequence()) {
    Fail({&file, "tags"}, tags, "must be a list");
    return;
  }
  for (const auto& t : tags) {
    std::string name = Scalar(Get(t, "name"));
    Place p{&file, "tags." + name};
    // The name becomes the front part of a class name (<tag>ApiService), so it has to be usable as
    // C++ as it stands.
    if (!IsIdentifier(name) || IsReservedWord(name)) {
      Fail(p, t, "the tag name '" + name + "' cannot name an API group");
      continue;
    }
    // tags_ is a vector to keep the written order, so duplicates are found by a linear search.
    auto same = std::find_if(tags_.begin(), tags_.end(), [&](const auto& e) { return e.first == name; });
    if (same != tags_.end()) {
      Fail(p, t, "tag defined twice (also in " + same->second.file + ")");
      continue;
    }
    tags_.emplace_back(name, Definition{file, t});
  }
}

// Turns "#/components/schemas/Pool" into "Pool" and makes sure that such a schema exists. It can
// only be called once all files are loaded, or a reference to a later file would look unknown. It
// doesn't tell whether the schema is a one-of; callers that cannot take one ask IsOneOf.
std::optional<std::string> Reader::RefName(const Place& p, const YAML::Node& ref) {
  std::string text = Scalar(ref);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  if (text.rfind(kSchemaRef, 0) != 0) {
    Fail(p, ref, "unsupported $ref '" + text + "': only '" + std::string(kSchemaRef) + "<Name>' is understood");
    return std::nullopt;
  }
  std::string name = text.substr(kSchemaRef.size());
  if (!schemas_.count(name)) {
    Fail(p, ref, "unknown $ref '" + text + "': no model " + name + " is defined");
    return std::nullopt;
  }
  return name;
}

// Reads the schema of a field, list element or map value, calling itself for nested ones and
// extending the place each time. A property "sizes" of type array with int32 items gives a List
// whose element is Int32, and a problem in the items is reported at "...properties.sizes.items".
std::optional<Type> Reader::ReadType(const Place& p, const YAML::Node& s) {
  if (!s.IsMap()) {
    Fail(p, s, "a schema must be a mapping");
    return std::nullopt;
  }
  if (RefuseComposed(p, s)) return std::nullopt;
  // A reference decides the type alone: apart from the composing keys refused above, whatever
  // stands next to $ref is not looked at.
  if (Get(s, "$ref")) {
    auto name = RefName(p, Get(s, "$ref"));
    if (!name) return std::nullopt;
    if (IsOneOf(*name)) {
      Fail(p, s, "the one-of " + *name + " cannot be a field, a list element or a map value: a one-of serves only as "
                 "an operation's result");
      return std::nullopt;
    }
    return Type{Type::Kind::Model, *name, nullptr};
  }
  if (Get(s, "x-free-form")) {
    // AsBool gives nullopt for a non-boolean, and nullopt != true holds, so "false" and malformed
    // values are refused along with a type next to it.
    if (AsBool(Get(s, "x-free-form")) != true || Get(s, "type")) {
      Fail(p, s, "x-free-form must be true and stand without a type");
      return std::nullopt;
    }
    return Type{Type::Kind::FreeValue, "", nullptr};
  }
  if (!Get(s, "type")) {
    Fail(p, s, "the schema has no type");
    return std::nullopt;
  }
  std::string type = Scalar(Get(s, "type"));
  std::string format = Scalar(Get(s, "format"));
  // Kept apart from the text, because a "format:" key that is present but empty also reads as "".
  // It must be refused as an unknown format instead of passing for a missing one.
  bool has_format = static_cast<bool>(Get(s, "format"));
  // Returns nullopt so that a branch can report and leave in a single return statement.
  auto unknown_format = [&] {
    Fail(p, Get(s, "format"), "unknown format '" + format + "' for type " + type);
    return std::nullopt;
  };
  if (type == "string") {
    if (!has_format) return Type{Type::Kind::String, "", nullptr};
    if (format == "date-time") return Type{Type::Kind::DateTime, "", nullptr};
    return unknown_format();
  }
  if (type == "boolean") {
    if (has_format) return unknown_format();
    return Type{Type::Kind::Bool, "", nullptr};
  }
  if (type == "integer") {
    // No width is assumed: the description has to choose one, since it decides the C++ type.
    // Numbers follow the same rule.
    if (!has_format) {
      Fail(p, s, "type integer needs format int32 or int64");
      return std::nullopt;
    }
    if (format == "int32") return Type{Type::Kind::Int32, "", nullptr};
    if (format == "int64") return Type{Type::Kind::Int64, "", nullptr};
    return unknown_format();
  }
  if (type == "number") {
    if (!has_format) {
      Fail(p, s, "type number needs format float or double");
      return std::nullopt;
    }
    if (format == "float") return Type{Type::Kind::Float, "", nullptr};
    if (format == "double") return Type{Type::Kind::Double, "", nullptr};
    return unknown_format();
  }
  if (type == "array") {
    if (!Get(s, "items")) {
      Fail(p, s, "type array needs items");
      return std::nullopt;
    }
    auto element = ReadType({p.file, p.where + ".items"}, Get(s, "items"));
    if (!element) return std::nullopt;
    // The element sits behind a pointer because a Type cannot contain itself by value. It is set
    // for List and Map and null for the other kinds made here.
    return Type{Type::Kind::List, "", std::make_shared<Type>(*element)};
  }
  if (type == "object") {
    if (Get(s, "properties")) {
      Fail(p, s, "an inline object is not supported: define it under components/schemas and $ref it");
      return std::nullopt;
    }
    // "true" gives a free-form object, while a mapping is read as the schema of the values: {type:
    // string} gives a Map of String. "false", null or a missing key match neither branch and reach
    // the error below.
    const YAML::Node ap = Get(s, "additionalProperties");
    if (ap && ap.IsScalar()) {
      if (AsBool(ap) == true) return Type{Type::Kind::FreeObject, "", nullptr};
    } else if (ap && ap.IsMap()) {
      auto value = ReadType({p.file, p.where + ".additionalProperties"}, ap);
      if (!value) return std::nullopt;
      return Type{Type::Kind::Map, "", std::make_shared<Type>(*value)};
    }
    Fail(p, s, "type object needs additionalProperties: true (a free-form object) or a value schema (a map)");
    return std::nullopt;
  }
  Fail(p, Get(s, "type"), "unknown type '" + type + "'");
  return std::nullopt;
}

// Reads one named schema, either as a one-of through ReadOneOf or as an object with fields.
// Problems with the schema as a whole end the reading at once. Problems in single properties only
// clear ok, so the other properties are still checked before nullopt is returned.
std::optional<Model> Reader::ReadModel(const std::string& name, const Definition& def) {
  Place p{&def.file, "components.schemas." + name};
  const YAML::Node& s = def.node;
  if (!IsIdentifier(name) || IsReservedWord(name)) {
    Fail(p, s, "the schema name cannot name a C++ class");
    return std::nullopt;
  }
  if (!s.IsMap()) {
    Fail(p, s, "a schema must be a mapping");
    return std::nullopt;
  }
  // Tested before oneOf, so a oneOf with a discriminator is refused here with this message.
  if (Get(s, "anyOf") || Get(s, "allOf") || Get(s, "discriminator")) {
    Fail(p, s, "anyOf, allOf and discriminators are not supported: a named oneOf of model $refs is");
    return std::nullopt;
  }
  if (Get(s, "oneOf")) {
    Model m;
    m.name = name;
    m.snake = SnakeCase(name);
    m.file = def.file;
    return ReadOneOf(p, s, std::move(m));
  }
  if (Scalar(Get(s, "type")) != "object") {
    Fail(p, s, "a model must be of type object");
    return std::nullopt;
  }
  // The mere presence of the key is refused, even with the value false.
  if (Get(s, "additionalProperties")) {
    Fail(p, Get(s, "additionalProperties"), "a model cannot have additionalProperties");
    return std::nullopt;
  }
  Model m;
  m.name = name;
  m.snake = SnakeCase(name);
  m.file = def.file;
  const YAML::Node props = Get(s, "properties");
  // An empty "properties:" is null and is accepted: it gives a model without fields.
  if (props && !props.IsNull() && !props.IsMap()) {
    Fail({p.file, p.where + ".properties"}, props, "must be a mapping");
    return std::nullopt;
  }
  std::set<std::string> required;
  if (const YAML::Node req = Get(s, "required")) {
    if (!req.IsSequence()) {
      Fail({p.file, p.where + ".required"}, req, "must be a list of property names");
      return std::nullopt;
    }
    for (const auto& r : req) {
      // The field loop only asks whether its own key is in the required set. A misspelled name in
      // the list would go unnoticed there, so it has to be caught here.
      if (!props || !props.IsMap() || !Get(props, Scalar(r))) {
        Fail({p.file, p.where + ".required"}, r, "required property '" + Scalar(r) + "' is not defined");
        return std::nullopt;
      }
      required.insert(Scalar(r));
    }
  }
  bool ok = true;
  std::set<std::string> members;
  // The methods of a model class must all differ: two fields with one name,
  // or a field X next to a field XOk, would declare one method twice.
  std::map<std::string, std::string> methods = {{"MarshalJSON", "MarshalJSON"}, {name, "the class name"}};
  if (props && props.IsMap()) {
    for (const auto& kv : props) {
      Field f;
      f.key = Scalar(kv.first);
      Place fp{p.file, p.where + ".properties." + f.key};
      auto type = ReadType(fp, kv.second);
      if (!type) {
        ok = false;
        continue;
      }
      f.type = *type;
      f.required = required.count(f.key) != 0;
      if (f.required && f.type.kind == Type::Kind::FreeValue) {
        Fail(fp, kv.second, "a free-form value cannot be required: it is absent while it holds null");
        ok = false;
        continue;
      }
      // x-field-name changes only the names of the methods. The JSON key stays as written, and the
      // member name further down is still made from the key.
      if (kv.second.IsMap() && Get(kv.second, "x-field-name")) {
        f.name = Scalar(Get(kv.second, "x-field-name"));
      } else {
        f.name = UpperCamel(f.key);
      }
      if (!IsIdentifier(f.name)) {
        Fail(fp, kv.first,
             "the field name '" + f.name + "' is not a C++ identifier; give the field's name with x-field-name");
        ok = false;
        continue;
      }
      if (std::any_of(m.fields.begin(), m.fields.end(), [&](const Field& g) { return g.key == f.key; })) {
        Fail(fp, kv.first, "the JSON key is defined twice");
        ok = false;
        continue;
      }
      // These are the names the field's accessors will have. A required field has no Has method,
      // so it leaves that name free for others.
      std::vector<std::string> names = {"Get" + f.name, "Get" + f.name + "Ok", "Set" + f.name};
      if (!f.required) names.push_back("Has" + f.name);
      for (const std::string& n : names) {
        // The first property to claim a name keeps it, and its description is stored as the value
        // so that the message can name both sides. With fields named Size and SizeOk, the second
        // one's GetSizeOk meets the one Size has already claimed.
        auto [it, fresh] = methods.emplace(n, "property '" + f.key + "'");
        if (!fresh) {
          Fail(fp, kv.first,
               "the method " + n + " clashes with " + it->second + "; give one of them another name with x-field-name");
          ok = false;
          break;
        }
      }
      // Members are the key in snake case plus '_', so they never meet a
      // type or a keyword; two keys that give the same member are told apart
      // by a number.
      std::string base = SnakeCase(f.key);
      if (base.empty()) base = "field";
      // An identifier cannot start with a digit, so a base of "2fa" becomes "field_2fa" and the
      // member "field_2fa_".
      if (base[0] >= '0' && base[0] <= '9') base = "field_" + base;
      f.member = base + "_";
      // Counting starts at 2. If three keys share the base "pool_id", their members are
      // "pool_id_", "pool_id_2_" and "pool_id_3_", given out in the order of the properties.
      for (int n = 2; members.count(f.member); ++n) f.member = base + "_" + std::to_string(n) + "_";
      members.insert(f.member);
      m.fields.push_back(std::move(f));
    }
  }
  if (!ok) return std::nullopt;
  return m;
}

// Looks at the raw schema node and not at finished models, so the answer doesn't depend on which
// models have been read so far. An unknown name gives false.
bool Reader::IsOneOf(const std::string& name) const {
  auto it = schemas_.find(name);
  return it != schemas_.end() && Get(it->second.node, "oneOf");
}

// Only a named oneOf is understood: its name is part of its error texts and
// cannot be made up from the members.
bool Reader::RefuseComposed(const Place& p, const YAML::Node& s) {
  if (Get(s, "anyOf") || Get(s, "allOf") || Get(s, "discriminator")) {
    Fail(p, s, "anyOf, allOf and discriminators are not supported");
    return true;
  }
  if (Get(s, "oneOf")) {
    Fail(p, s,
         "an inline oneOf is not supported: name it under components/schemas (the name appears in its error texts) "
         "and $ref it as an operation's result");
    return true;
  }
  return false;
}

// A one-of: `oneOf` alone, a list of at least two distinct plain models, in
// the order a body is tried on them.
std::optional<Model> Reader::ReadOneOf(const Place& p, const YAML::Node& s, Model m) {
  // A description is the one thing allowed beside the list. Anything else, even "type: object", is
  // refused, as it would otherwise be dropped silently.
  for (const auto& kv : s) {
    const std::string key = Scalar(kv.first);
    if (key != "oneOf" && key != "description") {
      Fail(p, kv.first, "a oneOf stands alone: '" + key + "' is not supported next to it");
      return std::nullopt;
    }
  }
  const YAML::Node list = Get(s, "oneOf");
  if (!list.IsSequence() || list.size() < 2) {
    Fail({p.file, p.where + ".oneOf"}, list, "a oneOf lists at least two models, each as {$ref: ...}");
    return std::nullopt;
  }
  // The accessors of each member next to the class's own methods.
  std::map<std::string, std::string> methods = {{"MarshalJSON", "MarshalJSON"},
                                                {"UnmarshalJSON", "UnmarshalJSON"},
                                                {"GetActualInstance", "GetActualInstance"},
                                                {m.name, "the class name"}};
  for (const auto& item : list) {
    Place ip{p.file, p.where + ".oneOf"};
    if (!item.IsMap() || item.size() != 1 || !Get(item, "$ref")) {
      Fail(ip, item, "each member of a oneOf is a model $ref and nothing else");
      return std::nullopt;
    }
    auto name = RefName(ip, Get(item, "$ref"));
    if (!name) return std::nullopt;
    // Members must not nest, so each entry of one_of names a model with fields of its own.
    if (IsOneOf(*name)) {
      Fail(ip, item, "the member " + *name + " is itself a one-of: members must be plain models");
      return std::nullopt;
    }
    if (std::find(m.one_of.begin(), m.one_of.end(), *name) != m.one_of.end()) {
      Fail(ip, item, "the member " + *name + " is listed twice");
      return std::nullopt;
    }
    // Members Pool and PoolOk cannot stand together: Pool claims GetPool, GetPoolOk, HasPool and
    // SetPool, and then PoolOk's first accessor, GetPoolOk, is already taken.
    for (const std::string& n : {"Get" + *name, "Get" + *name + "Ok", "Has" + *name, "Set" + *name}) {
      auto [it, fresh] = methods.emplace(n, "member " + *name);
      if (!fresh) {
        Fail(ip, item, "the method " + n + " of member " + *name + " clashes with " + it->second);
        return std::nullopt;
      }
    }
    m.one_of.push_back(*name);
  }
  return m;
}

// The counterpart of ReadType for what an operation returns, with a smaller choice: a model, a
// list of models, a text or a file. Unlike ReadType it accepts a direct reference to a one-of,
// though not a list of them.
std::optional<Result> Reader::ReadResult(const Place& p, const YAML::Node& schema) {
  if (!schema.IsMap()) {
    Fail(p, schema, "a schema must be a mapping");
    return std::nullopt;
  }
  if (RefuseComposed(p, schema)) return std::nullopt;
  if (Get(schema, "$ref")) {
    auto name = RefName(p, Get(schema, "$ref"));
    if (!name) return std::nullopt;
    return Result{Result::Kind::Model, *name};
  }
  std::string type = Scalar(Get(schema, "type"));
  if (type == "array") {
    const YAML::Node items = Get(schema, "items");
    if (!items || !items.IsMap() || !Get(items, "$ref")) {
      Fail(p, schema, "a list result must hold models: items: {$ref: ...}");
      return std::nullopt;
    }
    auto name = RefName(p, Get(items, "$ref"));
    if (!name) return std::nullopt;
    if (IsOneOf(*name)) {
      Fail(p, items, "a list of the one-of " + *name + " is not supported: a one-of is a result by itself");
      return std::nullopt;
    }
    return Result{Result::Kind::List, *name};
  }
  if (type == "string") {
    // A string without a format is returned as text, and the format "binary" turns it into a file.
    // Other formats, including the date-time that fields may have, are refused.
    if (!Get(schema, "format")) return Result{Result::Kind::Text, ""};
    if (Scalar(Get(schema, "format")) == "binary") return Result{Result::Kind::File, ""};
    Fail(p, Get(schema, "format"),
         "unknown format '" + Scalar(Get(schema, "format")) + "' for a result of type string");
    return std::nullopt;
  }
  Fail(p, schema, "unsupported result schema: use a model $ref, a list of models, a text or a file");
  return std::nullopt;
}

// Fills op.query in the order of declaration and op.path_params in the order of the placeholders,
// so op.path must be set beforehand. It must also run for an operation that declares no
// parameters, since only here are the path's placeholders checked.
bool Reader::ReadParameters(const Place& p, const YAML::Node& params, Operation& op) {
  if (!params.IsSequence()) {
    Fail(p, params, "parameters must be a list");
    return false;
  }
  bool ok = true;
  std::set<std::string> seen;
  std::map<std::string, PathParam> path_params;
  for (const auto& prm : params) {
    std::string name = Scalar(Get(prm, "name"));
    std::string in = Scalar(Get(prm, "in"));
    Place pp{p.file, p.where + " parameter '" + name + "'"};
    if (!prm.IsMap() || Get(prm, "$ref")) {
      Fail(pp, prm, "a parameter must be written out in full (no $ref)");
      ok = false;
      continue;
    }
    // The key joins place and name, so "path id" and "query id" are two different parameters here.
    // They would still get the same slot name, which CheckRequestNames reports unless one is
    // renamed.
    if (!seen.insert(in + " " + name).second) {
      Fail(pp, prm, "parameter declared twice");
      ok = false;
      continue;
    }
    const YAML::Node schema = Get(prm, "schema");
    if (!schema || !schema.IsMap()) {
      Fail(pp, prm, "the parameter has no schema");
      ok = false;
      continue;
    }
    std::string type = Scalar(Get(schema, "type"));
    std::string format = Scalar(Get(schema, "format"));
    bool has_format = static_cast<bool>(Get(schema, "format"));
    // A name from x-param-name is taken as written, and only its first letter is raised for the
    // setter: "type_" gives the slot type_ and the setter Type_. Without it, both names are
    // derived from the parameter's own name.
    std::string slot = Get(prm, "x-param-name") ? Scalar(Get(prm, "x-param-name")) : LowerCamel(name);
    std::string setter = Get(prm, "x-param-name") ? Capitalized(slot) : UpperCamel(name);
    if (!IsIdentifier(slot) || IsReservedWord(slot)) {
      Fail(pp, prm, "the slot name '" + slot + "' is not usable in C++; name the slot with x-param-name");
      ok = false;
      continue;
    }
    if (in == "path") {
      PathParam pth{name, slot, false};
      if (type == "string" && !has_format) {
        pth.int32 = false;
      } else if (type == "integer" && format == "int32") {
        pth.int32 = true;
      } else {
        Fail(pp, schema, "unknown type or format for a path parameter: use type string, or integer with format int32");
        ok = false;
        continue;
      }
      // Held back in a map for now, because the order that counts is the one in the path, not the
      // one in which the parameters are declared.
      path_params.emplace(name, pth);
    } else if (in == "query") {
      QueryParam q;
      q.key = name;
      q.slot = slot;
      q.setter = setter;
      if (auto req = Get(prm, "required")) q.required = AsBool(req).value_or(false);
      std::string style = Scalar(Get(prm, "style"));
      if (type == "array") {
        const YAML::Node items = Get(schema, "items");
        // The pipe-delimited form holds plain texts only, so the items may have no format, and a
        // list without this style is refused.
        if (style != "pipeDelimited" || !items || Scalar(Get(items, "type")) != "string" || Get(items, "format")) {
          Fail(pp, schema, "a list parameter must be a list of texts with style: pipeDelimited");
          ok = false;
          continue;
        }
        q.kind = QueryParam::Kind::PipeList;
      } else if (Get(prm, "style")) {
        Fail(pp, Get(prm, "style"), "style '" + style + "' is only understood as pipeDelimited on a list");
        ok = false;
        continue;
      } else if (type == "string" && !has_format) {
        q.kind = QueryParam::Kind::String;
      } else if (type == "boolean" && !has_format) {
        q.kind = QueryParam::Kind::Bool;
      } else if (type == "integer" && format == "int32") {
        q.kind = QueryParam::Kind::Int32;
      } else {
        Fail(pp, schema,
             "unknown type or format for a query parameter: use string, boolean, integer with format int32, or a "
             "pipeDelimited list of strings");
        ok = false;
        continue;
      }
      op.query.push_back(std::move(q));
    } else {
      Fail(pp, prm, "parameters in '" + in + "' are not supported: only path and query");
      ok = false;
    }
  }
  // The path's placeholders, in path order, each declared as a path parameter.
  std::set<std::string> placed;
  // Each '{' is matched with the next '}' and i jumps to that brace, so a '}' met by the loop
  // itself has no partner. In "/p/{id}" the '{' is at 3 and the '}' at 6, so the name is the 2
  // characters from position 4, "id".
  for (size_t i = 0; i < op.path.size(); ++i) {
    if (op.path[i] == '}') {
      Fail(p, params, "unbalanced '}' in the path");
      return false;
    }
    if (op.path[i] != '{') continue;
    size_t end = op.path.find('}', i);
    if (end == std::string::npos) {
      Fail(p, params, "unbalanced '{' in the path");
      return false;
    }
    std::string name = op.path.substr(i + 1, end - i - 1);
    i = end;
    // A placeholder that occurs twice in the path still gives one argument.
    if (!placed.insert(name).second) continue;
    auto it = path_params.find(name);
    // A parameter that was refused above never reached path_params, so its placeholder is reported
    // here as well. The first message is the one to act on.
    if (it == path_params.end()) {
      Fail(p, params, "the path placeholder {" + name + "} has no path parameter");
      ok = false;
      continue;
    }
    op.path_params.push_back(it->second);
  }
  // The reverse check: a declared path parameter without a placeholder would have nowhere to go in
  // the URL.
  for (const auto& [name, pth] : path_params) {
    if (!placed.count(name)) {
      Fail(p, params, "path parameter '" + name + "' does not appear in the path");
      ok = false;
    }
  }
  return ok;
}

// Reads the body once per content type and requires all of them to describe the same thing, since
// the request type has a single slot for it. op.body is set only when everything has been
// accepted.
bool Reader::ReadBody(const Place& p, const YAML::Node& node, Operation& op) {
  Place bp{p.file, p.where + " requestBody"};
  if (!node.IsMap() || Get(node, "$ref")) {
    Fail(bp, node, "a request body must be written out in full (no $ref)");
    return false;
  }
  // The slot's name cannot be derived from anything else in the body, so the extension is
  // mandatory.
  if (!Get(node, "x-body-name")) {
    Fail(bp, node, "a request body without x-body-name (the body slot's name)");
    return false;
  }
  Body body;
  body.slot = Scalar(Get(node, "x-body-name"));
  body.setter = Capitalized(body.slot);
  if (!IsIdentifier(body.slot) || IsReservedWord(body.slot)) {
    Fail(bp, Get(node, "x-body-name"), "x-body-name '" + body.slot + "' is not usable as a C++ name");
    return false;
  }
  if (auto req = Get(node, "required")) body.required = AsBool(req).value_or(false);
  const YAML::Node content = Get(node, "content");
  if (!content || !content.IsMap() || content.size() == 0) {
    Fail(bp, node, "a request body needs content");
    return false;
  }
  bool first = true;
  for (const auto& kv : content) {
    std::string ctype = Scalar(kv.first);
    Place cp{p.file, bp.where + " " + ctype};
    const YAML::Node schema = Get(kv.second, "schema");
    if (!schema || !schema.IsMap()) {
      Fail(cp, kv.second, "the body content has no schema");
      return false;
    }
    // Each content type is read into a copy, which is then compared with what the earlier ones
    // settled on. Writing to body directly would destroy the values to compare with.
    Body b = body;
    if (ctype == "multipart/form-data") {
      const YAML::Node props = Get(schema, "properties");
      // Exactly one property is allowed, because the body has room for one form field. That is
      // also why taking the first entry below is enough.
      if (Scalar(Get(schema, "type")) != "object" || !props || !props.IsMap() || props.size() != 1) {
        Fail(cp, schema, "a file upload is an object with exactly one property of type string, format binary");
        return false;
      }
      auto file = props.begin();
      if (Scalar(Get(file->second, "type")) != "string" || Scalar(Get(file->second, "format")) != "binary") {
        Fail(cp, file->second, "a file upload's property must be of type string, format binary");
        return false;
      }
      b.kind = Body::Kind::Upload;
      // The property's key is the name of the form field that carries the file.
      b.form_field = Scalar(file->first);
    } else if (Get(schema, "$ref")) {
      auto name = RefName(cp, Get(schema, "$ref"));
      if (!name) return false;
      if (IsOneOf(*name)) {
        Fail(cp, schema, "the one-of " + *name + " cannot be a request body: a one-of serves only as a result");
        return false;
      }
      b.kind = Body::Kind::Model;
      b.model = *name;
    } else if (Scalar(Get(schema, "type")) == "object" && !Get(schema, "properties") &&
               AsBool(Get(schema, "additionalProperties")) == true) {
      b.kind = Body::Kind::FreeObject;
    } else {
      Fail(cp, schema, "unsupported body schema: use a model $ref, a free-form object or a file upload");
      return false;
    }
    // Two content types that both refer to Pool give one Pool body with two entries in
    // content_types. Pool in one and a free-form object in the other is an error. There is nothing
    // to compare with on the first round.
    if (!first && (b.kind != body.kind || b.model != body.model || b.form_field != body.form_field)) {
      Fail(cp, schema, "the body's content types disagree on what the body is");
      return false;
    }
    body.kind = b.kind;
    body.model = b.model;
    body.form_field = b.form_field;
    body.content_types.push_back(ctype);
    first = false;
  }
  op.body = std::move(body);
  return true;
}

// Splits the responses by status: 2xx give the operation's single result, while 3xx to 5xx and
// "default" give one error model each. It also gathers the accepted content types. Problems in one
// response don't keep the others from being checked.
bool Reader::ReadResponses(const Place& p, const YAML::Node& node, Operation& op) {
  if (!node || !node.IsMap() || node.size() == 0) {
    Fail(p, node ? node : YAML::Node(), "an operation needs responses");
    return false;
  }
  bool ok = true;
  bool have_result = false;
  for (const auto& kv : node) {
    std::string code = Scalar(kv.first);
    Place rp{p.file, p.where + " response " + code};
    // 0 stands for "default" from here on, also in the ErrorModel stored at the end.
    int status = 0;
    if (code != "default") {
      // The digits are checked before std::stoi, which throws on text without a leading number.
      // Ranges such as "4XX" become 0 and fail the test below, as does "099", which is 99.
      bool digits =
          code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
      status = digits ? std::stoi(code) : 0;
      if (status < 100 || status > 599) {
        Fail(rp, kv.first, "a response key is a status code from 100 to 599 or 'default'");
        ok = false;
        continue;
      }
    }
    if (!kv.second.IsMap() || Get(kv.second, "$ref")) {
      Fail(rp, kv.second, "a response must be written out in full (no $ref)");
      ok = false;
      continue;
    }
    const YAML::Node content = Get(kv.second, "content");
    // A response without content, such as a 204, adds neither a result nor an error model and
    // cannot disagree with the others.
    if (!content) continue;
    if (!content.IsMap()) {
      Fail(rp, content, "content must be a mapping");
      ok = false;
      continue;
    }
    std::optional<Result> result;
    std::optional<std::string> error_model;
    for (const auto& media : content) {
      std::string ctype = Scalar(media.first);
      Place mp{p.file, rp.where + " " + ctype};
      // Collected over error responses too, each type once and in the order first seen, because
      // the answer may be any of them.
      if (std::find(op.accepts.begin(), op.accepts.end(), ctype) == op.accepts.end()) op.accepts.push_back(ctype);
      const YAML::Node schema = Get(media.second, "schema");
      if (!schema) {
        // An error answer may come without a model; a result cannot.
        if (status >= 200 && status < 300) {
          Fail(mp, media.second, "the content of a success response needs a schema");
          ok = false;
        }
        continue;
      }
      if (status >= 200 && status < 300) {
        auto r = ReadResult(mp, schema);
        if (!r) {
          ok = false;
          continue;
        }
        // Within one response, every content type must lead to the same kind and the same model.
        if (result && (result->kind != r->kind || result->model != r->model)) {
          Fail(mp, schema, "the response's content types disagree on the result");
          ok = false;
        }
        result = r;
      } else if (status >= 300 || status == 0) {
        if (!schema.IsMap() || !Get(schema, "$ref")) {
          Fail(mp, schema, "an error response's schema must be a model $ref");
          ok = false;
          continue;
        }
        auto name = RefName(mp, Get(schema, "$ref"));
        if (!name) {
          ok = false;
          continue;
        }
        if (IsOneOf(*name)) {
          Fail(mp, schema, "the one-of " + *name + " cannot be an error model: a one-of serves only as a result");
          ok = false;
          continue;
        }
        if (error_model && *error_model != *name) {
          Fail(mp, schema, "the response's content types disagree on the error model");
          ok = false;
        }
        error_model = name;
      } else {
        Fail(mp, schema, "an informational response cannot carry a result");
        ok = false;
      }
    }
    if (result) {
      // The same rule across status codes: 200 and 201 may both return Pool, but not Pool and a
      // text. have_result is needed because op.result has a value even before the first success
      // response has been read.
      if (have_result && (op.result.kind != result->kind || op.result.model != result->model)) {
        Fail(rp, kv.second, "the success responses disagree on the result");
        ok = false;
      }
      op.result = *result;
      have_result = true;
    }
    if (error_model) op.errors.push_back(ErrorModel{status, *error_model});
  }
  return ok;
}

// A missing key leaves op.api_key at its default, an empty list clears it, and "- BearerAuth: []"
// sets it. Several entries are accepted as long as each one names that scheme.
bool Reader::ReadSecurity(const Place& p, const YAML::Node& node, Operation& op) {
  if (!node) return true;
  if (!node.IsSequence()) {
    Fail(p, node, "security must be a list");
    return false;
  }
  op.api_key = node.size() != 0;
  for (const auto& req : node) {
    // The order of the tests matters: begin() may be read only once the entry is known to be a
    // mapping with one key. An empty requirement {} is refused by the size test.
    if (!req.IsMap() || req.size() != 1 || Scalar(req.begin()->first) != "BearerAuth") {
      Fail(p, req, "unknown security requirement: only BearerAuth, or security: [] for none");
      return false;
    }
  }
  return true;
}

// Reads one method of a path and hands back, through tag, the group it belongs to. A bad name or
// tag ends the reading at once; the four larger sections are all read, so that one run shows all
// their problems. tag may be set even when nullopt is returned.
std::optional<Operation> Reader::ReadOperation(const std::string& path, const std::string& method,
                                               const Definition& def, const YAML::Node& node, std::string& tag) {
  Place p{&def.file, "paths." + path + "." + method};
  if (!node.IsMap()) {
    Fail(p, node, "an operation must be a mapping");
    return std::nullopt;
  }
  Operation op;
  op.name = Scalar(Get(node, "operationId"));
  op.method = method;
  // The shift by 'a' - 'A' is right for lower-case letters only, which IsHttpMethod has ensured:
  // "get" becomes "GET".
  std::transform(op.method.begin(), op.method.end(), op.method.begin(),
                 [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  op.path = path;
  op.file = def.file;
  if (!IsIdentifier(op.name) || IsReservedWord(op.name)) {
    Fail(p, node, "the operation needs an operationId that is a C++ name");
    return std::nullopt;
  }
  // Added once the name is known to be valid, so that messages from here on name the operation as
  // well as its path.
  p.where += " (" + op.name + ")";
  const YAML::Node tags = Get(node, "tags");
  if (!tags || !tags.IsSequence() || tags.size() == 0) {
    Fail(p, node, "the operation needs tags; the first names its API group");
    return std::nullopt;
  }
  // Only the first tag counts; further ones are not looked at.
  tag = Scalar(tags[0]);
  if (std::none_of(tags_.begin(), tags_.end(), [&](const auto& t) { return t.first == tag; })) {
    Fail(p, tags[0], "unknown tag '" + tag + "': list it under the top-level tags");
    return std::nullopt;
  }
  bool ok = true;
  if (const YAML::Node params = Get(node, "parameters")) {
    // The call stands to the left of && so that it runs even when an earlier section has failed.
    // With "ok && ..." its problems would stay hidden until the next run.
    ok = ReadParameters(p, params, op) && ok;
  } else {
    // An empty list stands in for missing parameters, so that a placeholder in the path is still
    // found to be undeclared.
    ok = ReadParameters(p, YAML::Node(YAML::NodeType::Sequence), op) && ok;
  }
  if (const YAML::Node body = Get(node, "requestBody")) ok = ReadBody(p, body, op) && ok;
  ok = ReadResponses(p, Get(node, "responses"), op) && ok;
  ok = ReadSecurity(p, Get(node, "security"), op) && ok;
  if (!ok) return std::nullopt;
  // Run only on a complete operation. A clash does not withhold the operation from the caller, but
  // the recorded error makes Read() fail later.
  CheckRequestNames(op, p, node);
  return op;
}

// The request type holds ctx, ApiService, the slots, the setters and
// Execute in one class scope; the service method takes ctx and the path
// slots as arguments. Every name must be distinct.
void Reader::CheckRequestNames(const Operation& op, const Place& p, const YAML::Node& at) {
  std::map<std::string, std::string> owner = {{"ctx", "the call context"},
                                              {"ApiService", "the service"},
                                              {"Execute", "Execute"},
                                              {"Api" + op.name + "Request", "the request type"}};
  // The first user of a name keeps it and is quoted in the message. An x-param-name of "Limit" on
  // a query parameter clashes with itself: raising the first letter changes nothing, so the slot
  // and the setter are both called Limit.
  auto add = [&](const std::string& name, const std::string& what) {
    auto [it, fresh] = owner.emplace(name, what);
    if (!fresh) {
      Fail(p, at, "the name " + name + " of " + what + " clashes with " + it->second + "; rename it with x-param-name");
    }
  };
  for (const PathParam& pth : op.path_params) add(pth.slot, "path parameter '" + pth.placeholder + "'");
  for (const QueryParam& q : op.query) {
    add(q.slot, "query parameter '" + q.key + "'");
    add(q.setter, "the setter of query parameter '" + q.key + "'");
  }
  if (op.body) {
    add(op.body->slot, "the body slot");
    add(op.body->setter, "the setter of the body");
  }
}

// Reads the operations of one path and files them under their tags. Keys that are neither a method
// nor a text are refused, so parameters shared by the whole path have to be repeated on each
// operation.
void Reader::ReadPath(const std::string& path, const Definition& def) {
  Place p{&def.file, "paths." + path};
  if (!def.node.IsMap()) {
    Fail(p, def.node, "a path must be a mapping of operations");
    return;
  }
  for (const auto& kv : def.node) {
    std::string key = Scalar(kv.first);
    if (IsHttpMethod(key)) {
      std::string tag;
      auto op = ReadOperation(path, key, def, kv.second, tag);
      if (!op) continue;
      // Names are compared over all groups, not just within one, because the request type
      // Api<name>Request is named without the group. The first operation is kept and the later one
      // dropped.
      auto [it, fresh] = op_places_.emplace(op->name, def.file + " " + p.where + "." + key);
      if (!fresh) {
        Fail({&def.file, p.where + "." + key}, kv.second,
             "operation " + op->name + " defined twice (also at " + it->second + ")");
        continue;
      }
      ops_by_tag_[tag].push_back(std::move(*op));
    } else if (key != "summary" && key != "description") {
      Fail(p, kv.first, "'" + key + "' is not supported on a path: write it on each operation");
    }
  }
}

// Generated types of namespace sdk must differ from each other and from every
// generated function name there; the files' names must differ too. The sdk's
// internals live in namespace sdk::internal, out of their way.
void Reader::CheckGlobalNames(const Description& d) {
  // Works on the finished description, where no nodes are left, so its messages carry a file or a
  // tag but no line.
  std::map<std::string, std::string> types = {{"APIClient", "the API client"}};
  // The client's factory and the readers and writers every model has.
  std::set<std::string> functions = {"NewAPIClient", "ReadJSON", "WriteJSON"};
  // All function names are gathered before the first type is checked, so the result doesn't depend
  // on the order of the models. With models Pool and NewPool, Pool's factory is NewPool, which the
  // second model then cannot use as its class name.
  for (const Model& m : d.models) {
    functions.insert("New" + m.name);
    for (const Field& f : m.fields) {
      functions.insert("Get" + f.name);
      functions.insert("Get" + f.name + "Ok");
      if (!f.required) functions.insert("Has" + f.name);
    }
    for (const std::string& member : m.one_of) {
      functions.insert("Get" + member);
      functions.insert("Get" + member + "Ok");
      functions.insert("Has" + member);
    }
  }
  auto add_type = [&](const std::string& name, const std::string& what) {
    if (functions.count(name)) {
      errors_.push_back(what + ": the name " + name + " is also the name of a generated function");
      return;
    }
    auto [it, fresh] = types.emplace(name, what);
    if (!fresh) errors_.push_back(what + ": the type name " + name + " clashes with " + it->second);
  };
  std::map<std::string, std::string> files = {{"api_client", "the API client"}, {"api_client_fwd", "the API client"}};
  // Different names can share one snake-case form, and their files would overwrite each other. The
  // client's files are entered from the start: a tag whose snake form is "client" would give
  // "api_client" and is refused.
  auto add_file = [&](const std::string& name, const std::string& what) {
    auto [it, fresh] = files.emplace(name, what);
    if (!fresh) errors_.push_back(what + ": the file name " + name + " clashes with " + it->second);
  };
  for (const Model& m : d.models) {
    std::string what = m.file + ": components.schemas." + m.name;
    add_type(m.name, what);
    add_file("model_" + m.snake, what);
  }
  for (const Group& g : d.groups) {
    std::string what = "tags." + g.tag;
    add_type(g.tag + "ApiService", what);
    add_file("api_" + g.snake, what);
    // Started afresh for each group, since every group has its own service class.
    std::map<std::string, std::string> methods;
    for (const Operation& op : g.operations) {
      std::string at = op.file + ": paths." + op.path + " (" + op.name + ")";
      add_type("Api" + op.name + "Request", at);
      // Every operation takes two method names, so List and ListExecute cannot be in one group:
      // List has claimed both.
      for (const std::string& m : {op.name, op.name + "Execute"}) {
        auto [it, fresh] = methods.emplace(m, op.name);
        if (!fresh) errors_.push_back(at + ": the service method " + m + " clashes with operation " + it->second);
      }
    }
  }
}

// Runs the stages in order and stops after each one that left errors, because the next would only
// add messages that follow from them. A reference to a model in an unreadable file, for instance,
// would be reported as unknown.
std::optional<Description> Reader::Read(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> paths;
  // The error_code forms report failures through ec instead of throwing. Subfolders are not
  // searched, and the extension must be exactly ".yaml".
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".yaml") paths.push_back(it->path());
  }
  if (ec) {
    errors_.push_back(dir.string() + ": cannot read the folder: " + ec.message());
    return std::nullopt;
  }
  if (paths.empty()) {
    errors_.push_back(dir.string() + ": no *.yaml files");
    return std::nullopt;
  }
  // The order of a directory listing is unspecified. Sorting fixes the order of tags and paths,
  // and with it the output, on every machine.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) LoadFile(path, path.string());
  if (!errors_.empty()) return std::nullopt;

  Description d;
  fs::path abs = fs::absolute(dir).lexically_normal();
  // A trailing slash leaves an empty last part. For "api/v1/" under /work the path is
  // "/work/api/v1/", the parent drops the slash, and the label becomes "api/v1". Only the last two
  // folder names go in, so the label is the same wherever the tree lies.
  if (abs.filename().empty()) abs = abs.parent_path();
  d.label = (abs.parent_path().filename() / abs.filename()).generic_string();
  // The map is walked in order of name, which gives models the sorting FindModel needs.
  for (const auto& [name, def] : schemas_) {
    if (auto m = ReadModel(name, def)) d.models.push_back(std::move(*m));
  }
  for (const std::string& path : path_order_) ReadPath(path, paths_.at(path));
  // Every listed tag gets a group, even one without operations. Tags are unique, so each operation
  // list is moved out only once.
  for (const auto& [tag, def] : tags_) {
    Group g;
    g.tag = tag;
    g.snake = SnakeCase(tag);
    g.file = def.file;
    if (auto it = ops_by_tag_.find(tag); it != ops_by_tag_.end()) g.operations = std::move(it->second);
    d.groups.push_back(std::move(g));
  }
  if (!errors_.empty()) return std::nullopt;
  CheckGlobalNames(d);
  if (!errors_.empty()) return std::nullopt;
  return d;
}

}  // namespace

// A binary search, so it holds only while models stays sorted by name. The result is nullptr for
// an unknown name and otherwise points into the vector, so changes to models can invalidate it.
const Model* Description::FindModel(const std::string& name) const {
  auto it = std::lower_bound(models.begin(), models.end(), name,
                             [](const Model& m, const std::string& n) { return m.name < n; });
  return it != models.end() && it->name == name ? &*it : nullptr;
}

// Returns a description only when no problem was found; otherwise nullopt, with the reasons in
// errors. A partly read description is never handed out.
std::optional<Description> ReadDescription(const std::filesystem::path& dir, std::vector<std::string>& errors) {
  try {
    return Reader(errors).Read(dir);
  } catch (const YAML::Exception& e) {
    // The reader asks nodes only what they can answer; this is a safety net.
    errors.push_back(dir.string() + ": unexpected structure: " + e.what());
    return std::nullopt;
  }
}

}  // namespace sdkgen

// The API description as the generator sees it: every operation and model of
// sdk/api/*.yaml, checked and resolved, with the C++ names already chosen.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdkgen {

// A field's or list element's type.
struct Type {
  enum class Kind { String, Bool, Int32, Int64, Float, Double, DateTime, FreeValue, FreeObject, List, Map, Model };
  Kind kind = Kind::String;
  std::string model;                    // Model: the schema's name
  std::shared_ptr<const Type> element;  // List: the element; Map: the value
};

struct Field {
  std::string key;     // JSON key
  std::string name;    // field name: GetName, SetName, ...
  std::string member;  // C++ data member, "job_id_"
  Type type;
  bool required = false;
};

struct Model {
  std::string name;   // schema name, the C++ class
  std::string snake;  // "task_execution": model_task_execution.h
  std::string file;   // the description file that defines it
  std::vector<Field> fields;
  // A one-of (a named oneOf): its member models, in the order they are
  // tried. A one-of has no fields and serves only as an operation's result.
  std::vector<std::string> one_of;
};

struct PathParam {
  std::string placeholder;  // "pool_id"
  std::string slot;         // "poolId"
  bool int32 = false;       // else text
};

struct QueryParam {
  enum class Kind { String, Bool, Int32, PipeList };
  std::string key;     // "sort_by"
  std::string slot;    // "sortBy"
  std::string setter;  // "SortBy"
  Kind kind = Kind::String;
  bool required = false;
};

struct Body {
  enum class Kind { Model, FreeObject, Upload };
  Kind kind = Kind::Model;
  std::string slot;        // "poolBody"
  std::string setter;      // "PoolBody"
  std::string model;       // Model
  std::string form_field;  // Upload: "config_file"
  bool required = false;
  std::vector<std::string> content_types;
};

struct Result {
  enum class Kind { None, Model, List, Text, File };
  Kind kind = Kind::None;
  std::string model;  // Model, List
};

struct ErrorModel {
  int status = 0;  // 0: default
  std::string model;
};

struct Operation {
  std::string name;    // operationId
  std::string method;  // "GET"
  std::string path;    // "/pools/{pool_id}"
  std::string file;
  std::vector<PathParam> path_params;  // in path order
  std::vector<QueryParam> query;       // in declared order
  std::optional<Body> body;
  Result result;
  std::vector<std::string> accepts;  // in order of first appearance
  bool api_key = true;
  std::vector<ErrorModel> errors;  // in declared order
};

struct Group {
  std::string tag;    // "TaskExecutions"
  std::string snake;  // "task_executions": api_task_executions.h
  std::string file;   // the description file that lists the tag
  std::vector<Operation> operations;
};

struct Description {
  // The groups in the order of the tags lists; the APIClient members follow it.
  std::vector<Group> groups;
  // The models in the order of their schema names.
  std::vector<Model> models;
  // Names the description in the generated files' first line ("sdk/api").
  std::string label;

  const Model* FindModel(const std::string& name) const;
};

// Reads every *.yaml file of dir as one description. On failure gives no
// value and fills errors with one message per problem, each naming its file,
// line and place in the description.
std::optional<Description> ReadDescription(const std::filesystem::path& dir, std::vector<std::string>& errors);

}  // namespace sdkgen

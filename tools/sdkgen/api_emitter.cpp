/*
 * Turns a parsed API description into the C++ source text of an sdk client: a header and a source
 * per API group, then the client class with its forward header. EmitApis drives it, and a
 * GroupWriter writes both files of one group from the same operations and type-naming helpers, so
 * declarations and definitions agree. In the generated code a service method makes a request,
 * setters return changed copies, and Execute goes back to the service, which fills the arguments
 * and runs the operation's descriptor. Operation tables are collected apart from the method
 * bodies, since they come first.
 */
#include "api_emitter.h"

#include <algorithm>
#include <map>
#include <set>

#include "naming.h"

namespace sdkgen {
namespace {

// The leading "::" makes the generated name resolve from the global namespace, whatever scope it
// is written in.
std::string Q(const std::string& name) { return "::sdk::" + name; }

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string RequestType(const Operation& op) { return "Api" + op.name + "Request"; }

std::string ServiceType(const Group& g) { return g.tag + "ApiService"; }

// The return type of both Execute on the request and the service's matching Execute method. An
// operation without a result has a status type of its own, not an ExecuteResult of nothing.
std::string ResultType(const Result& r) {
  switch (r.kind) {
    case Result::Kind::None:
      return "::sdk::ExecuteStatus";
    case Result::Kind::Model:
      return "::sdk::ExecuteResult<" + Q(r.model) + ">";
    case Result::Kind::List:
      return "::sdk::ExecuteResult<std::vector<" + Q(r.model) + ">>";
    case Result::Kind::Text:
      return "::sdk::ExecuteResult<std::string>";
    case Result::Kind::File:
      return "::sdk::ExecuteResult<std::shared_ptr<::sdk::File>>";
  }
  return "";
}

// Cuts the wrapper off ResultType: "::sdk::ExecuteResult<std::string>" has 33 characters and the
// prefix 21, so 33 - 1 - 21 = 11 are kept, "std::string". Not for Kind::None, whose type is
// shorter than the prefix and makes substr throw; OperationCode handles that kind first.
std::string ResultValueType(const Result& r) {
  std::string t = ResultType(r);
  return t.substr(std::string("::sdk::ExecuteResult<").size(),
                  t.size() - 1 - std::string("::sdk::ExecuteResult<").size());
}

std::string QueryType(const QueryParam& q) {
  switch (q.kind) {
    case QueryParam::Kind::String:
      return "std::string";
    case QueryParam::Kind::Bool:
      return "bool";
    case QueryParam::Kind::Int32:
      return "std::int32_t";
    case QueryParam::Kind::PipeList:
      return "std::vector<std::string>";
  }
  return "";
}

std::string BodyType(const Body& b) {
  switch (b.kind) {
    case Body::Kind::Model:
      return Q(b.model);
    case Body::Kind::FreeObject:
      return "std::map<std::string, ::sdk::JsonValue>";
    case Body::Kind::Upload:
      return "std::shared_ptr<::sdk::File>";
  }
  return "";
}

// The slot's member type: an optional of the value. An upload slot holds the
// shared file handle, so that a slot set to no file (a null handle) differs
// from one never set.
std::string SlotType(const Body& b) { return "std::optional<" + BodyType(b) + ">"; }

std::string PathType(const PathParam& p) { return p.int32 ? "std::int32_t" : "std::string"; }

// The arguments of the request's constructor and of the service method.
std::string PathArgs(const Operation& op) {
  // Each argument brings its own leading comma, because the callers append this after a first
  // parameter (ctx or ApiService). With no path parameters the result is empty and the list still
  // closes properly.
  std::string out;
  for (const PathParam& p : op.path_params) out += ", " + PathType(p) + " " + p.slot;
  return out;
}

// Writes the two files of one group. It keeps references to the description and the group, so both
// must outlive it.
class GroupWriter {
 public:
  GroupWriter(const Description& d, const Group& g) : d_(d), g_(g) {
    // The set drops duplicates and sorts, so the marker names each source file once and in a
    // stable order: "label/a.yaml, label/b.yaml". A group with no operations names its own file
    // instead.
    std::set<std::string> files;
    for (const Operation& op : g.operations) files.insert(BaseName(op.file));
    if (files.empty()) files.insert(BaseName(g.file));
    std::string sources;
    for (const std::string& f : files) sources += (sources.empty() ? "" : ", ") + d.label + "/" + f;
    marker_ = GeneratedMarker(sources + " (API group " + g.tag + ")");
  }

  std::string Header() const;
  std::string Source() const;

 private:
  std::string OperationCode(const Operation& op, std::map<std::vector<std::string>, std::string>& lists,
                            std::string& tables) const;

  const Description& d_;
  const Group& g_;
  std::string marker_;
};

std::string GroupWriter::Header() const {
  const std::string service = ServiceType(g_);
  std::set<std::string> models;
  // Includes are gathered in sets while walking the operations, so each is written once and in
  // sorted order however the operations are arranged. A new kind of parameter, body or result that
  // needs a header has to be added in this loop as well as in the type helpers.
  std::set<std::string> std_headers = {"<memory>", "<string>"};
  bool json_value = false, file = false;
  for (const Operation& op : g_.operations) {
    for (const PathParam& p : op.path_params) {
      if (p.int32) std_headers.insert("<cstdint>");
    }
    for (const QueryParam& q : op.query) {
      std_headers.insert("<optional>");
      if (q.kind == QueryParam::Kind::Int32) std_headers.insert("<cstdint>");
      if (q.kind == QueryParam::Kind::PipeList) std_headers.insert("<vector>");
    }
    if (op.body) {
      std_headers.insert("<optional>");
      if (op.body->kind == Body::Kind::Model) models.insert(op.body->model);
      if (op.body->kind == Body::Kind::FreeObject) std_headers.insert("<map>");
      json_value = json_value || op.body->kind == Body::Kind::FreeObject;
      file = file || op.body->kind == Body::Kind::Upload;
    }
    if (!op.result.model.empty()) models.insert(op.result.model);
    if (op.result.kind == Result::Kind::List) std_headers.insert("<vector>");
    file = file || op.result.kind == Result::Kind::File;
  }
  std::string o = marker_;
  o += "#pragma once\n\n";
  for (const std::string& h : std_headers) o += "#include " + h + "\n";
  o += "\n#include \"sdk/core/context.h\"\n";
  if (json_value) o += "#include \"sdk/core/json_value.h\"\n";
  o += "#include \"sdk/core/execute_result.h\"\n";
  if (file) o += "#include \"sdk/core/temp_file.h\"\n";
  // FindModel's result is used directly, so a model named by an operation must exist in the
  // description.
  for (const std::string& m : models) o += "#include \"sdk/model_" + d_.FindModel(m)->snake + ".h\"\n";
  o += "\nnamespace sdk::internal {\n\nclass APIClientBase;\n\n}  // namespace sdk::internal\n";
  o += "\nnamespace sdk {\n\nclass APIClient;\n";
  // The service is defined before the requests because each request holds a service by value. The
  // service's methods only name the request types in their signatures, for which these forward
  // declarations are enough.
  for (const Operation& op : g_.operations) o += "class " + RequestType(op) + ";\n";

  o += "\n// The operations of the " + g_.tag +
       " group. A service holds nothing but\n"
       "// its client's shared request cycle: every operation reads the client's\n"
       "// configuration and runs its request cycle. A service, like each request it\n"
       "// makes, stays usable after the client is gone.\n";
  o += "class " + service + " {\n public:\n";
  o += "  explicit " + service + "(const ::sdk::APIClient* client);\n";
  for (const Operation& op : g_.operations) {
    const std::string req = Q(RequestType(op));
    o += "\n  " + req + " " + op.name + "(::sdk::Context ctx" + PathArgs(op) + ") const;\n";
    o += "  " + ResultType(op.result) + " " + op.name + "Execute(const " + req + "& r) const;\n";
  }
  o += "\n private:\n  std::shared_ptr<const " + Internal("APIClientBase") + "> client;\n};\n\n";

  // Each request holds its own copy of the service, so it depends on no
  // service or client object of the caller's.
  for (const Operation& op : g_.operations) {
    const std::string req = RequestType(op);
    o += "// " + op.name + ": " + op.method + " " + op.path + "\n";
    o += "class " + req + " {\n public:\n";
    o += "  " + req + "(::sdk::Context ctx, " + Q(service) + " ApiService" + PathArgs(op) + ");\n\n";
    bool setters = !op.query.empty() || op.body;
    if (setters) {
      o += "  // Each setter gives a copy of this request whose slot holds the value.\n";
    }
    for (const QueryParam& q : op.query) {
      o += "  " + Q(req) + " " + q.setter + "(" + QueryType(q) + " value) const;\n";
    }
    if (op.body) o += "  " + Q(req) + " " + op.body->setter + "(" + BodyType(*op.body) + " value) const;\n";
    if (setters) o += "\n";
    o += "  " + ResultType(op.result) + " Execute() const;\n\n";
    // The service's Execute method reads the request's slots, which are private.
    o += " private:\n  friend class " + Q(service) + ";\n\n";
    // Members are declared in the order in which the constructor written by OperationCode
    // initialises them; the two have to change together.
    o += "  ::sdk::Context ctx;\n  " + Q(service) + " ApiService;\n";
    for (const PathParam& p : op.path_params) o += "  " + PathType(p) + " " + p.slot + ";\n";
    for (const QueryParam& q : op.query) o += "  std::optional<" + QueryType(q) + "> " + q.slot + ";\n";
    if (op.body) o += "  " + SlotType(*op.body) + " " + op.body->slot + ";\n";
    o += "};\n\n";
  }
  o += "}  // namespace sdk\n";
  return o;
}

// Returns the member definitions of one operation and appends its constants to tables. The map
// lists carries the media type arrays already written from one operation to the next, so it must
// be the same map for the whole group.
std::string GroupWriter::OperationCode(const Operation& op, std::map<std::vector<std::string>, std::string>& lists,
                                       std::string& tables) const {
  const std::string service = ServiceType(g_);
  const std::string req = RequestType(op);
  auto list = [&](const std::vector<std::string>& items) -> std::string {
    if (items.empty()) return "{}";
    // The number is the map's size before the insertion, so the first array ends in MediaTypes0
    // and the second in MediaTypes1. A list seen before keeps its old name and adds nothing to
    // tables. An empty list never gets here, as C++ has no arrays of zero length.
    auto [it, fresh] = lists.emplace(items, "k" + g_.tag + "MediaTypes" + std::to_string(lists.size()));
    if (fresh) {
      tables += "constexpr std::string_view " + it->second + "[] = {";
      for (size_t i = 0; i < items.size(); ++i) tables += (i ? ", " : "") + CppString(items[i]);
      tables += "};\n";
    }
    return it->second;
  };
  std::string content_types = op.body ? list(op.body->content_types) : "{}";
  std::string accepts = list(op.accepts);
  std::string errors = "{}";
  if (!op.errors.empty()) {
    errors = "kErrors" + op.name;
    tables += "const " + Internal("ErrorModelEntry") + " " + errors + "[] = {";
    for (size_t i = 0; i < op.errors.size(); ++i) {
      // Pairs a status with the address of a reader instantiated for its model, as in {404,
      // &...<::sdk::Model>}.
      tables += std::string(i ? ", " : "") + "{" + std::to_string(op.errors[i].status) + ", &" +
                Internal("ReadErrorModel") + "<" + Q(op.errors[i].model) + ">}";
    }
    tables += "};\n";
  }
  // The entry comes after the arrays it refers to, which were appended above. Designated
  // initialisers must follow the declaration order of OperationDescriptor's fields, so these lines
  // cannot be reordered on their own.
  tables += "const " + Internal("OperationDescriptor") + " kOp" + op.name + " = {\n";
  tables += "    .service = " + CppString(service) + ",\n";
  tables += "    .name = " + CppString(op.name) + ",\n";
  tables += "    .method = " + CppString(op.method) + ",\n";
  tables += "    .path = " + CppString(op.path) + ",\n";
  tables += "    .content_types = " + content_types + ",\n";
  tables += "    .accepts = " + accepts + ",\n";
  tables += std::string("    .api_key = ") + (op.api_key ? "true" : "false") + ",\n";
  tables += "    .error_models = " + errors + ",\n";
  tables +=
      "    .form_file_field = " + CppString(op.body && op.body->kind == Body::Kind::Upload ? op.body->form_field : "") +
      ",\n";
  tables += std::string("    .body_declared = ") + (op.body ? "true" : "false") + ",\n};\n\n";

  std::string o;
  // The request's constructor, setters and Execute.
  o += req + "::" + req + "(::sdk::Context ctx, " + Q(service) + " ApiService" + PathArgs(op) + ")\n";
  o += "    : ctx(std::move(ctx)), ApiService(std::move(ApiService))";
  // Integers are copied and strings moved.
  for (const PathParam& p : op.path_params) {
    o += ", " + p.slot + (p.int32 ? "(" + p.slot + ")" : "(std::move(" + p.slot + "))");
  }
  o += " {}\n\n";
  auto setter = [&](const std::string& name, const std::string& type, const std::string& slot) {
    // Only the return type gets the leading "::". A class name starting with "::" right after it
    // would be read as a continuation of that type. The generated setter is const and changes a
    // copy, so a request can serve as the base for several variants.
    o += Q(req) + " " + req + "::" + name + "(" + type + " value) const {\n";
    o += "  " + Q(req) + " copy = *this;\n  copy." + slot + " = std::move(value);\n  return copy;\n}\n\n";
  };
  for (const QueryParam& q : op.query) setter(q.setter, QueryType(q), q.slot);
  if (op.body) setter(op.body->setter, BodyType(*op.body), op.body->slot);
  // The request passes itself to the service, so running it through either object takes the same
  // path.
  o += ResultType(op.result) + " " + req + "::Execute() const { return ApiService." + op.name + "Execute(*this); }\n\n";

  // The service's methods.
  o += Q(req) + " " + service + "::" + op.name + "(::sdk::Context ctx" + PathArgs(op) + ") const {\n";
  // Passing *this copies the service into the request.
  o += "  return " + Q(req) + "(std::move(ctx), *this";
  for (const PathParam& p : op.path_params) o += p.int32 ? ", " + p.slot : ", std::move(" + p.slot + ")";
  o += ");\n}\n\n";

  o += ResultType(op.result) + " " + service + "::" + op.name + "Execute(const " + Q(req) + "& r) const {\n";
  o += "  " + Internal("OperationArgs") + " args;\n  args.ctx = r.ctx;\n";
  for (const PathParam& p : op.path_params) {
    o += "  args.path_params.emplace_back(" + CppString(p.placeholder) + ", ::sdk::parameterToString(r." + p.slot +
         "));\n";
  }
  // Makes the generated code report the first missing argument only. For required slots a and b
  // the tests become "!r.a" and then "!r.b && !args.missing_required", so b is named only when a
  // was set. The flag belongs to the generator and merely leaves the guard out of the first test.
  // Required query parameters are tested in description order, before the body.
  bool required_seen = false;
  auto require = [&](const std::string& test, const std::string& slot) {
    o += "  if (" + test + (required_seen ? " && !args.missing_required" : "") +
         ") args.missing_required = " + CppString(slot) + ";\n";
    required_seen = true;
  };
  for (const QueryParam& q : op.query) {
    if (q.required) require("!r." + q.slot, q.slot);
  }
  for (const QueryParam& q : op.query) {
    // List values are formatted with the "pipes" style; the other kinds take parameterToString's
    // one-argument form. A slot that was never set adds no query entry.
    std::string format = q.kind == QueryParam::Kind::PipeList ? ", \"pipes\"" : "";
    o += "  if (r." + q.slot + ") args.query.emplace_back(" + CppString(q.key) + ", ::sdk::parameterToString(*r." +
         q.slot + format + "));\n";
  }
  if (op.body) {
    const Body& b = *op.body;
    if (b.kind == Body::Kind::Upload) {
      // Never set is a missing argument; set to no file sends no file part.
      if (b.required) require("!r." + b.slot, b.slot);
      o += "  if (r." + b.slot + ") args.upload = *r." + b.slot + ";\n";
    } else {
      if (b.required) require("!r." + b.slot, b.slot);
      // The body is passed as a pointer into the request's slot, not as a copy. The request r is a
      // parameter of the generated method, so it outlives the operation run at the method's end.
      o += "  if (r." + b.slot + ") {\n    args.body = " + Internal("RequestBody") + "::Json(&*r." + b.slot + ");\n  }";
      // An optional body that is absent is sent as null.
      o += b.required ? "\n" : " else {\n    args.body = " + Internal("RequestBody") + "::Null();\n  }\n";
    }
  }
  // With no result type there is nothing to decode into, hence the nullptr and the untemplated
  // call. This branch also keeps ResultValueType away from Kind::None.
  if (op.result.kind == Result::Kind::None) {
    o += "  return " + Internal("RunOperation") + "(*client, kOp" + op.name + ", std::move(args), nullptr);\n";
  } else {
    o += "  return " + Internal("RunOperationFor") + "<" + ResultValueType(op.result) + ">(*client, kOp" + op.name +
         ", std::move(args));\n";
  }
  o += "}\n\n";
  return o;
}

std::string GroupWriter::Source() const {
  // Only error models need includes here: those of bodies and results come in through the group's
  // own header.
  std::set<std::string> error_models;
  for (const Operation& op : g_.operations) {
    for (const ErrorModel& e : op.errors) error_models.insert(e.model);
  }
  const std::string service = ServiceType(g_);
  const std::string constructor = service + "::" + service + "(const ::sdk::APIClient* client) : client(" +
                                  Internal("ClientCore") + "(client)) {}\n\n";
  std::string o = marker_;
  o += "#include \"sdk/api_" + g_.snake + ".h\"\n\n";
  // A group without operations still needs its service's constructor, because the client has a
  // member for every group. The operation headers and tables are left out.
  if (g_.operations.empty()) {
    return o + "#include \"sdk/api_client_fwd.h\"\n\nnamespace sdk {\n\n" + constructor + "}  // namespace sdk\n";
  }
  o += "#include <string>\n#include <utility>\n\n";
  o += "#include \"sdk/api_client_fwd.h\"\n#include \"sdk/core/operation.h\"\n#include \"sdk/core/parameters.h\"\n#include \"sdk/core/request_body.h\"\n";
  for (const std::string& m : error_models) o += "#include \"sdk/model_" + d_.FindModel(m)->snake + ".h\"\n";
  std::map<std::vector<std::string>, std::string> lists;
  // Kept as two strings because every table must stand in the anonymous namespace ahead of the
  // bodies that use it, while OperationCode produces both at once.
  std::string tables, bodies;
  for (const Operation& op : g_.operations) bodies += OperationCode(op, lists, tables);
  o += "\nnamespace sdk {\nnamespace {\n\n" + tables + "}  // namespace\n\n" + constructor + bodies +
       "}  // namespace sdk\n";
  return o;
}

// The members are initialised with the client's this pointer while the client is still being
// built. That works because a service's constructor only calls ClientCore, which reads the base
// class, and bases are complete before members.
std::string ClientHeader(const Description& d) {
  std::string o = GeneratedMarker(d.label + "/*.yaml");
  o += "#pragma once\n\n#include <memory>\n\n";
  for (const Group& g : d.groups) o += "#include \"sdk/api_" + g.snake + ".h\"\n";
  o += "#include \"sdk/core/configuration.h\"\n#include \"sdk/core/shared_request_cycle.h\"\n\n";
  o += "namespace sdk {\n\n";
  o += "// The root of the sdk: one service per API group, each a handle on this\n"
       "// client's request cycle, which the client shares with them and with the\n"
       "// requests they make. Made only by NewAPIClient; neither copied nor moved.\n";
  o += "class APIClient : public " + Internal("SharedRequestCycle") + " {\n public:\n";
  o += "  APIClient(const APIClient&) = delete;\n  APIClient& operator=(const APIClient&) = delete;\n\n";
  // The base, which holds the shared request cycle, is made before these.
  for (const Group& g : d.groups) o += "  " + Q(ServiceType(g)) + " " + g.tag + "Api{this};\n";
  // The private constructor leaves the friend NewAPIClient as the way to make a client, so clients
  // are owned by a shared_ptr from the start.
  o += "\n private:\n  explicit APIClient(std::shared_ptr<::sdk::Configuration> cfg);\n";
  o += "  friend std::shared_ptr<::sdk::APIClient> NewAPIClient(std::shared_ptr<::sdk::Configuration> cfg);\n";
  o += "};\n\n";
  o += "// A new client on cfg. When cfg has no HTTP client, the shared default one\n"
       "// is stored into cfg first, where its creator sees it too.\n";
  o += "std::shared_ptr<::sdk::APIClient> NewAPIClient(std::shared_ptr<::sdk::Configuration> cfg);\n\n";
  o += "}  // namespace sdk\n";
  return o;
}

// Declares ClientCore with forward declarations alone. The group sources include this small
// header, not the client's, which itself includes every group header.
std::string ClientForward(const Description& d) {
  std::string o = GeneratedMarker(d.label + "/*.yaml");
  o += "#pragma once\n\n#include <memory>\n\nnamespace sdk {\n\nclass APIClient;\n\n}  // namespace sdk\n\n";
  o += "namespace sdk::internal {\n\nclass APIClientBase;\n\n";
  o += "// The shared request cycle of client, which its services hold and run their\n"
       "// operations on (so that they need not see the whole client).\n";
  o +=
      "const std::shared_ptr<const " + Internal("APIClientBase") + ">& ClientCore(const ::sdk::APIClient* client);\n\n";
  o += "}  // namespace sdk::internal\n";
  return o;
}

std::string ClientSource(const Description& d) {
  std::string o = GeneratedMarker(d.label + "/*.yaml");
  o += "#include \"sdk/api_client.h\"\n\n#include <utility>\n\n";
  o += "#include \"sdk/api_client_fwd.h\"\n#include \"sdk/core/http.h\"\n\n";
  o += "namespace sdk {\n\n";
  o += "APIClient::APIClient(std::shared_ptr<::sdk::Configuration> cfg) : " + Internal("SharedRequestCycle") +
       "(std::move(cfg)) {}\n\n";
  o += "std::shared_ptr<::sdk::APIClient> NewAPIClient(std::shared_ptr<::sdk::Configuration> cfg) {\n";
  // A null configuration is replaced before it is dereferenced on the next line. The default HTTP
  // client is written into the caller's own object, so a second client made from the same
  // configuration finds it already set.
  o += "  if (!cfg) cfg = ::sdk::NewConfiguration();\n";
  o += "  if (!cfg->HTTPClient) cfg->HTTPClient = ::sdk::DefaultHttpClient();\n";
  // make_shared cannot reach the private constructor, so the object is made with new inside the
  // friend.
  o += "  return std::shared_ptr<::sdk::APIClient>(new ::sdk::APIClient(std::move(cfg)));\n}\n\n";
  o += "}  // namespace sdk\n\nnamespace sdk::internal {\n\n";
  // Defined in the client's source, where APIClient is a complete type and Shared can be called.
  // It returns a reference; the service copies the shared_ptr into its member and so keeps the
  // request cycle alive after the client is gone.
  o += "const std::shared_ptr<const " + Internal("APIClientBase") +
       ">& ClientCore(const ::sdk::APIClient* client) {\n  return client->Shared();\n}\n\n";
  o += "}  // namespace sdk::internal\n";
  return o;
}

}  // namespace

// Returns paths and contents without writing to disk. Each group adds two files and the client
// three, so two groups give seven. The paths must match the include lines written above, which use
// the same "sdk/api_" prefix and snake name.
std::vector<GeneratedFile> EmitApis(const Description& d) {
  std::vector<GeneratedFile> out;
  for (const Group& g : d.groups) {
    GroupWriter w(d, g);
    out.push_back({"sdk/api_" + g.snake + ".h", w.Header()});
    out.push_back({"sdk/api_" + g.snake + ".cpp", w.Source()});
  }
  out.push_back({"sdk/api_client.h", ClientHeader(d)});
  out.push_back({"sdk/api_client.cpp", ClientSource(d)});
  out.push_back({"sdk/api_client_fwd.h", ClientForward(d)});
  return out;
}

}  // namespace sdkgen

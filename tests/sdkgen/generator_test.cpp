// Runs the built generator on small descriptions written to a temporary
// folder: what it refuses (and that the message names the place), and how it
// writes its files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdkgen/executable.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr
};

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "sdkgen-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "api");
    Write("core.yaml", kCore);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / "api" / name) << text; }

  Outcome Generate(const std::string& flags = "") {
    std::string cmd = std::string(SDKGEN_EXECUTABLE) + " " + flags + " " + (root_ / "api").string() + " " +
                      (root_ / "out").string() + " 2>&1";
    Outcome run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
  }

  fs::path Out(const std::string& name) const { return root_ / "out" / "sdk" / name; }

  static constexpr const char* kCore = R"(openapi: 3.0.3
tags:
  - name: Things
paths:
  /things/{thing_id}:
    get:
      operationId: ShowThing
      tags: [Things]
      parameters:
        - {name: thing_id, in: path, required: true, schema: {type: string}}
      responses:
        '200':
          description: OK
          content:
            application/json:
              schema: {$ref: '#/components/schemas/Thing'}
components:
  schemas:
    Thing:
      type: object
      properties:
        id: {type: integer, format: int64}
        name: {type: string}
)";

  fs::path root_;
};

struct Refusal {
  std::string name;
  std::string file;  // written next to core.yaml
  std::string text;
  std::vector<std::string> expected;  // parts of the message
};

// Keeps the test list (and so CTest's test names) short.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class RefusalTest : public GeneratorTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, NamesThePlaceAndFails) {
  const Refusal& c = GetParam();
  Write(c.file, c.text);
  Outcome run = Generate();
  EXPECT_EQ(run.status, 1) << run.output;
  for (const std::string& part : c.expected) EXPECT_THAT(run.output, HasSubstr(part));
  EXPECT_FALSE(fs::exists(root_ / "out")) << "nothing is written for a refused description";
}

// A schema or operation of extra.yaml, written after core.yaml's.
std::string Schema(const std::string& body) { return "components:\n  schemas:\n" + body; }
std::string Op(const std::string& path, const std::string& method, const std::string& body) {
  return "paths:\n  " + path + ":\n    " + method + ":\n" + body;
}
const std::string kOk = "      responses:\n        '200': {description: OK}\n";
// A second model and a one-of of it and Thing, for the one-of cases; more
// schema text may follow kPartOrThing.
const std::string kPart = Schema("    Part:\n      type: object\n      properties:\n        size: {type: string}\n");
const std::string kPartOrThing =
    "    PartOrThing:\n      oneOf:\n        - {$ref: '#/components/schemas/Part'}\n"
    "        - {$ref: '#/components/schemas/Thing'}\n";

INSTANTIATE_TEST_SUITE_P(
    Description, RefusalTest,
    ::testing::Values(
        Refusal{"NumberWithoutFormat",
                "extra.yaml",
                Schema("    Gauge:\n      type: object\n      properties:\n        ratio: {type: number}\n"),
                {"extra.yaml:6:", "components.schemas.Gauge.properties.ratio", "type number needs format"}},
        Refusal{
            "UnknownFormat",
            "extra.yaml",
            Schema("    Gauge:\n      type: object\n      properties:\n        n: {type: integer, format: int16}\n"),
            {"extra.yaml", "components.schemas.Gauge.properties.n", "unknown format 'int16'"}},
        Refusal{"UnknownType",
                "extra.yaml",
                Schema("    Gauge:\n      type: object\n      properties:\n        n: {type: decimal}\n"),
                {"components.schemas.Gauge.properties.n", "unknown type 'decimal'"}},
        Refusal{"UnknownRefInField",
                "extra.yaml",
                Schema("    Gauge:\n      type: object\n      properties:\n        items:\n          type: array\n"
                       "          items: {$ref: '#/components/schemas/Missing'}\n"),
                {"components.schemas.Gauge.properties.items.items", "unknown $ref '#/components/schemas/Missing'"}},
        Refusal{"UnknownRefInResult",
                "extra.yaml",
                Op("/gauges", "get",
                   "      operationId: IndexGauges\n      tags: [Things]\n      responses:\n        '200':\n"
                   "          description: OK\n          content:\n            application/json:\n"
                   "              schema: {$ref: '#/components/schemas/Gauge'}\n"),
                {"paths./gauges.get (IndexGauges)", "unknown $ref '#/components/schemas/Gauge'"}},
        Refusal{"ModelDefinedTwice",
                "extra.yaml",
                Schema("    Thing:\n      type: object\n      properties:\n        id: {type: string}\n"),
                {"components.schemas.Thing", "model defined twice (also in", "core.yaml"}},
        Refusal{"OperationDefinedTwice",
                "extra.yaml",
                Op("/other", "get", "      operationId: ShowThing\n      tags: [Things]\n" + kOk),
                {"paths./other.get", "operation ShowThing defined twice"}},
        Refusal{"BodyWithoutSlotName",
                "extra.yaml",
                Op("/things", "post",
                   "      operationId: CreateThing\n      tags: [Things]\n      requestBody:\n        required: true\n"
                   "        content:\n          application/json:\n"
                   "            schema: {$ref: '#/components/schemas/Thing'}\n" +
                       kOk),
                {"paths./things.post (CreateThing) requestBody", "without x-body-name"}},
        Refusal{
            "TwoFieldsOneName",
            "extra.yaml",
            Schema("    Job:\n      type: object\n      properties:\n        job_id: {type: string}\n"
                   "        jobId: {type: string}\n"),
            {"components.schemas.Job.properties.jobId", "GetJobId", "clashes with property 'job_id'", "x-field-name"}},
        Refusal{"FieldNameMeetsOkAccessor",
                "extra.yaml",
                Schema("    Job:\n      type: object\n      properties:\n        state: {type: string}\n"
                       "        state_ok: {type: boolean}\n"),
                {"components.schemas.Job.properties.state_ok", "GetStateOk"}},
        Refusal{"SetterMeetsExecute",
                "extra.yaml",
                Op("/things", "get",
                   "      operationId: IndexThings\n      tags: [Things]\n      parameters:\n"
                   "        - {name: execute, in: query, schema: {type: boolean}}\n" +
                       kOk),
                {"paths./things.get (IndexThings)", "Execute", "clashes"}},
        Refusal{"KeywordSlot",
                "extra.yaml",
                Op("/things", "get",
                   "      operationId: IndexThings\n      tags: [Things]\n      parameters:\n"
                   "        - {name: class, in: query, schema: {type: string}}\n" +
                       kOk),
                {"IndexThings", "parameter 'class'", "x-param-name"}},
        Refusal{"ModelNamedLikeTheClient",
                "extra.yaml",
                Schema("    APIClient:\n      type: object\n      properties:\n        id: {type: string}\n"),
                {"components.schemas.APIClient", "clashes with the API client"}},
        Refusal{"ModelNamedLikeTheInternalNamespace",
                "extra.yaml",
                Schema("    internal:\n      type: object\n      properties:\n        id: {type: string}\n"),
                {"components.schemas.internal", "cannot name a C++ class"}},
        Refusal{"ModelNamedLikeAModelReader",
                "extra.yaml",
                Schema("    ReadJSON:\n      type: object\n      properties:\n        id: {type: string}\n"),
                {"components.schemas.ReadJSON", "also the name of a generated function"}},
        Refusal{
            "InlineOneOfResult",
            "extra.yaml",
            Op("/things", "get",
               "      operationId: IndexThings\n      tags: [Things]\n      responses:\n        '200':\n"
               "          description: OK\n          content:\n            application/json:\n"
               "              schema:\n                oneOf:\n"
               "                  - {$ref: '#/components/schemas/Thing'}\n"
               "                  - {$ref: '#/components/schemas/Part'}\n") +
                kPart,
            {"paths./things.get (IndexThings) response 200 application/json", "inline oneOf", "components/schemas"}},
        Refusal{"AnyOfResult",
                "extra.yaml",
                Op("/things", "get",
                   "      operationId: IndexThings\n      tags: [Things]\n      responses:\n        '200':\n"
                   "          description: OK\n          content:\n            application/json:\n"
                   "              schema:\n                anyOf:\n"
                   "                  - {$ref: '#/components/schemas/Thing'}\n"),
                {"(IndexThings) response 200", "anyOf, allOf and discriminators are not supported"}},
        Refusal{"AllOfModel",
                "extra.yaml",
                Schema("    Both:\n      allOf:\n        - {$ref: '#/components/schemas/Thing'}\n"),
                {"components.schemas.Both", "anyOf, allOf and discriminators are not supported"}},
        Refusal{"Discriminator",
                "extra.yaml",
                kPart + kPartOrThing + "      discriminator: {propertyName: kind}\n",
                {"components.schemas.PartOrThing", "discriminators are not supported"}},
        Refusal{"OneOfWithProperties",
                "extra.yaml",
                kPart + kPartOrThing + "      properties:\n        kind: {type: string}\n",
                {"components.schemas.PartOrThing", "a oneOf stands alone", "'properties'"}},
        Refusal{"OneOfOfOneMember",
                "extra.yaml",
                Schema("    Only:\n      oneOf:\n        - {$ref: '#/components/schemas/Thing'}\n"),
                {"components.schemas.Only.oneOf", "at least two models"}},
        Refusal{"OneOfWithInlineMember",
                "extra.yaml",
                Schema("    Mixed:\n      oneOf:\n        - {$ref: '#/components/schemas/Thing'}\n"
                       "        - {type: string}\n"),
                {"components.schemas.Mixed.oneOf", "a model $ref and nothing else"}},
        Refusal{"OneOfOfOneOf",
                "extra.yaml",
                kPart + kPartOrThing +
                    "    Nested:\n      oneOf:\n        - {$ref: '#/components/schemas/PartOrThing'}\n"
                    "        - {$ref: '#/components/schemas/Thing'}\n",
                {"components.schemas.Nested.oneOf", "PartOrThing is itself a one-of"}},
        Refusal{"OneOfAsField",
                "extra.yaml",
                kPart + kPartOrThing +
                    "    Holder:\n      type: object\n      properties:\n"
                    "        either: {$ref: '#/components/schemas/PartOrThing'}\n",
                {"components.schemas.Holder.properties.either", "cannot be a field"}},
        Refusal{"OneOfAsListElement",
                "extra.yaml",
                kPart + kPartOrThing +
                    "    Holder:\n      type: object\n      properties:\n        all:\n          type: array\n"
                    "          items: {$ref: '#/components/schemas/PartOrThing'}\n",
                {"components.schemas.Holder.properties.all.items", "cannot be a field, a list element"}},
        Refusal{"ListOfOneOfResult",
                "extra.yaml",
                kPart + kPartOrThing +
                    Op("/things", "get",
                       "      operationId: IndexThings\n      tags: [Things]\n      responses:\n        '200':\n"
                       "          description: OK\n          content:\n            application/json:\n"
                       "              schema:\n                type: array\n"
                       "                items: {$ref: '#/components/schemas/PartOrThing'}\n"),
                {"(IndexThings) response 200", "a list of the one-of PartOrThing is not supported"}},
        Refusal{"OneOfAsBody",
                "extra.yaml",
                kPart + kPartOrThing +
                    Op("/things", "post",
                       "      operationId: CreateThing\n      tags: [Things]\n      requestBody:\n"
                       "        x-body-name: thingBody\n        content:\n          application/json:\n"
                       "            schema: {$ref: '#/components/schemas/PartOrThing'}\n" +
                           kOk),
                {"(CreateThing) requestBody", "PartOrThing cannot be a request body"}},
        Refusal{"OneOfAsErrorModel",
                "extra.yaml",
                kPart + kPartOrThing +
                    Op("/things", "get",
                       "      operationId: IndexThings\n      tags: [Things]\n      responses:\n"
                       "        '200': {description: OK}\n        '500':\n          description: Failed\n"
                       "          content:\n            application/json:\n"
                       "              schema: {$ref: '#/components/schemas/PartOrThing'}\n"),
                {"(IndexThings) response 500", "PartOrThing cannot be an error model"}},
        Refusal{"UnknownTag",
                "extra.yaml",
                Op("/things", "get", "      operationId: IndexThings\n      tags: [Gadgets]\n" + kOk),
                {"IndexThings", "unknown tag 'Gadgets'"}},
        Refusal{"PlaceholderWithoutParameter",
                "extra.yaml",
                Op("/things/{thing_id}/parts", "get", "      operationId: IndexParts\n      tags: [Things]\n" + kOk),
                {"paths./things/{thing_id}/parts.get (IndexParts)", "{thing_id} has no path parameter"}},
        Refusal{"UnlistedQueryType",
                "extra.yaml",
                Op("/things", "get",
                   "      operationId: IndexThings\n      tags: [Things]\n      parameters:\n"
                   "        - {name: since, in: query, schema: {type: string, format: date-time}}\n" +
                       kOk),
                {"IndexThings", "parameter 'since'", "unknown type or format"}},
        Refusal{"SuccessContentWithoutSchema",
                "extra.yaml",
                Op("/things", "get",
                   "      operationId: IndexThings\n      tags: [Things]\n      responses:\n        '200':\n"
                   "          description: OK\n          content:\n            application/json: {}\n"),
                {"IndexThings", "response 200 application/json", "needs a schema"}},
        Refusal{"SyntaxError", "extra.yaml", "paths:\n  /x: [unclosed\n", {"extra.yaml:", "cannot read the file"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(GeneratorTest, ReportsEveryProblemInOneRun) {
  Write("extra.yaml", Schema("    A:\n      type: object\n      properties:\n        x: {type: number}\n"
                             "    B:\n      type: object\n      properties:\n        y: {type: integer}\n"));
  Outcome run = Generate();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("components.schemas.A.properties.x"));
  EXPECT_THAT(run.output, HasSubstr("components.schemas.B.properties.y"));
}

TEST_F(GeneratorTest, ANamedOneOfIsAResult) {
  Write("extra.yaml", kPart + kPartOrThing +
                          Op("/things", "get",
                             "      operationId: IndexThings\n      tags: [Things]\n      responses:\n"
                             "        '200':\n          description: OK\n          content:\n"
                             "            application/json:\n"
                             "              schema: {$ref: '#/components/schemas/PartOrThing'}\n"));
  Outcome run = Generate();
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream header(Out("model_part_or_thing.h"));
  std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
  for (const char* part : {"(one-of PartOrThing)", "GetPartOk()", "HasThing()", "SetThing(", "GetActualInstance()",
                           "UnmarshalJSON(", "MarshalJSON()"}) {
    EXPECT_THAT(text, HasSubstr(part));
  }
  std::ifstream api(Out("api_things.h"));
  std::string calls((std::istreambuf_iterator<char>(api)), std::istreambuf_iterator<char>());
  EXPECT_THAT(calls, HasSubstr("::sdk::ExecuteResult<::sdk::PartOrThing> IndexThingsExecute("));
}

TEST_F(GeneratorTest, ListsExactlyTheFilesItWrites) {
  Outcome list = Generate("--list");
  ASSERT_EQ(list.status, 0) << list.output;
  Outcome run = Generate();
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / "out" / "sdk"))
    names.push_back("sdk/" + e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> listed;
  std::istringstream in(list.output);
  for (std::string line; std::getline(in, line);) listed.push_back(line);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, names);
  EXPECT_THAT(listed, ::testing::IsSupersetOf({"sdk/model_thing.h", "sdk/model_thing.cpp", "sdk/api_things.h",
                                               "sdk/api_things.cpp", "sdk/api_client.h", "sdk/api_client.cpp",
                                               "sdk/all_models.h"}));
}

TEST_F(GeneratorTest, AllModelsHeaderNamesEveryModelOnce) {
  Write("extra.yaml", kPart + kPartOrThing);
  ASSERT_EQ(Generate().status, 0);
  std::ifstream in(Out("all_models.h"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* header : {"model_part.h", "model_part_or_thing.h", "model_thing.h"})
    EXPECT_THAT(text, HasSubstr(std::string("#include \"sdk/") + header + "\"\n"));
  EXPECT_THAT(text, HasSubstr("#define SDK_FOR_EACH_MODEL(X) \\\n  X(Part) \\\n  X(PartOrThing) \\\n  X(Thing)\n"));
}

TEST_F(GeneratorTest, RewritesOnlyChangedFilesAndRemovesStaleOnes) {
  Write("extra.yaml", Schema("    Gadget:\n      type: object\n      properties:\n        id: {type: string}\n"));
  ASSERT_EQ(Generate().status, 0);
  std::ifstream first(Out("model_gadget.h"));
  std::string line;
  std::getline(first, line);
  EXPECT_THAT(line, ::testing::StartsWith("// Generated by sdkgen from "));
  EXPECT_THAT(line, ::testing::EndsWith("/api/extra.yaml (model Gadget). Do not edit."));

  // Age every file, then change one model and drop another.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::directory_iterator(root_ / "out" / "sdk")) fs::last_write_time(e.path(), old);
  std::string core = kCore;
  core.replace(core.find("name: {type: string}"), 20,
               "name: {type: string}\n        size: {type: integer, format: int32}");
  Write("core.yaml", core);
  fs::remove(root_ / "api" / "extra.yaml");
  ASSERT_EQ(Generate().status, 0);

  EXPECT_GT(fs::last_write_time(Out("model_thing.h")), old);
  EXPECT_GT(fs::last_write_time(Out("model_thing.cpp")), old);
  EXPECT_EQ(fs::last_write_time(Out("api_things.h")), old);
  EXPECT_EQ(fs::last_write_time(Out("api_client.h")), old);
  EXPECT_FALSE(fs::exists(Out("model_gadget.h")));
  EXPECT_FALSE(fs::exists(Out("model_gadget.cpp")));
}

TEST_F(GeneratorTest, LeavesFilesWithoutTheMarkerAlone) {
  ASSERT_EQ(Generate().status, 0);
  std::ofstream(Out("notes.h")) << "// kept\n";
  ASSERT_EQ(Generate().status, 0);
  EXPECT_TRUE(fs::exists(Out("notes.h")));
}

}  // namespace

// Every record of the file catalogue, metadata-definition and reference-file
// groups read from JSON and written back. Each fixture holds all keys of its
// record, in scrambled order and one of them in other letter case; 64-bit
// values lie beyond 32 bits (some beyond 2^53) and 32-bit ones at their
// bounds. Written back, the keys come in byte order. Then each number and
// text field is given a value it cannot hold: a 32-bit field 2147483648, a
// 64-bit field a string, a text field a number. That must be a mismatch of
// that field alone: it is left present with its zero value, every other key
// is still read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/model_support.h"
#include "sdk/model_analyzed_reference_file.h"
#include "sdk/model_file_metadata_definition.h"
#include "sdk/model_file_metadata_definition_collection.h"
#include "sdk/model_file_size.h"
#include "sdk/model_import_file.h"
#include "sdk/model_import_file_collection.h"
#include "sdk/model_import_file_with_path.h"
#include "sdk/model_on_tapes_file.h"
#include "sdk/model_on_tapes_file_collection.h"
#include "sdk/model_ref_file_checksums.h"
#include "sdk/model_ref_file_parsed_file.h"
#include "sdk/model_ref_file_result.h"
#include "sdk/model_ref_file_result_item.h"
#include "sdk/model_reference_file.h"
#include "sdk/model_reference_file_scan_request.h"
#include "sdk/model_reference_file_task_sources.h"
#include "sdk/model_reference_file_update_request.h"
#include "sdk/model_rerere_zeru.h"
#include "sdk/model_rerere_zeru_collection.h"
#include "sdk/model_rerere_zeru_with_path.h"
#include "sdk/model_task_metadata_definition.h"
#include "sdk/model_task_metadata_definition_collection.h"
#include "tests/sdkgen/json_members.h"

namespace sdk {
namespace {

using kvtest::FindMember;
using kvtest::WithMember;

struct ReadBack {
  Status status;     // what reading reported
  std::string json;  // the model's JSON form after reading
};

template <class M>
ReadBack ReadAndWrite(std::string_view input) {
  M model;
  ReadBack out{UnmarshalJSON(input, model), ""};
  auto json = model.MarshalJSON();
  out.json = json ? *json : "<unwritable: " + json.error().Text() + ">";
  return out;
}

struct ModelCase {
  std::string name;
  ReadBack (*read)(std::string_view);
  std::string input;   // every key, scrambled, one in other letter case
  std::string output;  // the same values, keys in byte order
  // The fields by kind (a list field by its elements' kind).
  std::vector<std::string> int32 = {};
  std::vector<std::string> int64 = {};
  std::vector<std::string> text = {};
};

// The catalogue entry's fields, and its date-times: a fraction loses its
// trailing zeros, an offset is kept, nine digits are kept.
const char kEntryIn[] =
    R"({"nas_shares":["ns1"],"size":4294967296,"Name":"a.txt","id":"f1","parent":"d0","primary_id":"pr1",)"
    R"("type":"file","permission":2147483647,"change_date":"2024-02-29T12:30:00.500+05:30",)"
    R"("modification_date":"2024-01-01T00:00:00Z","access_date":"2023-12-31T23:59:59.123456789Z",)"
    R"("uid":4294967297,"gid":9007199254740993,"in_cache":"yes","offline":"no","extern":-2147483648,)"
    R"("checksums":["md5:x"],"tapes":["T1","T2"],"cloud_buckets":[])";
const char kEntryOut[] =
    R"({"access_date":"2023-12-31T23:59:59.123456789Z","change_date":"2024-02-29T12:30:00.5+05:30",)"
    R"("checksums":["md5:x"],"cloud_buckets":[],"extern":-2147483648,"gid":9007199254740993,"id":"f1",)"
    R"("in_cache":"yes","modification_date":"2024-01-01T00:00:00Z","name":"a.txt","nas_shares":["ns1"],)"
    R"("offline":"no","parent":"d0","permission":2147483647,"primary_id":"pr1","size":4294967296,)"
    R"("tapes":["T1","T2"],"type":"file","uid":4294967297)";
const std::vector<std::string> kEntryInt32 = {"permission", "extern"};
const std::vector<std::string> kEntryInt64 = {"size", "uid", "gid"};
const std::vector<std::string> kEntryText = {"id",       "name",    "parent",    "primary_id",    "type",      "in_cache",
                                             "offline", "checksums", "tapes", "cloud_buckets", "nas_shares"};

// The import entry: its ids are 64-bit integers.
const char kImportIn[] =
    R"({"gid":4294967302,"id":9223372036854775807,"NAME":"i.dat","parent":4294967296,)"
    R"("primary_id":-9223372036854775808,"type":"file","permission":493,"size":4294967299,)"
    R"("change_date":"2024-02-29T12:30:00.000Z","modification_date":"2024-03-01T00:00:00-01:00",)"
    R"("access_date":"2024-03-02T10:00:00.25Z","uid":4294967301)";
const char kImportOut[] =
    R"({"access_date":"2024-03-02T10:00:00.25Z","change_date":"2024-02-29T12:30:00Z",)"
    R"("gid":4294967302,"id":9223372036854775807,"modification_date":"2024-03-01T00:00:00-01:00",)"
    R"("name":"i.dat","parent":4294967296,"permission":493,"primary_id":-9223372036854775808,)"
    R"("size":4294967299,"type":"file","uid":4294967301)";
const std::vector<std::string> kImportInt64 = {"id", "parent", "primary_id", "size", "uid", "gid"};

const std::vector<ModelCase>& CatalogueModels() {
  static const std::vector<ModelCase> cases = {
      // Catalogue entries.
      {"RerereZeru", ReadAndWrite<RerereZeru>, std::string(kEntryIn) + "}", std::string(kEntryOut) + "}",
       kEntryInt32, kEntryInt64, kEntryText},
      {"RerereZeruWithPath", ReadAndWrite<RerereZeruWithPath>, std::string(kEntryIn) + R"(,"file_path":"/d0/a.txt"})",
       WithMember(std::string(kEntryOut) + "}", "extern", R"(-2147483648,"file_path":"/d0/a.txt")"), kEntryInt32,
       kEntryInt64, [] {
         auto text = kEntryText;
         text.push_back("file_path");
         return text;
       }()},
      {"RerereZeruCollection", ReadAndWrite<RerereZeruCollection>,
       R"({"files":[{"size":4294967296,"id":"f1"},{}],"Count":2})",
       R"({"count":2,"files":[{"id":"f1","size":4294967296},{}]})", {"count"}},
      {"FileSize", ReadAndWrite<FileSize>, R"({"File_Size":2147483647})", R"({"file_size":2147483647})",
       {"file_size"}},

      // A pool's import and on-tape entries.
      {"ImportFile", ReadAndWrite<ImportFile>, std::string(kImportIn) + "}", std::string(kImportOut) + "}",
       {"permission"}, kImportInt64, {"name", "type"}},
      {"ImportFileWithPath", ReadAndWrite<ImportFileWithPath>,
       std::string(kImportIn) + R"(,"file_path":"/i.dat"})",
       WithMember(std::string(kImportOut) + "}", "change_date", R"("2024-02-29T12:30:00Z","file_path":"/i.dat")"),
       {"permission"}, kImportInt64, {"name", "type", "file_path"}},
      {"ImportFileCollection", ReadAndWrite<ImportFileCollection>,
       R"({"import_files":[{"id":4294967296}],"COUNT":1})", R"({"count":1,"import_files":[{"id":4294967296}]})",
       {"count"}},
      {"OnTapesFile", ReadAndWrite<OnTapesFile>,
       R"({"barcodes":["T1",""],"Size":2147483647,"name":"x","type":"file","id":-2147483648})",
       R"({"barcodes":["T1",""],"id":-2147483648,"name":"x","size":2147483647,"type":"file"})", {"id", "size"}, {},
       {"name", "type", "barcodes"}},
      {"OnTapesFileCollection", ReadAndWrite<OnTapesFileCollection>,
       R"({"on_tapes_files":[{"id":1},{"size":2}],"Count":2})", R"({"count":2,"on_tapes_files":[{"id":1},{"size":2}]})",
       {"count"}},

      // Metadata definitions.
      {"FileMetadataDefinition", ReadAndWrite<FileMetadataDefinition>,
       R"({"comment":"<c>","Type":"string","mandatory":1,"name":"Owner","key":"owner","id":2147483647})",
       R"({"comment":"\u003cc\u003e","id":2147483647,"key":"owner","mandatory":1,"name":"Owner","type":"string"})",
       {"id", "mandatory"}, {}, {"comment", "type", "name", "key"}},
      {"FileMetadataDefinitionCollection", ReadAndWrite<FileMetadataDefinitionCollection>,
       R"({"file_metadata_definitions":[{"key":"k","id":1}],"COUNT":1})",
       R"({"count":1,"file_metadata_definitions":[{"id":1,"key":"k"}]})", {"count"}},
      {"TaskMetadataDefinition", ReadAndWrite<TaskMetadataDefinition>,
       R"({"apply_maintenance":0,"apply_data_exchange":-1,"apply_data_migration":2,"Apply_Offline_Archive":3,)"
       R"("apply_active_archive":4,"comment":"","type":"int","mandatory":0,"name":"Prio","key":"prio",)"
       R"("id":-2147483648})",
       R"({"apply_active_archive":4,"apply_data_exchange":-1,"apply_data_migration":2,"apply_maintenance":0,)"
       R"("apply_offline_archive":3,"comment":"","id":-2147483648,"key":"prio","mandatory":0,"name":"Prio",)"
       R"("type":"int"})",
       {"id", "mandatory", "apply_active_archive", "apply_offline_archive", "apply_data_migration",
        "apply_data_exchange", "apply_maintenance"},
       {},
       {"key", "name", "type", "comment"}},
      {"TaskMetadataDefinitionCollection", ReadAndWrite<TaskMetadataDefinitionCollection>,
       R"({"Task_Metadata_Definitions":[{"apply_maintenance":1}],"count":1})",
       R"({"count":1,"task_metadata_definitions":[{"apply_maintenance":1}]})", {"count"}},

      // Reference files. A key the record lacks (result, length) is dropped;
      // the date is text, kept as received.
      {"ReferenceFile", ReadAndWrite<ReferenceFile>,
       R"({"parsing_time":12,"scanning_time":-1,"length":2147483647,"type":"xml","status":"parsed",)"
       R"("Username":"u","date":"2024-05-06","name":"r.xml","id":"r1","result":{"files_in_db":[]}})",
       R"({"date":"2024-05-06","id":"r1","length":2147483647,"name":"r.xml","parsing_time":12,)"
       R"("scanning_time":-1,"status":"parsed","type":"xml","username":"u"})",
       {"length", "scanning_time", "parsing_time"}, {}, {"id", "name", "date", "username", "status", "type"}},
      {"AnalyzedReferenceFile", ReadAndWrite<AnalyzedReferenceFile>,
       R"({"result":{"parsed_files":[{"file_path":"/a","file_checksums":{"md5":"m"}}],)"
       R"("files_in_db":[{"id":"f1","size":5}]},"type":"xml","status":"s","username":"u","DATE":"yesterday",)"
       R"("name":"n","id":"r1","length":7})",
       R"({"date":"yesterday","id":"r1","name":"n","result":{"files_in_db":[{"id":"f1","size":5}],)"
       R"("parsed_files":[{"file_checksums":{"md5":"m"},"file_path":"/a"}]},"status":"s","type":"xml",)"
       R"("username":"u"})",
       {}, {}, {"id", "name", "date", "username", "status", "type"}},
      {"RefFileResult", ReadAndWrite<RefFileResult>, R"({"Parsed_Files":[{"file_path":"/p"}],"files_in_db":[{"type":1}]})",
       R"({"files_in_db":[{"type":1}],"parsed_files":[{"file_path":"/p"}]})"},
      {"RefFileResultItem", ReadAndWrite<RefFileResultItem>,
       R"({"secondary_cloud_pool_ids":[5],"secondary_nas_pool_ids":[],"secondary_tape_pool_ids":[1,-2147483648],)"
       R"("primary_pool_id":3,"primary_id":"pr","file_checksums":{"xxhash64be":"e","sha1":"b"},)"
       R"("ref_file_path":"/ref/a","file_path":"/a","Size":2147483647,"type":2,"parent":"d1","name":"a","id":"f1"})",
       R"({"file_checksums":{"sha1":"b","xxhash64be":"e"},"file_path":"/a","id":"f1","name":"a","parent":"d1",)"
       R"("primary_id":"pr","primary_pool_id":3,"ref_file_path":"/ref/a","secondary_cloud_pool_ids":[5],)"
       R"("secondary_nas_pool_ids":[],"secondary_tape_pool_ids":[1,-2147483648],"size":2147483647,"type":2})",
       {"type", "size", "primary_pool_id", "secondary_tape_pool_ids", "secondary_nas_pool_ids",
        "secondary_cloud_pool_ids"},
       {},
       {"id", "name", "parent", "file_path", "ref_file_path", "primary_id"}},
      {"RefFileParsedFile", ReadAndWrite<RefFileParsedFile>,
       R"({"file_checksums":{"xxhash64be":"z","xxhash64":"y","xxhash":"x","sha1":"s","md5":"m"},"FILE_PATH":"/a"})",
       R"({"file_checksums":{"md5":"m","sha1":"s","xxhash":"x","xxhash64":"y","xxhash64be":"z"},"file_path":"/a"})",
       {}, {}, {"file_path"}},
      {"RefFileChecksums", ReadAndWrite<RefFileChecksums>,
       R"({"xxhash64be":"e","xxhash64":"d","xxhash":"c","SHA1":"b","md5":"a"})",
       R"({"md5":"a","sha1":"b","xxhash":"c","xxhash64":"d","xxhash64be":"e"})", {}, {},
       {"md5", "sha1", "xxhash", "xxhash64", "xxhash64be"}},
      // share_ids holds texts, the other three lists 64-bit ids.
      {"ReferenceFileScanRequest", ReadAndWrite<ReferenceFileScanRequest>,
       R"({"nas_share_ids":[9223372036854775807],"bucket_ids":[-9223372036854775808,4294967296],)"
       R"("Tape_Ids":[4294967297],"share_ids":["s1","7"]})",
       R"({"bucket_ids":[-9223372036854775808,4294967296],"nas_share_ids":[9223372036854775807],)"
       R"("share_ids":["s1","7"],"tape_ids":[4294967297]})",
       {}, {"tape_ids", "bucket_ids", "nas_share_ids"}, {"share_ids"}},
      {"ReferenceFileUpdateRequest", ReadAndWrite<ReferenceFileUpdateRequest>,
       R"({"Parsed_files":[{"file_path":"/a"},{}]})", R"({"parsed_files":[{"file_path":"/a"},{}]})"},
      {"ReferenceFileTaskSources", ReadAndWrite<ReferenceFileTaskSources>,
       R"({"pool_id":-5,"container_ids":[1,2147483647],"TASK_ID":"t1"})",
       R"({"container_ids":[1,2147483647],"pool_id":-5,"task_id":"t1"})", {"pool_id", "container_ids"}, {},
       {"task_id"}},
  };
  return cases;
}

TEST(CatalogueModels, EveryKeyIsReadAndWrittenBackInByteOrder) {
  ASSERT_EQ(CatalogueModels().size(), 22u);
  for (const ModelCase& c : CatalogueModels()) {
    ReadBack got = c.read(c.input);
    EXPECT_FALSE(got.status) << c.name << ": " << got.status->Text();
    EXPECT_EQ(got.json, c.output) << c.name;
  }
}

// A value of the wrong width or kind: the field alone takes its zero value
// (a list element its element's zero), the rest is read, and reading fails.
TEST(CatalogueModels, AValueAFieldCannotHoldIsAMismatchOfThatFieldAlone) {
  struct Kind {
    const std::vector<std::string> ModelCase::*fields;
    std::string bad;   // what the field is given
    std::string zero;  // what it is written back as
    std::string good;  // a list element it takes
  };
  const Kind kinds[] = {
      {&ModelCase::int32, "2147483648", "0", "7"},
      {&ModelCase::int64, R"("7")", "0", "7"},
      {&ModelCase::text, "7", R"("")", R"("x")"},
  };
  for (const ModelCase& c : CatalogueModels()) {
    for (const Kind& kind : kinds) {
      for (const std::string& key : c.*kind.fields) {
        SCOPED_TRACE(c.name + "." + key);
        auto value = FindMember(c.input, key);
        ASSERT_TRUE(value) << "fixture lacks " << key;
        const bool list = c.input[value->first] == '[';
        const std::string bad = list ? "[" + kind.good + "," + kind.bad + "]" : kind.bad;
        const std::string zero = list ? "[" + kind.good + "," + kind.zero + "]" : kind.zero;
        ReadBack got = c.read(WithMember(c.input, key, bad));
        EXPECT_TRUE(got.status) << bad << " was taken";
        EXPECT_EQ(got.json, WithMember(c.output, key, zero));
      }
    }
  }
}

// Nothing set: every record writes an empty object, except the task sources
// of a reference file, whose task id is required and always written.
TEST(CatalogueModels, ARecordWithNothingSetWritesOnlyItsRequiredKey) {
  for (const ModelCase& c : CatalogueModels()) {
    ReadBack got = c.read("{}");
    EXPECT_FALSE(got.status) << c.name;
    EXPECT_EQ(got.json, c.name == "ReferenceFileTaskSources" ? R"({"task_id":""})" : "{}") << c.name;
  }
  EXPECT_TRUE(ReferenceFileTaskSources().GetTaskIdOk().second);
}

}  // namespace
}  // namespace sdk

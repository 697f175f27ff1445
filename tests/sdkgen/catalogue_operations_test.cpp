// Every operation of the file catalogue, metadata-definition and
// reference-file services on the wire, one row each against the raw-capture
// server: method, path and query as sent, Accept, Content-Type, API key,
// body bytes, the error model of each status, the result type, and the
// required arguments that stop a request before it is sent. Sample ids hold
// a slash and a blank, "." and "..", and an empty id; scopes with two ids get
// distinct ones, so their order shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/wire_table.h"
#include "tests/support/temp_dir.h"

namespace sdk {
namespace {

using kvtest::kJson;
using kvtest::kKey;
using kvtest::kMultipart;
using kvtest::kNoBody;
using kvtest::kNone;
using kvtest::OpenUpload;
using kvtest::Returns;
using kvtest::StatusModel;
using kvtest::WireRow;
using M = kvtest::ErrorModel;

// The single-entry reads take a 404 answer into ModelError; nothing else
// does, 404 included.
const std::vector<StatusModel> kShowErrors = {{404, M::kModelError}, {403, M::kNone}};
// Pairs each error status with the model expected for it. Here a 404 must leave no model, while
// the same status in kShowErrors must give a ModelError, so the choice of list is part of what a
// row claims. The 422 entry adds a second error status that is expected to stay without one.
const std::vector<StatusModel> kNoModel = {{404, M::kNone}, {422, M::kNone}};

// Every filter of a catalogue listing or browse set, and the query it gives
// (keys in byte order, values query-escaped, the empty uid kept).
template <class R>
R AllFilters(const R& r) {
  // The setters are called on a const request and chained, so each must return something that has
  // the next one, and the last result must convert back to R. The call order is not the order on
  // the wire: Limit is set first but comes sixth in kAllFilters, so a query written in call order
  // would not match.
  return r.Limit(5)
      .Offset(-1)
      .FileId("f/1")
      .Name("a b")
      .Type_("file")
      .Permission("644")
      .Size(">10")
      .ChangeDate("2024-01-01")
      .ModificationDate("m")
      .AccessDate("a|b")
      .Gid("0")
      .Uid("")
      .Offline("no")
      .InCache("yes");
}
// Worked values: "f/1" becomes f%2F1, "a b" becomes a+b, ">10" becomes %3E10 and "a|b" becomes
// a%7Cb. A blank is a plus sign here but %20 in the path ids of the rows. This is a std::string
// rather than a char array because the rows append it to a path literal with +. Change it together
// with AllFilters.
const std::string kAllFilters =
    "?access_date=a%7Cb&change_date=2024-01-01&file_id=f%2F1&gid=0&in_cache=yes&limit=5&modification_date=m"
    "&name=a+b&offline=no&offset=-1&permission=644&size=%3E10&type=file&uid=";

// A pool's import list has neither offline nor in_cache.
template <class R>
R ImportFilters(const R& r) {
  // Sets the same values as AllFilters for the twelve filters that the import requests share with
  // the catalogue ones. It has to be a template of its own: AllFilters also calls Offline and
  // InCache, and would not compile for a request type without them.
  return r.Limit(5)
      .Offset(-1)
      .FileId("f/1")
      .Name("a b")
      .Type_("file")
      .Permission("644")
      .Size(">10")
      .ChangeDate("2024-01-01")
      .ModificationDate("m")
      .AccessDate("a|b")
      .Gid("0")
      .Uid("");
}
// Equals kAllFilters without the in_cache pair, which stood between gid and limit, and without the
// offline pair, which stood between name and offset. A value changed in one of the filter sets
// needs the matching change in its own query string.
const std::string kImportFilters =
    "?access_date=a%7Cb&change_date=2024-01-01&file_id=f%2F1&gid=0&limit=5&modification_date=m&name=a+b"
    "&offset=-1&permission=644&size=%3E10&type=file&uid=";

// The on-tape lists filter by name, type and size only.
template <class R>
R OnTapeFilters(const R& r) {
  // Reuses the values of the larger sets, so the escapes are the same ones. It serves both the
  // on-tape listing and the browsing of an on-tape folder.
  return r.Limit(5).Offset(-1).Name("a b").Type_("file").Size(">10");
}
// Offset is set second but stands third, because "name" sorts before "offset"; type comes after
// size for the same reason, although it is set first.
const std::string kOnTapeFilters = "?limit=5&name=a+b&offset=-1&size=%3E10&type=file";

// The setters a request lacks: the catalogue lists have no sort key, and a
// pool's import list no offline or in_cache filter.
template <class R>
concept SortsBy = requires(R r) { r.SortBy(std::vector<std::string>{}); };
// Holds only if both calls compile for R, so the negated asserts below are met as soon as one of
// the two setters is absent.
template <class R>
concept FiltersOfflineAndInCache = requires(R r) {
  // The body of a requires expression is checked but not run: no request is built and no setter is
  // called.
  r.Offline(std::string());
  r.InCache(std::string());
};
// Checked while compiling, so a sort setter turning up on one of these two requests stops the
// build instead of failing a test.
static_assert(!SortsBy<ApiIndexFilesRequest> && !SortsBy<ApiFilesChildrenByTaskRequest>);
// The positive case gives the negated ones their meaning. If SortBy were renamed or took another
// argument type, the concept would be false for every request and the assert above would pass
// without proving anything; this one would then fail.
static_assert(SortsBy<ApiIndexPoolsRequest>);
// Covers the browse request of the import list; the next assert covers its listing. Both are the
// requests that ImportFilters is applied to.
static_assert(!FiltersOfflineAndInCache<ApiImportFilesChildrenByPoolRequest>);
static_assert(!FiltersOfflineAndInCache<ApiIndexImportFilesByPoolRequest>);
// The counterpart of the two asserts above: browsing a pool's catalogue does have both setters,
// which shows that the concept can be met.
static_assert(FiltersOfflineAndInCache<ApiFilesChildrenByPoolRequest>);

// Sample bodies and their JSON form with its line break.
ReferenceFileUpdateRequest SampleUpdate() {
  // Built from the inside out, checksums first, then the parsed file that holds them, then the
  // list, so the JSON has a record inside a record inside a list.
  RefFileChecksums sums;
  sums.SetMd5("m");
  RefFileParsedFile parsed;
  // The path is set before the checksums, but kUpdateJson has file_checksums in front of
  // file_path: members are expected in key order, whatever the order of the setters.
  parsed.SetFilePath("/a");
  parsed.SetFileChecksums(sums);
  ReferenceFileUpdateRequest r;
  // A list of one parsed file, which gives the single element between the brackets of kUpdateJson.
  r.SetParsedFiles({parsed});
  return r;
}
const char kUpdateJson[] = "{\"parsed_files\":[{\"file_checksums\":{\"md5\":\"m\"},\"file_path\":\"/a\"}]}\n";

// Gives each of the three id lists a different shape: one string, one large number, and a list
// that is set but empty.
ReferenceFileScanRequest SampleScan() {
  ReferenceFileScanRequest r;
  r.SetShareIds({"s1"});
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit integer can hold. An id
  // cut to 32 bits on its way to the body would be written as 0 and would not match kScanJson.
  r.SetTapeIds({4294967296});
  // Setting an empty list is not the same as leaving the field unset: kScanJson expects
  // "bucket_ids":[] to be written, so a writer that dropped empty lists would fail the row.
  r.SetBucketIds({});
  return r;
}
// The members stand in key order, bucket, share, tape, which is not the order in which SampleScan
// sets them. The tape id is written as a plain number in full, without quotes or an exponent.
const char kScanJson[] = "{\"bucket_ids\":[],\"share_ids\":[\"s1\"],\"tape_ids\":[4294967296]}\n";

// Only the pool is set: the task id is written all the same.
ReferenceFileTaskSources SampleSources() {
  ReferenceFileTaskSources r;
  r.SetPoolId(3);
  return r;
}
// A body holding the pool alone, {"pool_id":3}, would not match: the unset task id must appear as
// an empty string.
const char kSourcesJson[] = "{\"pool_id\":3,\"task_id\":\"\"}\n";

// Written to disk by the fixture and repeated inside kUploadBody, so the two must change together.
// The line break at its end shows that the file's last byte is sent as it is.
const char kUploadContent[] = "<a/>\n";
// {b} marks the two places of the multipart boundary, in the opening and in the closing delimiter.
// After the content comes its own line feed and then a separate CRLF that belongs to the closing
// delimiter, hence the run \n\r\n. The file name is list.xml alone, without the folder it is read
// from.
const char kUploadBody[] =
    "--{b}\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"list.xml\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n<a/>\n\r\n--{b}--\r\n";

// Builds the table without sending anything: each call is a lambda that gets its client and
// context when it is run. A row holds the operation's name, the expected request (method, target,
// Accept, Content-Type, key, body), the models expected for error statuses, and the call, wrapped
// in Returns with the result type it must have. Only the upload row needs the path passed in.
std::vector<WireRow> CatalogueRows(const std::string& upload) {
  using C = const APIClient&;
  using X = const Context&;
  // Path ids are escaped one by one: "a/b c" is sent as a%2Fb%20c and so stays a single segment,
  // "." as %2E and ".." as %2E%2E, while an empty id leaves two slashes in a row, or a trailing
  // one at the end. Rows that set no filter, such as IndexFilesByTaskExecution, expect a target
  // without a question mark.
  return {
      // Listing, in the six scopes.
      {"FilesApi.IndexFiles",
       {"GET", "/api/v2/files" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>([](C c, X x) { return AllFilters(c.FilesApi.IndexFiles(x)).Execute(); })},
      {"FilesApi.IndexFilesByContainer",
       {"GET", "/api/v2/containers/a%2Fb%20c/files" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.IndexFilesByContainer(x, "a/b c")).Execute(); })},
      {"FilesApi.IndexFilesByPool",
       {"GET", "/api/v2/pools/%2E/files" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.IndexFilesByPool(x, ".")).Execute(); })},
      {"FilesApi.IndexFilesByTask",
       {"GET", "/api/v2/tasks/%2E%2E/files" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.IndexFilesByTask(x, "..")).Execute(); })},
      {"FilesApi.IndexFilesByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>([](C c, X x) { return c.FilesApi.IndexFilesByTaskExecution(x, "e1").Execute(); })},
      {"FilesApi.IndexFilesByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>([](C c, X x) {
         // The task comes before the execution in the arguments as in the path. Swapped, the
         // target would read /tasks/e1/task_executions/t1/files and the row would fail.
         return AllFilters(c.FilesApi.IndexFilesByTaskExecutionByTask(x, "t1", "e1")).Execute();
       })},

      // Folder browsing, in the six scopes and in a pool's import list.
      {"FilesApi.FilesChildren",
       {"GET", "/api/v2/files//children" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>([](C c, X x) { return AllFilters(c.FilesApi.FilesChildren(x, "")).Execute(); })},
      {"FilesApi.FilesChildrenByContainer",
       {"GET", "/api/v2/containers/c1/files/d1/children" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.FilesChildrenByContainer(x, "c1", "d1")).Execute(); })},
      {"FilesApi.FilesChildrenByPool",
       {"GET", "/api/v2/pools/p1/files/a%2Fb%20c/children", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return c.FilesApi.FilesChildrenByPool(x, "p1", "a/b c").Execute(); })},
      {"FilesApi.FilesChildrenByTask",
       {"GET", "/api/v2/tasks/t1/files/%2E%2E/children" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.FilesChildrenByTask(x, "t1", "..")).Execute(); })},
      {"FilesApi.FilesChildrenByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files/d1/children" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>(
           [](C c, X x) { return AllFilters(c.FilesApi.FilesChildrenByTaskExecution(x, "e1", "d1")).Execute(); })},
      {"FilesApi.FilesChildrenByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files/d1/children" + kAllFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<RerereZeruCollection>([](C c, X x) {
         // Three ids, all different, so that any two changing places shows in the target: task,
         // then execution, then the folder whose children are listed.
         return AllFilters(c.FilesApi.FilesChildrenByTaskExecutionByTask(x, "t1", "e1", "d1")).Execute();
       })},
      {"FilesApi.ImportFilesChildrenByPool",
       {"GET", "/api/v2/pools/p1/import_files/17/children" + kImportFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<ImportFileCollection>(
           [](C c, X x) { return ImportFilters(c.FilesApi.ImportFilesChildrenByPool(x, "p1", "17")).Execute(); })},

      // One entry, in the six scopes.
      {"FilesApi.ShowFile",
       {"GET", "/api/v2/files/a%2Fb%20c", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>([](C c, X x) { return c.FilesApi.ShowFile(x, "a/b c").Execute(); })},
      {"FilesApi.ShowFileByContainer",
       {"GET", "/api/v2/containers/c1/files/f1", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>([](C c, X x) { return c.FilesApi.ShowFileByContainer(x, "c1", "f1").Execute(); })},
      {"FilesApi.ShowFileByPool",
       {"GET", "/api/v2/pools/p1/files/%2E%2E", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>([](C c, X x) { return c.FilesApi.ShowFileByPool(x, "p1", "..").Execute(); })},
      {"FilesApi.ShowFileByTask",
       {"GET", "/api/v2/tasks/t1/files/%2E", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>([](C c, X x) { return c.FilesApi.ShowFileByTask(x, "t1", ".").Execute(); })},
      {"FilesApi.ShowFileByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files/f1", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>(
           [](C c, X x) { return c.FilesApi.ShowFileByTaskExecution(x, "e1", "f1").Execute(); })},
      {"FilesApi.ShowFileByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files/f1", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<RerereZeruWithPath>(
           [](C c, X x) { return c.FilesApi.ShowFileByTaskExecutionByTask(x, "t1", "e1", "f1").Execute(); })},

      // Folder sizes, in the four scopes below a pool, a task or an execution.
      {"FilesApi.FileSizeByFolderByPool",
       {"GET", "/api/v2/pools/p1/files/f1/file_size", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<FileSize>([](C c, X x) { return c.FilesApi.FileSizeByFolderByPool(x, "p1", "f1").Execute(); })},
      {"FilesApi.FileSizeByFolderByTask",
       {"GET", "/api/v2/tasks/t1/files/a%2Fb%20c/file_size", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<FileSize>([](C c, X x) { return c.FilesApi.FileSizeByFolderByTask(x, "t1", "a/b c").Execute(); })},
      {"FilesApi.FileSizeByFolderByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files/f1/file_size", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<FileSize>(
           [](C c, X x) { return c.FilesApi.FileSizeByFolderByTaskExecution(x, "e1", "f1").Execute(); })},
      {"FilesApi.FileSizeByFolderByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files//file_size", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<FileSize>(
           [](C c, X x) { return c.FilesApi.FileSizeByFolderByTaskExecutionByTask(x, "t1", "e1", "").Execute(); })},

      // The tapes holding an entry.
      {"FilesApi.IndexTapesByFileByPool",
       {"GET", "/api/v2/pools/p1/files/f1/tapes", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<TapeCollection>([](C c, X x) { return c.FilesApi.IndexTapesByFileByPool(x, "p1", "f1").Execute(); })},
      {"FilesApi.IndexTapesByFileByTask",
       {"GET", "/api/v2/tasks/t1/files/f1/tapes", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<TapeCollection>([](C c, X x) { return c.FilesApi.IndexTapesByFileByTask(x, "t1", "f1").Execute(); })},
      {"FilesApi.IndexTapesByFileByTaskExecution",
       {"GET", "/api/v2/task_executions/%2E/files/f1/tapes", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<TapeCollection>(
           [](C c, X x) { return c.FilesApi.IndexTapesByFileByTaskExecution(x, ".", "f1").Execute(); })},
      {"FilesApi.IndexTapesByFileByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files/f1/tapes", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<TapeCollection>(
           [](C c, X x) { return c.FilesApi.IndexTapesByFileByTaskExecutionByTask(x, "t1", "e1", "f1").Execute(); })},

      // The cloud buckets holding an entry.
      {"FilesApi.IndexCloudBucketsByFileByPool",
       {"GET", "/api/v2/pools/p1/files/f1/cloud_buckets", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<CloudBucketCollection>(
           [](C c, X x) { return c.FilesApi.IndexCloudBucketsByFileByPool(x, "p1", "f1").Execute(); })},
      {"FilesApi.IndexCloudBucketsByFileByTask",
       {"GET", "/api/v2/tasks/%2E%2E/files/f1/cloud_buckets", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<CloudBucketCollection>(
           [](C c, X x) { return c.FilesApi.IndexCloudBucketsByFileByTask(x, "..", "f1").Execute(); })},
      {"FilesApi.IndexCloudBucketsByFileByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files/f1/cloud_buckets", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<CloudBucketCollection>(
           [](C c, X x) { return c.FilesApi.IndexCloudBucketsByFileByTaskExecution(x, "e1", "f1").Execute(); })},
      {"FilesApi.IndexCloudBucketsByFileByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files/a%2Fb%20c/cloud_buckets", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<CloudBucketCollection>([](C c, X x) {
         // The id that needs escaping is the last argument here but not the last segment:
         // cloud_buckets must still follow it, so an unescaped slash would add a segment in front.
         return c.FilesApi.IndexCloudBucketsByFileByTaskExecutionByTask(x, "t1", "e1", "a/b c").Execute();
       })},

      // The NAS shares holding an entry.
      {"FilesApi.IndexNasSharesByFileByPool",
       {"GET", "/api/v2/pools//files/f1/nas_shares", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<NasShareCollection>(
           [](C c, X x) { return c.FilesApi.IndexNasSharesByFileByPool(x, "", "f1").Execute(); })},
      {"FilesApi.IndexNasSharesByFileByTask",
       {"GET", "/api/v2/tasks/t1/files/f1/nas_shares", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<NasShareCollection>(
           [](C c, X x) { return c.FilesApi.IndexNasSharesByFileByTask(x, "t1", "f1").Execute(); })},
      {"FilesApi.IndexNasSharesByFileByTaskExecution",
       {"GET", "/api/v2/task_executions/e1/files/f1/nas_shares", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<NasShareCollection>(
           [](C c, X x) { return c.FilesApi.IndexNasSharesByFileByTaskExecution(x, "e1", "f1").Execute(); })},
      {"FilesApi.IndexNasSharesByFileByTaskExecutionByTask",
       {"GET", "/api/v2/tasks/t1/task_executions/e1/files/f1/nas_shares", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<NasShareCollection>([](C c, X x) {
         // The ids have the same order as in the tape and bucket rows of this scope; what differs
         // is the last segment and the collection type of the result.
         return c.FilesApi.IndexNasSharesByFileByTaskExecutionByTask(x, "t1", "e1", "f1").Execute();
       })},

      // A pool's import list and on-tape list.
      {"FilesApi.IndexImportFilesByPool",
       {"GET", "/api/v2/pools/p1/import_files" + kImportFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<ImportFileCollection>(
           [](C c, X x) { return ImportFilters(c.FilesApi.IndexImportFilesByPool(x, "p1")).Execute(); })},
      {"FilesApi.ShowImportFileByPool",
       {"GET", "/api/v2/pools/p1/import_files/4294967296", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<ImportFileWithPath>(
           [](C c, X x) { return c.FilesApi.ShowImportFileByPool(x, "p1", "4294967296").Execute(); })},
      {"FilesApi.IndexOnTapesFilesByPool",
       {"GET", "/api/v2/pools/p1/on_tapes_files" + kOnTapeFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<OnTapesFileCollection>(
           [](C c, X x) { return OnTapeFilters(c.FilesApi.IndexOnTapesFilesByPool(x, "p1")).Execute(); })},
      {"FilesApi.ShowOnTapeFileByPool",
       {"GET", "/api/v2/pools/p1/on_tapes_files/a%2Fb%20c", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<OnTapesFile>([](C c, X x) { return c.FilesApi.ShowOnTapeFileByPool(x, "p1", "a/b c").Execute(); })},
      {"FilesApi.OnTapesFilesChildrenByPool",
       {"GET", "/api/v2/pools/p1/on_tapes_files/17/children" + kOnTapeFilters, kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<OnTapesFileCollection>(
           [](C c, X x) { return OnTapeFilters(c.FilesApi.OnTapesFilesChildrenByPool(x, "p1", "17")).Execute(); })},

      // Metadata definitions.
      {"MetadataApi.IndexFileMetadataDefinitions",
       {"GET", "/api/v2/file_metadata_definitions?limit=0&offset=7", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<FileMetadataDefinitionCollection>(
           [](C c, X x) { return c.MetadataApi.IndexFileMetadataDefinitions(x).Offset(7).Limit(0).Execute(); })},
      {"MetadataApi.IndexTaskMetadataDefinitions",
       {"GET", "/api/v2/task_metadata_definitions?limit=-1&offset=0", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<TaskMetadataDefinitionCollection>(
           [](C c, X x) { return c.MetadataApi.IndexTaskMetadataDefinitions(x).Limit(-1).Offset(0).Execute(); })},
      {"MetadataApi.ShowFileMetadataDefinition",
       {"GET", "/api/v2/file_metadata_definitions/", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<FileMetadataDefinition>(
           [](C c, X x) { return c.MetadataApi.ShowFileMetadataDefinition(x, "").Execute(); })},
      {"MetadataApi.ShowTaskMetadataDefinition",
       {"GET", "/api/v2/task_metadata_definitions/a%2Fb%20c", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<TaskMetadataDefinition>(
           [](C c, X x) { return c.MetadataApi.ShowTaskMetadataDefinition(x, "a/b c").Execute(); })},

      // Reference files.
      {"ReferenceFilesApi.CreateReferenceFile",
       {"POST", "/api/v2/reference_files", kJson, kMultipart, kKey, kUploadBody},
       kNoModel,
       Returns<ReferenceFile>([upload](C c, X x) {
         // The path is captured by copy, so the row does not depend on the function's reference
         // parameter after the table is returned. OpenUpload runs inside the lambda, which opens
         // the file anew for each call and not while the table is built; the file must therefore
         // still exist when the rows are run.
         return c.ReferenceFilesApi.CreateReferenceFile(x).Xml(OpenUpload(upload)).Execute();
       })},
      {"ReferenceFilesApi.IndexReferenceFiles",
       {"GET", "/api/v2/reference_files", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<std::vector<ReferenceFile>>([](C c, X x) { return c.ReferenceFilesApi.IndexReferenceFiles(x).Execute(); })},
      {"ReferenceFilesApi.ShowReferenceFile",
       {"GET", "/api/v2/reference_files/a%2Fb%20c", kJson, kNone, kKey, kNoBody},
       kShowErrors,
       Returns<AnalyzedReferenceFile>(
           [](C c, X x) { return c.ReferenceFilesApi.ShowReferenceFile(x, "a/b c").Execute(); })},
      {"ReferenceFilesApi.UpdateReferenceFile",
       {"PUT", "/api/v2/reference_files/r1", kJson, kJson, kKey, kUpdateJson},
       kNoModel,
       Returns<AnalyzedReferenceFile>([](C c, X x) {
         // The body setter is what makes this request complete; the same call without it is a case
         // of MissingRequiredArgumentSendsNothing.
         return c.ReferenceFilesApi.UpdateReferenceFile(x, "r1").ReferenceFileUpdateBody(SampleUpdate()).Execute();
       })},
      {"ReferenceFilesApi.ScanReferenceFile",
       {"PUT", "/api/v2/reference_files/%2E%2E/scan", kJson, kJson, kKey, kScanJson},
       kNoModel,
       Returns<AnalyzedReferenceFile>([](C c, X x) {
         // The id ".." stands in front of another segment. Sent bare, reference_files/../scan
         // could be resolved to /api/v2/scan, a different resource, so the row expects %2E%2E.
         return c.ReferenceFilesApi.ScanReferenceFile(x, "..").ReferenceFileScanBody(SampleScan()).Execute();
       })},
      {"ReferenceFilesApi.DestroyReferenceFile",
       {"DELETE", "/api/v2/reference_files/r1", kNone, kNone, kKey, kNoBody},
       kNoModel,
       Returns<void>([](C c, X x) { return c.ReferenceFilesApi.DestroyReferenceFile(x, "r1").Execute(); })},
      {"ReferenceFilesApi.CreateTaskSourcesFromReferenceFile",
       {"POST", "/api/v2/reference_files/r1/task_sources", kJson, kJson, kKey, kSourcesJson},
       kNoModel,
       Returns<ActiveJobStatus>([](C c, X x) {
         // Gives the same result type as the GET row below, which reads the same task_sources path
         // with a job id.
         return c.ReferenceFilesApi.CreateTaskSourcesFromReferenceFile(x, "r1").TaskSourcesBody(SampleSources()).Execute();
       })},
      {"ReferenceFilesApi.CreateTaskSourcesFromReferenceFileResult",
       {"GET", "/api/v2/reference_files//task_sources?job_id=j+1", kJson, kNone, kKey, kNoBody},
       kNoModel,
       Returns<ActiveJobStatus>([](C c, X x) {
         // Joins two edge cases: the empty id leaves "//" before task_sources, and the blank in "j
         // 1" becomes a plus sign in the query. Unlike the listing filters, JobId cannot be left
         // out.
         return c.ReferenceFilesApi.CreateTaskSourcesFromReferenceFileResult(x, "").JobId("j 1").Execute();
       })},
  };
}

// GoogleTest makes a new fixture object for each test, so every test gets its own folder and its
// own upload file, including the one that never opens it.
class CatalogueOperationsTest : public kvtest::WireTableTest {
 protected:
  // Must be declared before upload: members are initialised in the order of their declaration, and
  // upload is made by calling Write on this folder.
  kv::test::TempDir dir{"catalogue-ops"};
  // The file lies in a subfolder on purpose of the check: kUploadBody expects filename="list.xml",
  // so a client that sent reports/ or the whole path would fail.
  std::string upload = dir.Write("reports/list.xml", kUploadContent);
};

TEST_F(CatalogueOperationsTest, EveryOperationOnTheWire) {
  // Kept in a local because both checks below use the same table. The upload file belongs to the
  // fixture and so outlasts the rows that read it.
  const auto rows = CatalogueRows(upload);
  // The counts agree with the table: 40 file rows are 6 listings, 7 browses, 6 single reads, 4
  // sizes, 4 each for tapes, buckets and shares, and 5 for the import and on-tape lists. With 4
  // and 8 for the other two services that makes 52. A row added or removed needs its count changed
  // here.
  ExpectOperations(rows, {{"FilesApi", 40}, {"MetadataApi", 4}, {"ReferenceFilesApi", 8}});
  CheckRows(rows);
}

// Each case leaves out the one setter its request cannot do without and gives the exact error
// text. The ids in the path are not among them: they are function arguments, so the compiler
// demands them, and an empty one is sent, as the table shows.
TEST_F(CatalogueOperationsTest, MissingRequiredArgumentSendsNothing) {
  using C = const APIClient&;
  using X = const Context&;
  // Covers the four operations of the table that send a body and the one that needs a job id. The
  // messages name the argument in its own spelling, jobId or taskSourcesBody, which is neither the
  // setter's name nor the query key job_id.
  CheckRequired({
      {"CreateReferenceFile",
       Returns<ReferenceFile>([](C c, X x) { return c.ReferenceFilesApi.CreateReferenceFile(x).Execute(); }),
       "xml is required and must be specified"},
      {"UpdateReferenceFile",
       Returns<AnalyzedReferenceFile>(
           [](C c, X x) { return c.ReferenceFilesApi.UpdateReferenceFile(x, "r1").Execute(); }),
       "referenceFileUpdateBody is required and must be specified"},
      {"ScanReferenceFile",
       Returns<AnalyzedReferenceFile>([](C c, X x) { return c.ReferenceFilesApi.ScanReferenceFile(x, "r1").Execute(); }),
       "referenceFileScanBody is required and must be specified"},
      {"CreateTaskSourcesFromReferenceFile",
       Returns<ActiveJobStatus>(
           [](C c, X x) { return c.ReferenceFilesApi.CreateTaskSourcesFromReferenceFile(x, "r1").Execute(); }),
       "taskSourcesBody is required and must be specified"},
      {"CreateTaskSourcesFromReferenceFileResult",
       Returns<ActiveJobStatus>(
           [](C c, X x) { return c.ReferenceFilesApi.CreateTaskSourcesFromReferenceFileResult(x, "r1").Execute(); }),
       "jobId is required and must be specified"},
  });
}

}  // namespace
}  // namespace sdk

// Every operation of the storage services (mounts, pools, containers, cloud
// buckets, cloud connectors, NAS servers, NAS shares) checked on the wire
// against a raw-capture loopback server: method, path and query, Accept,
// Content-Type, API key, body bytes, the error model of each status, the
// result type, and the required argument that stops a request before it is
// sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sdk/api_client.h"
#include "sdk/model_model_error.h"
#include "tests/fake/raw_server.h"
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

using kvtest::kJson;
using kvtest::kKey;
using kvtest::kMultipart;
using kvtest::kNoBody;
using kvtest::kNoKey;
using kvtest::kNone;
using kvtest::OpenUpload;
using kvtest::RequiredRow;
using kvtest::Returns;
using kvtest::WireOutcome;
using kvtest::WireRow;

// Sample bodies: a few fields each, a 64-bit value beyond 32 bits where the
// model has one. A JSON body is the model's JSON form and a line break.
PoolUp SamplePoolUp() {
  // The setters run in another order than the keys have on the wire, so a writer that followed the
  // order of the calls would not match kPoolUpJson.
  PoolUp p;
  p.SetType("primary");
  p.SetName("p");
  p.SetTapeIds({1, 2});
  // This is 2^32, whose low 32 bits are all zero: a field cut to 32 bits would send 0.
  p.SetStorageId(4294967296);
  return p;
}
// Must be kept in step with SamplePoolUp. Only the four fields set there appear; an unset field
// such as comment or content is left out rather than sent as null or empty. The closing line break
// is part of the body that is compared.
const char kPoolUpJson[] = "{\"name\":\"p\",\"storage_id\":4294967296,\"tape_ids\":[1,2],\"type\":\"primary\"}\n";

// Shared by the create and the update of a primary scan, so a change here has to be matched in
// kPrimaryScanJson and reaches both rows.
PrimaryScan SamplePrimaryScan() {
  PrimaryScan s;
  s.SetUnit("days");
  // The operand is a 32-bit float. Widened to a double, 0.1f prints as 0.10000000149011612, so the
  // expected "0.1" holds only if the number is written with the precision of a float.
  s.SetOperand(0.1f);
  s.SetEnabled(true);
  return s;
}
// A bool is sent as a bare true and the operand as a bare number; only the unit is quoted.
const char kPrimaryScanJson[] = "{\"enabled\":true,\"operand\":0.1,\"unit\":\"days\"}\n";

// Only two of the container's fields are set, which keeps the expected body short and shows that
// the others stay out of it.
Container SampleContainer() {
  Container c;
  // 2^32 + 1: cut to 32 bits it would be sent as 1.
  c.SetPushPoolId(4294967297);
  c.SetName("c");
  return c;
}
// The name comes first although it was set last, because the keys are written in byte order.
const char kContainerJson[] = "{\"name\":\"c\",\"push_pool_id\":4294967297}\n";

// Three text fields set in exactly the reverse of their wire order: type, privilege, name here,
// and name, privilege, type in the body.
ContainerPrivilege SamplePrivilege() {
  ContainerPrivilege p;
  p.SetType("user");
  p.SetPrivilege("rw");
  p.SetName("u");
  return p;
}
const char kPrivilegeJson[] = "{\"name\":\"u\",\"privilege\":\"rw\",\"type\":\"user\"}\n";

// Serves the create and the three updates of a bucket (top level, by connector, by pool), which
// therefore send the same bytes and differ only in method and path.
CloudBucket SampleBucket() {
  CloudBucket b;
  b.SetPoolId(3);
  b.SetName("b");
  return b;
}
// The pool id belongs to the body here; in the by-pool rows the pool also appears in the path, as
// "p1", and the two are independent of each other.
const char kBucketJson[] = "{\"name\":\"b\",\"pool_id\":3}\n";

// Used by the create, the update and the connection test, so the test sends a whole connector
// description instead of the id of a stored one.
CloudConnector SampleConnector() {
  CloudConnector c;
  c.SetSecretKey("SK");
  c.SetName("cc");
  c.SetAccessKey("AK");
  return c;
}
// Both keys go out as ordinary text members exactly as they were set; nothing is masked or left
// out on the way to the wire.
const char kConnectorJson[] = "{\"access_key\":\"AK\",\"name\":\"cc\",\"secret_key\":\"SK\"}\n";

// Sent by the create and the update of a NAS server; the id of the updated server travels in the
// path and is not part of this body.
Nas SampleNas() {
  Nas n;
  n.SetType("nfs");
  n.SetName("n");
  n.SetHost("h");
  return n;
}
const char kNasJson[] = "{\"host\":\"h\",\"name\":\"n\",\"type\":\"nfs\"}\n";

// Sent by every row that takes a share body: the create, the three updates and the share test.
NasShare SampleShare() {
  NasShare s;
  s.SetPassword("pw");
  // 2^32 + 2: cut to 32 bits it would be sent as 2.
  s.SetNasId(4294967298);
  s.SetName("s");
  return s;
}
const char kShareJson[] = "{\"name\":\"s\",\"nas_id\":4294967298,\"password\":\"pw\"}\n";

// SetUp writes these bytes to the uploaded file. The same text is spelled out again inside
// kUploadBody, so the two must change together.
const char kUploadContent[] = "endpoint = x\n";
// The text {b} holds the place of the multipart boundary, which has no fixed value to compare. The
// part name and file name come first, then a blank line, then the file's bytes. The content ends
// with its own line feed; the CRLF after it belongs to the closing delimiter and is not file data.
// The file name is the last component of the path SetUp builds, without its directory.
const char kUploadBody[] =
    "--{b}\r\nContent-Disposition: form-data; name=\"config_file\"; filename=\"bucket.cfg\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\nendpoint = x\n\r\n--{b}--\r\n";

// Every storage operation with its sample parameters and what it must send.
// Path parameters are distinct per position, every query setter of a list
// is called with a value of its own, and ShowPool's id holds a slash.
std::vector<WireRow> StorageOperations(const std::string& upload) {
  using M = kvtest::ErrorModel;
  // A row holds the operation's name, the expected request, the error models by status, and the
  // call to run. The request lists method, target, Accept, Content-Type, key and body in that
  // order, so a "kJson, kNone" pair means that JSON is wanted back and nothing is sent. Most error
  // lists hold two statuses, one whose body is decoded into a ModelError and one whose body is
  // not; without the second, a client that decoded every error would pass as well.
  return {
      // Mounts
      {"MountsApi.IndexMounts",
       {"GET", "/api/v2/mounts", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<MountCollection>(
           [](const APIClient& c, const Context& x) { return c.MountsApi.IndexMounts(x).Execute(); })},
      // Pools and primary scans
      {"PoolsApi.CreatePool",
       {"POST", "/api/v2/pools", kJson, kJson, kKey, kPoolUpJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Pool>([](const APIClient& c, const Context& x) {
         // The argument and the result are different types: the request takes a PoolUp, with its
         // lists of tape, share and bucket ids, and the answer is read as a Pool.
         return c.PoolsApi.CreatePool(x).PoolBody(SamplePoolUp()).Execute();
       })},
      {"PoolsApi.CreatePrimaryScan",
       {"POST", "/api/v2/pools/p1/primary_scan", kJson, kJson, kKey, kPrimaryScanJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<PrimaryScan>([](const APIClient& c, const Context& x) {
         // The pool is an argument of the operation itself and goes into the path, while the scan
         // is set on the request and becomes the body.
         return c.PoolsApi.CreatePrimaryScan(x, "p1").PrimaryScanBody(SamplePrimaryScan()).Execute();
       })},
      {"PoolsApi.DestroyPool",
       {"DELETE", "/api/v2/pools/p1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.PoolsApi.DestroyPool(x, "p1").Execute(); })},
      {"PoolsApi.DestroyPrimaryScan",
       {"DELETE", "/api/v2/pools/p1/primary_scan", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.DestroyPrimaryScan(x, "p1").Execute(); })},
      {"PoolsApi.IndexPools",
       {"GET",
        "/api/v2/"
        "pools?comment=c&content=tape&id=i&limit=5&name=n&offset=10&primary_id=pr&sort_by=name%7C-id&type=primary",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<PoolCollection>([](const APIClient& c, const Context& x) {
         // Nine setters for nine query keys, called in another order than the keys are sent. The
         // two sort keys are joined with "|", which is escaped to %7C, and the leading "-" of
         // "-id" passes unescaped. Type_ has a trailing underscore only in C++; its key on the
         // wire is "type".
         return c.PoolsApi.IndexPools(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Comment("c")
             .Type_("primary")
             .Content("tape")
             .PrimaryId("pr")
             .Execute();
       })},
      {"PoolsApi.MountPool",
       {"PUT", "/api/v2/pools/p1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.MountPool(x, "p1").Execute(); })},
      {"PoolsApi.MountStatusPool",
       {"GET", "/api/v2/pools/p1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.MountStatusPool(x, "p1").Execute(); })},
      {"PoolsApi.ShowPool",
       {"GET", "/api/v2/pools/a%2Fb", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<Pool>([](const APIClient& c, const Context& x) { return c.PoolsApi.ShowPool(x, "a/b").Execute(); })},
      {"PoolsApi.ShowPrimaryScan",
       {"GET", "/api/v2/pools/p1/primary_scan", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<PrimaryScan>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.ShowPrimaryScan(x, "p1").Execute(); })},
      {"PoolsApi.SyncPrimaryPool",
       {"POST", "/api/v2/pools/p1/sync?tx=0", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.SyncPrimaryPool(x, "p1").Tx(0).Execute(); })},
      {"PoolsApi.UnmountPool",
       {"DELETE", "/api/v2/pools/p1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>(
           [](const APIClient& c, const Context& x) { return c.PoolsApi.UnmountPool(x, "p1").Execute(); })},
      {"PoolsApi.UpdatePool",
       {"PUT", "/api/v2/pools/p1", kJson, kJson, kKey, kPoolUpJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Pool>([](const APIClient& c, const Context& x) {
         // Same body and same result type as CreatePool; the method PUT and the id in the path are
         // what set the update apart.
         return c.PoolsApi.UpdatePool(x, "p1").PoolBody(SamplePoolUp()).Execute();
       })},
      {"PoolsApi.UpdatePrimaryScan",
       {"PUT", "/api/v2/pools/p1/primary_scan", kJson, kJson, kKey, kPrimaryScanJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<PrimaryScan>([](const APIClient& c, const Context& x) {
         // The primary scan has no id of its own in the path: create, show, update and destroy use
         // the same target under the pool and differ by method.
         return c.PoolsApi.UpdatePrimaryScan(x, "p1").PrimaryScanBody(SamplePrimaryScan()).Execute();
       })},
      // Containers and container privileges
      {"ContainersApi.CreateContainer",
       {"POST", "/api/v2/containers", kJson, kJson, kKey, kContainerJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Container>([](const APIClient& c, const Context& x) {
         // The create has no path argument, so the target ends at the collection.
         return c.ContainersApi.CreateContainer(x).ContainerBody(SampleContainer()).Execute();
       })},
      {"ContainersApi.CreateContainerPrivilege",
       {"POST", "/api/v2/containers/c1/container_privileges", kJson, kJson, kKey, kPrivilegeJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<ContainerPrivilege>([](const APIClient& c, const Context& x) {
         // The container is named in the path and nowhere in the body, which carries only the
         // three privilege fields.
         return c.ContainersApi.CreateContainerPrivilege(x, "c1").ContainerPrivilegeBody(SamplePrivilege()).Execute();
       })},
      {"ContainersApi.DestroyContainer",
       {"DELETE", "/api/v2/containers/c1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.ContainersApi.DestroyContainer(x, "c1").Execute(); })},
      {"ContainersApi.DestroyContainerPrivilege",
       {"DELETE", "/api/v2/containers/c1/container_privileges/-3", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // The privilege id is an integer, unlike the container id before it, which is text. A
         // negative number shows that the sign reaches the path as it is.
         return c.ContainersApi.DestroyContainerPrivilege(x, "c1", -3).Execute();
       })},
      {"ContainersApi.IndexContainerPrivileges",
       {"GET",
        "/api/v2/containers/c1/"
        "container_privileges?id=i&limit=5&name=n&offset=10&privilege=rw&sort_by=name%7C-id&type=user",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<ContainerPrivilegeCollection>([](const APIClient& c, const Context& x) {
         // The privilege filter Id takes text even though the privilege id in a path is a number;
         // the value "i" is sent unchanged. The container comes from the path and has no query
         // key.
         return c.ContainersApi.IndexContainerPrivileges(x, "c1")
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Privilege("rw")
             .Type_("user")
             .Execute();
       })},
      {"ContainersApi.IndexContainers",
       {"GET",
        "/api/v2/"
        "containers?comment=c&guest_right=g&id=i&last_update=lu&limit=5&name=n&offset=10&quota_on_cache=qc&quota_total_"
        "size=qt&sort_by=name%7C-id&stat_size_on_cache=sc&stat_total_files=sf&stat_total_size=ss",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<ContainerCollection>([](const APIClient& c, const Context& x) {
         // Thirteen setters, each with its own value, so that two keys with swapped values would
         // be noticed. The quota and size filters take text and not numbers, hence "qt" or "sf".
         // The expected target is split over several literals that the compiler joins without a
         // gap: "quota_total_" and "size=qt" form one key.
         return c.ContainersApi.IndexContainers(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Comment("c")
             .QuotaTotalSize("qt")
             .QuotaOnCache("qc")
             .StatTotalFiles("sf")
             .StatTotalSize("ss")
             .StatSizeOnCache("sc")
             .GuestRight("g")
             .LastUpdate("lu")
             .Execute();
       })},
      {"ContainersApi.ShowContainer",
       {"GET", "/api/v2/containers/c%201", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<Container>(
           [](const APIClient& c, const Context& x) { return c.ContainersApi.ShowContainer(x, "c 1").Execute(); })},
      {"ContainersApi.ShowContainerPrivilege",
       {"GET", "/api/v2/containers/7/container_privileges/-3", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<ContainerPrivilege>([](const APIClient& c, const Context& x) {
         // The container id is passed as the text "7" and the privilege id as the number -3; both
         // end up as plain path segments.
         return c.ContainersApi.ShowContainerPrivilege(x, "7", -3).Execute();
       })},
      {"ContainersApi.UpdateContainer",
       {"PUT", "/api/v2/containers/c1", kJson, kJson, kKey, kContainerJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Container>([](const APIClient& c, const Context& x) {
         // Sends the same bytes as CreateContainer. For both, 422 is the status whose body is
         // decoded into the error model.
         return c.ContainersApi.UpdateContainer(x, "c1").ContainerBody(SampleContainer()).Execute();
       })},
      {"ContainersApi.UpdateContainerPrivilege",
       {"PUT", "/api/v2/containers/c1/container_privileges/2147483647", kJson, kJson, kKey, kPrivilegeJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<ContainerPrivilege>([](const APIClient& c, const Context& x) {
         // The largest signed 32-bit value as an id, at the opposite end from the -3 used in the
         // rows above.
         return c.ContainersApi.UpdateContainerPrivilege(x, "c1", 2147483647)
             .ContainerPrivilegeBody(SamplePrivilege())
             .Execute();
       })},
      // Cloud buckets, at top level, under their connector and under their pool
      {"CloudBucketsApi.CreateCloudBucket",
       {"POST", "/api/v2/cloud_buckets", kJson, kJson, kKey, kBucketJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Buckets are created at the top level only; the connector and pool paths in this table
         // offer no create.
         return c.CloudBucketsApi.CreateCloudBucket(x).CloudBucketBody(SampleBucket()).Execute();
       })},
      {"CloudBucketsApi.DestroyCloudBucket",
       {"DELETE", "/api/v2/cloud_buckets/b1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // A destroy has no result, so the row expects neither an Accept header nor a
         // Content-Type, and its 404 carries no model.
         return c.CloudBucketsApi.DestroyCloudBucket(x, "b1").Execute();
       })},
      {"CloudBucketsApi.IndexCloudBuckets",
       {"GET",
        "/api/v2/"
        "cloud_buckets?cloud_connector_id=cc&id=i&limit=5&location=eu&name=n&offset=10&pool_id=pi&price=pr&sort_by="
        "name%7C-id",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudBucketCollection>([](const APIClient& c, const Context& x) {
         // At the top level a bucket can be filtered by its connector and by its pool, so both
         // cloud_connector_id and pool_id occur. The two nested lists below each lose the key that
         // their path already fixes.
         return c.CloudBucketsApi.IndexCloudBuckets(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .CloudConnectorId("cc")
             .PoolId("pi")
             .Name("n")
             .Location("eu")
             .Price("pr")
             .Execute();
       })},
      {"CloudBucketsApi.IndexCloudBucketsByCloudConnector",
       {"GET",
        "/api/v2/cloud_connectors/k1/"
        "cloud_buckets?id=i&limit=5&location=eu&name=n&offset=10&pool_id=pi&price=pr&sort_by=name%7C-id",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudBucketCollection>([](const APIClient& c, const Context& x) {
         // The connector "k1" is part of the path, so there is no cloud_connector_id key; pool_id
         // remains as a filter.
         return c.CloudBucketsApi.IndexCloudBucketsByCloudConnector(x, "k1")
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .PoolId("pi")
             .Name("n")
             .Location("eu")
             .Price("pr")
             .Execute();
       })},
      {"CloudBucketsApi.MountStatusCloudBucket",
       {"GET", "/api/v2/cloud_buckets/b1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // Asks only for the mount state: the target is the bucket's own path with "/mount" added,
         // and the answer is a MountStatus and not a bucket.
         return c.CloudBucketsApi.MountStatusCloudBucket(x, "b1").Execute();
       })},
      {"CloudBucketsApi.MountStatusCloudBucketByCloudConnector",
       {"GET", "/api/v2/cloud_connectors/k1/cloud_buckets/b2/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // Two path arguments of the same type can be swapped without an error from the compiler.
         // The distinct values "k1" and "b2" make a swap visible as
         // /cloud_connectors/b2/cloud_buckets/k1.
         return c.CloudBucketsApi.MountStatusCloudBucketByCloudConnector(x, "k1", "b2").Execute();
       })},
      {"CloudBucketsApi.ShowCloudBucket",
       {"GET", "/api/v2/cloud_buckets/b1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>(
           [](const APIClient& c, const Context& x) { return c.CloudBucketsApi.ShowCloudBucket(x, "b1").Execute(); })},
      {"CloudBucketsApi.ShowCloudBucketByCloudConnector",
       {"GET", "/api/v2/cloud_connectors/k1/cloud_buckets/b2", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Gives the same result type as ShowCloudBucket, but reaches the bucket through its
         // connector.
         return c.CloudBucketsApi.ShowCloudBucketByCloudConnector(x, "k1", "b2").Execute();
       })},
      {"CloudBucketsApi.SyncCloudBuckets",
       {"PUT", "/api/v2/cloud_connectors/k1/cloud_buckets/-/sync", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<ActiveJobStatus>(
           [](const APIClient& c, const Context& x) { return c.CloudBucketsApi.SyncCloudBuckets(x, "k1").Execute(); })},
      {"CloudBucketsApi.SyncResultCloudBuckets",
       {"GET", "/api/v2/cloud_connectors/k1/cloud_buckets/-/sync?job_id=", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudBucketSimpleCollection>([](const APIClient& c, const Context& x) {
         // An empty job id that was set is still sent, as "job_id=" with nothing after it. Leaving
         // the setter out is a different case, which RequiredArguments covers: the request is then
         // refused. The sync that starts the job answers with a job status, while this report is
         // read as a bucket list.
         return c.CloudBucketsApi.SyncResultCloudBuckets(x, "k1").JobId("").Execute();
       })},
      {"CloudBucketsApi.UpdateCloudBucket",
       {"PUT", "/api/v2/cloud_buckets/b1", kJson, kJson, kKey, kBucketJson},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Here the 404 answer has the model and the 422 answer has none, the other way round from
         // CreateCloudBucket, although the body is the same. The three bucket updates agree in
         // this.
         return c.CloudBucketsApi.UpdateCloudBucket(x, "b1").CloudBucketBody(SampleBucket()).Execute();
       })},
      {"CloudBucketsApi.UpdateCloudBucketByCloudConnector",
       {"PUT", "/api/v2/cloud_connectors/k1/cloud_buckets/b2", kJson, kJson, kKey, kBucketJson},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Connector first and bucket second, as in the path; the bucket body does not repeat
         // either of them.
         return c.CloudBucketsApi.UpdateCloudBucketByCloudConnector(x, "k1", "b2")
             .CloudBucketBody(SampleBucket())
             .Execute();
       })},
      {"CloudBucketsApi.UpdateConfigFileCloudBucket",
       {"PUT", "/api/v2/cloud_buckets/b1/config_file", kJson, kMultipart, kKey, kUploadBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<std::string>([=](const APIClient& c, const Context& x) {
         // The lambda captures by value, so the row keeps its own copy of the upload path. The
         // file is opened inside the call and not when the table is built: an upload closes its
         // file, and every run of the row therefore needs a fresh one. The result is a plain
         // string, because the answer is handed back as text.
         return c.CloudBucketsApi.UpdateConfigFileCloudBucket(x, "b1").ConfigFile(OpenUpload(upload)).Execute();
       })},
      {"CloudBucketsApi.IndexCloudBucketsByPool",
       {"GET",
        "/api/v2/pools/p1/"
        "cloud_buckets?cloud_connector_id=cc&id=i&limit=5&location=eu&name=n&offset=10&price=pr&sort_by=name%7C-id",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudBucketCollection>([](const APIClient& c, const Context& x) {
         // The mirror image of the list by connector: the pool is in the path and pool_id is gone,
         // while cloud_connector_id is back as a filter.
         return c.CloudBucketsApi.IndexCloudBucketsByPool(x, "p1")
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .CloudConnectorId("cc")
             .Name("n")
             .Location("eu")
             .Price("pr")
             .Execute();
       })},
      {"CloudBucketsApi.ShowCloudBucketByPool",
       {"GET", "/api/v2/pools/p1/cloud_buckets/b2", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Pool first, then bucket; the two segments are told apart by their values, as in the
         // connector rows.
         return c.CloudBucketsApi.ShowCloudBucketByPool(x, "p1", "b2").Execute();
       })},
      {"CloudBucketsApi.UpdateCloudBucketByPool",
       {"PUT", "/api/v2/pools/p1/cloud_buckets/b2", kJson, kJson, kKey, kBucketJson},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         // Like the other two bucket updates, with the pool's path in front.
         return c.CloudBucketsApi.UpdateCloudBucketByPool(x, "p1", "b2").CloudBucketBody(SampleBucket()).Execute();
       })},
      {"CloudBucketsApi.MountStatusCloudBucketByPool",
       {"GET", "/api/v2/pools/p1/cloud_buckets/b2/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // The third way to the same kind of answer: mount state by bucket alone, by connector and
         // bucket, or by pool and bucket.
         return c.CloudBucketsApi.MountStatusCloudBucketByPool(x, "p1", "b2").Execute();
       })},
      // Cloud connectors
      {"CloudConnectorsApi.CreateCloudConnector",
       {"POST", "/api/v2/cloud_connectors", kJson, kJson, kKey, kConnectorJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<CloudConnector>([](const APIClient& c, const Context& x) {
         // The answer is read as the same type that is sent, a CloudConnector; unlike pools there
         // is no separate type for the request.
         return c.CloudConnectorsApi.CreateCloudConnector(x).CloudConnectorBody(SampleConnector()).Execute();
       })},
      {"CloudConnectorsApi.DestroyCloudConnector",
       {"DELETE", "/api/v2/cloud_connectors/k1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // The path argument is the only input; no body and no query key are expected.
         return c.CloudConnectorsApi.DestroyCloudConnector(x, "k1").Execute();
       })},
      {"CloudConnectorsApi.IndexCloudConnectors",
       {"GET",
        "/api/v2/"
        "cloud_connectors?access_key=ak&id=i&limit=5&name=n&offset=10&provider=pv&region=rg&sort_by=name%7C-id&url=u",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudConnectorCollection>([](const APIClient& c, const Context& x) {
         // Nine setters for nine keys. The access key can be filtered on, under the key
         // access_key.
         return c.CloudConnectorsApi.IndexCloudConnectors(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Url("u")
             .Provider("pv")
             .Region("rg")
             .AccessKey("ak")
             .Execute();
       })},
      {"CloudConnectorsApi.ShowCloudConnector",
       {"GET", "/api/v2/cloud_connectors/k1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<CloudConnector>([](const APIClient& c, const Context& x) {
         // A failed lookup is the case with a decoded body here: 404 has the model and 422 does
         // not.
         return c.CloudConnectorsApi.ShowCloudConnector(x, "k1").Execute();
       })},
      {"CloudConnectorsApi.TestCloudConnector",
       {"PUT", "/api/v2/cloud_connectors/-/test", kJson, kJson, kKey, kConnectorJson},
       {{404, M::kNone}},
       Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         // The path has "-" where an id would stand, since the connector under test is described
         // by the body. The call only starts a job, so the result is a job status; the outcome is
         // fetched with the next operation. 404 is the one status listed, and it has no model.
         return c.CloudConnectorsApi.TestCloudConnector(x).CloudConnectorBody(SampleConnector()).Execute();
       })},
      {"CloudConnectorsApi.TestResultCloudConnector",
       {"GET", "/api/v2/cloud_connectors/-/test?job_id=j1", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<CloudBucketSimpleCollection>([](const APIClient& c, const Context& x) {
         // Same path as the test itself, but a GET with the job id in the query. The result is the
         // list of buckets, which TestReportsHaveTheirOwnShapes looks at more closely.
         return c.CloudConnectorsApi.TestResultCloudConnector(x).JobId("j1").Execute();
       })},
      {"CloudConnectorsApi.UpdateCloudConnector",
       {"PUT", "/api/v2/cloud_connectors/k1", kJson, kJson, kKey, kConnectorJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<CloudConnector>([](const APIClient& c, const Context& x) {
         // Repeats the body of the create at the path of one connector.
         return c.CloudConnectorsApi.UpdateCloudConnector(x, "k1").CloudConnectorBody(SampleConnector()).Execute();
       })},
      // NAS servers
      {"NasApi.CreateNas",
       {"POST", "/api/v2/nas", kJson, kJson, kKey, kNasJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Nas>(
           [](const APIClient& c, const Context& x) { return c.NasApi.CreateNas(x).NasBody(SampleNas()).Execute(); })},
      {"NasApi.DestroyNas",
       {"DELETE", "/api/v2/nas/n1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) { return c.NasApi.DestroyNas(x, "n1").Execute(); })},
      {"NasApi.IndexNas",
       {"GET", "/api/v2/nas?comment=c&host=h&id=i&limit=5&name=n&offset=10&price=pr&sort_by=name%7C-id&type=nfs", kJson,
        kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<NasCollection>([](const APIClient& c, const Context& x) {
         // Nine setters for nine keys; Type_ is again sent as "type", here between sort_by and the
         // end of the query.
         return c.NasApi.IndexNas(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Comment("c")
             .Host("h")
             .Type_("nfs")
             .Price("pr")
             .Execute();
       })},
      {"NasApi.ShowNas",
       {"GET", "/api/v2/nas/n1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<Nas>([](const APIClient& c, const Context& x) { return c.NasApi.ShowNas(x, "n1").Execute(); })},
      {"NasApi.UpdateNas",
       {"PUT", "/api/v2/nas/n1", kJson, kJson, kKey, kNasJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<Nas>([](const APIClient& c, const Context& x) {
         // The id "n1" in the path and the name "n" in the body are separate values, so neither
         // can stand in for the other unnoticed.
         return c.NasApi.UpdateNas(x, "n1").NasBody(SampleNas()).Execute();
       })},
      // NAS shares, at top level, under their NAS server and under their pool
      {"NasSharesApi.CreateNasShareByNas",
       {"POST", "/api/v2/nas/n1/nas_shares", kJson, kJson, kKey, kShareJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // The create exists only under a NAS server. The server is given in the path, and the
         // body's nas_id is sent as well, with a value of its own.
         return c.NasSharesApi.CreateNasShareByNas(x, "n1").NasShareBody(SampleShare()).Execute();
       })},
      {"NasSharesApi.DestroyNasShare",
       {"DELETE", "/api/v2/nas_shares/s1", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>(
           [](const APIClient& c, const Context& x) { return c.NasSharesApi.DestroyNasShare(x, "s1").Execute(); })},
      {"NasSharesApi.DestroyNasShareByNas",
       {"DELETE", "/api/v2/nas/n1/nas_shares/s2", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // Server first, share second. The top-level destroy uses "s1" and the nested ones "s2",
         // which keeps the expected targets easy to tell apart.
         return c.NasSharesApi.DestroyNasShareByNas(x, "n1", "s2").Execute();
       })},
      {"NasSharesApi.IndexNasShares",
       {"GET",
        "/api/v2/"
        "nas_shares?id=i&limit=5&name=n&nas_id=ni&offset=10&options=o&path=pa&pool_id=pi&sort_by=name%7C-id&username=u",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<NasShareCollection>([](const APIClient& c, const Context& x) {
         // Ten setters, the full set for shares: at the top level both nas_id and pool_id can
         // narrow the list.
         return c.NasSharesApi.IndexNasShares(x)
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Path("pa")
             .Options("o")
             .Username("u")
             .NasId("ni")
             .PoolId("pi")
             .Execute();
       })},
      {"NasSharesApi.IndexNasSharesByNas",
       {"GET",
        "/api/v2/nas/n1/"
        "nas_shares?id=i&limit=5&name=n&offset=10&options=o&path=pa&pool_id=pi&sort_by=name%7C-id&username=u",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<NasShareCollection>([](const APIClient& c, const Context& x) {
         // The server is fixed by the path, so nas_id is missing from the query and nine keys
         // remain, pool_id among them.
         return c.NasSharesApi.IndexNasSharesByNas(x, "n1")
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Path("pa")
             .Options("o")
             .Username("u")
             .PoolId("pi")
             .Execute();
       })},
      {"NasSharesApi.MountStatusNasShare",
       {"GET", "/api/v2/nas_shares/s1/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>(
           [](const APIClient& c, const Context& x) { return c.NasSharesApi.MountStatusNasShare(x, "s1").Execute(); })},
      {"NasSharesApi.MountStatusNasShareByNas",
       {"GET", "/api/v2/nas/n1/nas_shares/s2/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // The nested form adds the server to the path and keeps the "/mount" ending and the
         // result type of the top-level call.
         return c.NasSharesApi.MountStatusNasShareByNas(x, "n1", "s2").Execute();
       })},
      {"NasSharesApi.ShowNasShare",
       {"GET", "/api/v2/nas_shares/s1", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<NasShare>(
           [](const APIClient& c, const Context& x) { return c.NasSharesApi.ShowNasShare(x, "s1").Execute(); })},
      {"NasSharesApi.ShowNasShareByNas",
       {"GET", "/api/v2/nas/n1/nas_shares/s2", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // Reads one share through its server; the answer is a NasShare as in the top-level call.
         return c.NasSharesApi.ShowNasShareByNas(x, "n1", "s2").Execute();
       })},
      {"NasSharesApi.TestNasShare",
       {"PUT", "/api/v2/nas/n1/nas_shares/-/test", kJson, kJson, kKey, kShareJson},
       {{404, M::kNone}},
       Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         // The server must exist as a path segment while the share is "-", because the share to be
         // tried is the one in the body. As with connectors, the immediate answer is a job status.
         return c.NasSharesApi.TestNasShare(x, "n1").NasShareBody(SampleShare()).Execute();
       })},
      {"NasSharesApi.TestResultNasShare",
       {"GET", "/api/v2/nas/n1/nas_shares/-/test?job_id=j1", kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         // Unlike the connector report, this one is read as a job status again and not as a list.
         return c.NasSharesApi.TestResultNasShare(x, "n1").JobId("j1").Execute();
       })},
      {"NasSharesApi.UpdateNasShare",
       {"PUT", "/api/v2/nas_shares/s1", kJson, kJson, kKey, kShareJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // For share updates the modelled status is 422, in all three forms; the bucket updates
         // above have it at 404.
         return c.NasSharesApi.UpdateNasShare(x, "s1").NasShareBody(SampleShare()).Execute();
       })},
      {"NasSharesApi.UpdateNasShareByNas",
       {"PUT", "/api/v2/nas/n1/nas_shares/s2", kJson, kJson, kKey, kShareJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // Sends the same bytes as the top-level update, with the server's path in front.
         return c.NasSharesApi.UpdateNasShareByNas(x, "n1", "s2").NasShareBody(SampleShare()).Execute();
       })},
      {"NasSharesApi.IndexNasSharesByPool",
       {"GET",
        "/api/v2/pools/p1/"
        "nas_shares?id=i&limit=5&name=n&nas_id=ni&offset=10&options=o&path=pa&sort_by=name%7C-id&username=u",
        kJson, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<NasShareCollection>([](const APIClient& c, const Context& x) {
         // The pool is fixed by the path, so pool_id is missing and nas_id is present, the reverse
         // of the list by server.
         return c.NasSharesApi.IndexNasSharesByPool(x, "p1")
             .Limit(5)
             .Offset(10)
             .SortBy({"name", "-id"})
             .Id("i")
             .Name("n")
             .Path("pa")
             .Options("o")
             .Username("u")
             .NasId("ni")
             .Execute();
       })},
      {"NasSharesApi.ShowNasShareByPool",
       {"GET", "/api/v2/pools/p1/nas_shares/s2", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // Pool first, then share, each with its own value so that a swapped pair shows in the
         // target.
         return c.NasSharesApi.ShowNasShareByPool(x, "p1", "s2").Execute();
       })},
      {"NasSharesApi.UpdateNasShareByPool",
       {"PUT", "/api/v2/pools/p1/nas_shares/s2", kJson, kJson, kKey, kShareJson},
       {{422, M::kModelError}, {404, M::kNone}},
       Returns<NasShare>([](const APIClient& c, const Context& x) {
         // The body's nas_id goes along here too, although the path names a pool and not a server.
         return c.NasSharesApi.UpdateNasShareByPool(x, "p1", "s2").NasShareBody(SampleShare()).Execute();
       })},
      {"NasSharesApi.DestroyNasShareByPool",
       {"DELETE", "/api/v2/pools/p1/nas_shares/s2", kNone, kNone, kKey, kNoBody},
       {{404, M::kNone}},
       Returns<void>([](const APIClient& c, const Context& x) {
         // The third destroy for shares; like the others it wants no answer body and sends none.
         return c.NasSharesApi.DestroyNasShareByPool(x, "p1", "s2").Execute();
       })},
      {"NasSharesApi.MountStatusNasShareByPool",
       {"GET", "/api/v2/pools/p1/nas_shares/s2/mount", kJson, kNone, kKey, kNoBody},
       {{404, M::kModelError}, {422, M::kNone}},
       Returns<MountStatus>([](const APIClient& c, const Context& x) {
         // The last row of the table. A new operation needs its row here and a higher count for
         // its service in EveryOperationOnTheWire.
         return c.NasSharesApi.MountStatusNasShareByPool(x, "p1", "s2").Execute();
       })},
  };
}

// One row for each operation that needs a value beyond its path arguments: a body, a job id, tx or
// the upload file. Every call supplies its path arguments and leaves out just that value, so the
// expected text can only come from the missing one. The message names the parameter in its
// camel-case form, such as poolBody, and not by its key on the wire.
std::vector<RequiredRow> RequiredArguments() {
  // Texts used by more than one row are named once here; the two that occur a single time, for tx
  // and configFile, are written in their rows.
  const std::string pool = "poolBody is required and must be specified";
  const std::string scan = "primaryScanBody is required and must be specified";
  const std::string container = "containerBody is required and must be specified";
  const std::string privilege = "containerPrivilegeBody is required and must be specified";
  const std::string bucket = "cloudBucketBody is required and must be specified";
  const std::string connector = "cloudConnectorBody is required and must be specified";
  const std::string nasBody = "nasBody is required and must be specified";
  const std::string share = "nasShareBody is required and must be specified";
  // Shared by the three reports on server jobs. The parameter is jobId in the message but job_id
  // in the query.
  const std::string job = "jobId is required and must be specified";
  return {
      {"CreatePool",
       Returns<Pool>([](const APIClient& c, const Context& x) { return c.PoolsApi.CreatePool(x).Execute(); }), pool},
      {"UpdatePool",
       Returns<Pool>([](const APIClient& c, const Context& x) { return c.PoolsApi.UpdatePool(x, "p1").Execute(); }),
       pool},
      {"CreatePrimaryScan", Returns<PrimaryScan>([](const APIClient& c, const Context& x) {
         // The pool id is given, so only the scan body is missing.
         return c.PoolsApi.CreatePrimaryScan(x, "p1").Execute();
       }),
       scan},
      {"UpdatePrimaryScan", Returns<PrimaryScan>([](const APIClient& c, const Context& x) {
         return c.PoolsApi.UpdatePrimaryScan(x, "p1").Execute();
       }),
       scan},
      {"SyncPrimaryPool", Returns<void>([](const APIClient& c, const Context& x) {
         // What counts is whether tx was set, not its value: with Tx(0) the wire table expects
         // "?tx=0" to be sent, and without the call the request must be refused. A check for a
         // non-zero value would break the other row.
         return c.PoolsApi.SyncPrimaryPool(x, "p1").Execute();
       }),
       "tx is required and must be specified"},
      {"CreateContainer", Returns<Container>([](const APIClient& c, const Context& x) {
         return c.ContainersApi.CreateContainer(x).Execute();
       }),
       container},
      {"UpdateContainer", Returns<Container>([](const APIClient& c, const Context& x) {
         return c.ContainersApi.UpdateContainer(x, "c1").Execute();
       }),
       container},
      {"CreateContainerPrivilege", Returns<ContainerPrivilege>([](const APIClient& c, const Context& x) {
         return c.ContainersApi.CreateContainerPrivilege(x, "c1").Execute();
       }),
       privilege},
      {"UpdateContainerPrivilege", Returns<ContainerPrivilege>([](const APIClient& c, const Context& x) {
         // Both path arguments are present, the number 1 included, which leaves the body as the
         // sole reason to refuse.
         return c.ContainersApi.UpdateContainerPrivilege(x, "c1", 1).Execute();
       }),
       privilege},
      {"CreateCloudBucket", Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         return c.CloudBucketsApi.CreateCloudBucket(x).Execute();
       }),
       bucket},
      {"UpdateCloudBucket", Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         return c.CloudBucketsApi.UpdateCloudBucket(x, "b1").Execute();
       }),
       bucket},
      {"UpdateCloudBucketByCloudConnector", Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         return c.CloudBucketsApi.UpdateCloudBucketByCloudConnector(x, "k1", "b2").Execute();
       }),
       bucket},
      {"UpdateCloudBucketByPool", Returns<CloudBucket>([](const APIClient& c, const Context& x) {
         return c.CloudBucketsApi.UpdateCloudBucketByPool(x, "p1", "b2").Execute();
       }),
       bucket},
      {"SyncResultCloudBuckets", Returns<CloudBucketSimpleCollection>([](const APIClient& c, const Context& x) {
         // The setter is not called at all here. The wire table calls it with an empty text and
         // expects the request to go out, so emptiness must not be taken for absence.
         return c.CloudBucketsApi.SyncResultCloudBuckets(x, "k1").Execute();
       }),
       job},
      {"UpdateConfigFileCloudBucket", Returns<std::string>([](const APIClient& c, const Context& x) {
         // With no file set there is nothing to open, so this row needs no upload path and its
         // lambda captures nothing, unlike its partner in the wire table.
         return c.CloudBucketsApi.UpdateConfigFileCloudBucket(x, "b1").Execute();
       }),
       "configFile is required and must be specified"},
      {"CreateCloudConnector", Returns<CloudConnector>([](const APIClient& c, const Context& x) {
         return c.CloudConnectorsApi.CreateCloudConnector(x).Execute();
       }),
       connector},
      {"UpdateCloudConnector", Returns<CloudConnector>([](const APIClient& c, const Context& x) {
         return c.CloudConnectorsApi.UpdateCloudConnector(x, "k1").Execute();
       }),
       connector},
      {"TestCloudConnector", Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         // The connection test needs its body just as the create and the update do, as it has no
         // stored connector to fall back on.
         return c.CloudConnectorsApi.TestCloudConnector(x).Execute();
       }),
       connector},
      {"TestResultCloudConnector", Returns<CloudBucketSimpleCollection>([](const APIClient& c, const Context& x) {
         return c.CloudConnectorsApi.TestResultCloudConnector(x).Execute();
       }),
       job},
      {"CreateNas", Returns<Nas>([](const APIClient& c, const Context& x) { return c.NasApi.CreateNas(x).Execute(); }),
       nasBody},
      {"UpdateNas",
       Returns<Nas>([](const APIClient& c, const Context& x) { return c.NasApi.UpdateNas(x, "n1").Execute(); }),
       nasBody},
      {"CreateNasShareByNas", Returns<NasShare>([](const APIClient& c, const Context& x) {
         return c.NasSharesApi.CreateNasShareByNas(x, "n1").Execute();
       }),
       share},
      {"UpdateNasShare", Returns<NasShare>([](const APIClient& c, const Context& x) {
         return c.NasSharesApi.UpdateNasShare(x, "s1").Execute();
       }),
       share},
      {"UpdateNasShareByNas", Returns<NasShare>([](const APIClient& c, const Context& x) {
         return c.NasSharesApi.UpdateNasShareByNas(x, "n1", "s2").Execute();
       }),
       share},
      {"UpdateNasShareByPool", Returns<NasShare>([](const APIClient& c, const Context& x) {
         return c.NasSharesApi.UpdateNasShareByPool(x, "p1", "s2").Execute();
       }),
       share},
      {"TestNasShare", Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         // The server in the path is not enough; the share to be tried has to come with the
         // request.
         return c.NasSharesApi.TestNasShare(x, "n1").Execute();
       }),
       share},
      {"TestResultNasShare", Returns<ActiveJobStatus>([](const APIClient& c, const Context& x) {
         return c.NasSharesApi.TestResultNasShare(x, "n1").Execute();
       }),
       job},
  };
}

// Adds a real file on disk to the wire-table fixture, which supplies the server, the client and
// the contexts. Every test of this class gets its own directory, even those that upload nothing,
// so tests running side by side do not share a file.
class StorageOperationsTest : public kvtest::WireTableTest {
 protected:
  void SetUp() override {
    // The base part is set up first, since overriding SetUp would otherwise leave out its
    // preparation.
    kvtest::WireTableTest::SetUp();
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char dir_template[] = "/tmp/storage-ops-XXXXXX";
    // On failure the ASSERT leaves SetUp with dir still empty; the test body is then skipped, but
    // TearDown still runs.
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    // By now the array holds the real directory name and not the template. The copy is needed
    // because the array ends with this function.
    dir = dir_template;
    // The last component has to stay "bucket.cfg": it is the file name expected in the multipart
    // header, both in kUploadBody and in the upload test.
    upload = dir + "/bucket.cfg";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before a test opens it.
    std::ofstream(upload) << kUploadContent;
  }
  void TearDown() override {
    // Passing an error code picks the overload of remove_all that reports a failure through it
    // instead of throwing, so a leftover directory does not fail a test.
    std::error_code ignored;
    // The directory goes together with the uploaded file. An empty dir means that SetUp did not
    // get as far as creating one, and there is nothing to remove.
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  // Empty until SetUp has created the directory; TearDown relies on that.
  std::string dir;
  // Full path of the file to upload, valid from SetUp to TearDown.
  std::string upload;
};

// The table is checked for completeness first and run afterwards. The upload row needs the path
// that SetUp has just made, so the table is built inside the test and is not a constant.
TEST_F(StorageOperationsTest, EveryOperationOnTheWire) {
  const std::vector<WireRow> rows = StorageOperations(upload);
  // The counts are given per service, so a missing row is reported for the service it belongs to.
  // They must be raised together with the table.
  ExpectOperations(rows, {{"MountsApi", 1},
                          {"PoolsApi", 13},
                          {"ContainersApi", 10},
                          {"CloudBucketsApi", 17},
                          {"CloudConnectorsApi", 7},
                          {"NasApi", 5},
                          {"NasSharesApi", 18}});
  // The sum of the counts above: 1 + 13 + 10 + 17 + 7 + 5 + 18 = 71.
  EXPECT_EQ(rows.size(), 71u);
  CheckRows(rows);
}

// A failed call alone would not be enough here: the message has to match the row, and the request
// must be stopped on the client's side.
TEST_F(StorageOperationsTest, MissingRequiredArgumentSendsNothing) { CheckRequired(RequiredArguments()); }

// The wire table calls every setter of IndexPools; this test covers the opposite end, with none or
// a few. A key whose setter was not called must be absent, and a query without keys must leave no
// "?" behind.
TEST_F(StorageOperationsTest, IndexPoolsSendsOnlyTheSetQuery) {
  const auto* pools = &client->PoolsApi;
  // The request is stored by value and run later in the loop, so building the table and sending
  // are separate steps.
  struct Case {
    std::string what;
    ApiIndexPoolsRequest request;
    std::string target;
  };
  // Limit(0) is the telling case: it must give "?limit=0", so a setter's call is remembered apart
  // from its value. In the last case the name keeps its upper-case X.
  const Case cases[] = {
      {"no setter", pools->IndexPools(plain), "/api/v2/pools"},
      {"a set zero", pools->IndexPools(plain).Limit(0), "/api/v2/pools?limit=0"},
      {"two sort keys", pools->IndexPools(plain).SortBy({"name", "id"}), "/api/v2/pools?sort_by=name%7Cid"},
      {"the front end's lookup", pools->IndexPools(plain).Name("X").Type_("primary"),
       "/api/v2/pools?name=X&type=primary"},
  };
  for (const Case& c : cases) {
    // Taken anew for every case, because the server's count goes on growing through the loop.
    const size_t before = server.RequestCount();
    // No answer is queued in this test, so the server's own default answer has to be acceptable as
    // a pool collection.
    EXPECT_FALSE(c.request.Execute().error) << c.what;
    // An ASSERT, since the next line reads the last captured request: if nothing had been sent,
    // that would be the previous case's request, or no element at all in the first case.
    ASSERT_EQ(server.RequestCount(), before + 1) << c.what;
    EXPECT_EQ(server.Requests().back().target, c.target) << c.what;
  }
}

// The two server-job reports differ: the connector test reports a bucket
// list without count, the share test a job status. The same answer shows it.
TEST_F(StorageOperationsTest, TestReportsHaveTheirOwnShapes) {
  // The answer mixes members of both result types: cloud_buckets for the list, job_id and total
  // for the job status. Each decoder must pick its own and pass over the rest without an error.
  // The bucket id is 2^32 + 1 and would come back as 1 from a 32-bit field.
  const std::string report = R"({"job_id":"j","cloud_buckets":[{"id":4294967297,"name":"b"}],"count":1,"total":2})";
  const kvtest::HeaderList json = {{"Content-Type", "application/json"}};

  // The answer has to be queued before the call that is to receive it. It is queued again for the
  // second call below.
  server.Enqueue(kvtest::Answer(200, "OK", json, report));
  // The typed result is turned into an outcome whose result is JSON text, so two calls with
  // different result types can be checked in the same way.
  WireOutcome buckets =
      kvtest::OutcomeOf(client->CloudConnectorsApi.TestResultCloudConnector(plain).JobId("j").Execute());
  ASSERT_FALSE(buckets.error) << buckets.error->Text();
  // The job members are gone, and so is count: this list type has no such field, which is what
  // sets it apart from CloudBucketCollection.
  EXPECT_EQ(buckets.result, R"({"cloud_buckets":[{"id":4294967297,"name":"b"}]})");

  server.Enqueue(kvtest::Answer(200, "OK", json, report));
  // The server "n1" is needed for the path only; the answer that is read is the one queued above.
  WireOutcome job = kvtest::OutcomeOf(client->NasSharesApi.TestResultNasShare(plain, "n1").JobId("j").Execute());
  ASSERT_FALSE(job.error) << job.error->Text();
  // The bucket list and count are dropped this time, and job_id and total stay.
  EXPECT_EQ(job.result, R"({"job_id":"j","total":2})");
}

// The handle is kept in a variable here, whereas the wire table opens it inside the call, so its
// state can be looked at after the upload.
TEST_F(StorageOperationsTest, ConfigFileUploadReturnsTheAnswerText) {
  auto file = OpenUpload(upload);
  // Stops before the handle is dereferenced further down if the file could not be opened.
  ASSERT_NE(file, nullptr);
  // The blank after the colon matters: an answer that was parsed and written again would come back
  // as {"stored":true} and fail the comparison.
  const std::string answer = R"({"stored": true})";
  // The answer is labelled as JSON on purpose of the check below: even then the string result must
  // be the raw text.
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, answer));
  ExecuteResult<std::string> out =
      client->CloudBucketsApi.UpdateConfigFileCloudBucket(plain, "b1").ConfigFile(file).Execute();
  ASSERT_FALSE(out.error) << out.error->Text();
  EXPECT_EQ(out.result, answer);  // unparsed, whatever its type
  EXPECT_FALSE(file->IsOpen());   // the upload owns its file and closes it

  auto seen = server.Requests();
  // One call, one request. The ASSERT also guards the index 0 used below.
  ASSERT_EQ(seen.size(), 1u);
  // Only fragments are searched for, because the boundary around them is not known here; the wire
  // table compares the whole body. The header must show the bare file name, not the temporary
  // directory.
  EXPECT_NE(seen[0].body.find("Content-Disposition: form-data; name=\"config_file\"; filename=\"bucket.cfg\"\r\n"),
            std::string::npos)
      << seen[0].body;
  // The file's bytes must be in the body unchanged, line feed included.
  EXPECT_NE(seen[0].body.find(kUploadContent), std::string::npos) << seen[0].body;
}

}  // namespace
}  // namespace sdk

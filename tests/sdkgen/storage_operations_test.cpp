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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "sdk/api_client.h"
#include "sdk/model_model_error.h"
#include "tests/fake/raw_server.h"

namespace sdk {
namespace {

// What one Execute gave: the result's JSON form (the text itself for a text
// result, "" for an operation without result), the response and the error.
struct Outcome {
  std::string result;
  std::shared_ptr<HttpResponse> response;
  Status error;
};

// Result<T> accepts only the Execute result of an operation whose result is
// a T, so every row below also fixes its operation's result type.
template <class T>
Outcome Result(ExecuteResult<T> r) {
  Outcome out{"", std::move(r.response), std::move(r.error)};
  if constexpr (std::is_same_v<T, std::string>) {
    out.result = r.result;
  } else {
    auto json = r.result.MarshalJSON();
    out.result = json ? *json : "<unwritable: " + json.error().Text() + ">";
  }
  return out;
}

Outcome NoResult(ExecuteStatus r) { return {"", std::move(r.response), std::move(r.error)}; }

using Execution = std::function<Outcome(const Context&)>;

const std::optional<std::string> kNone;
const std::optional<std::string> kJson = "application/json";
const std::optional<std::string> kMultipart = "multipart/form-data";

struct OpCase {
  std::string service;  // "PoolsApiService"
  std::string name;     // "ShowPool"
  Execution run;        // builds the request with sample parameters and executes it
  std::string method;
  std::string target;  // path and query as on the request line, after /api/v2
  std::optional<std::string> accept;
  std::optional<std::string> content_type;  // a multipart type is compared without its boundary
  bool api_key;
  std::string body;  // the exact body bytes ("" for none); {b} stands for the multipart boundary
  int model_error;   // the status read into a ModelError; 0 when the operation declares none
};

// Sample bodies: a few fields each, a 64-bit value beyond 32 bits where the
// model has one. A JSON body is the model's JSON form and a line break.
PoolUp SamplePoolUp() {
  PoolUp p;
  p.SetType("primary");
  p.SetName("p");
  p.SetTapeIds({1, 2});
  p.SetStorageId(4294967296);
  return p;
}
const char kPoolUpJson[] = "{\"name\":\"p\",\"storage_id\":4294967296,\"tape_ids\":[1,2],\"type\":\"primary\"}\n";

PrimaryScan SamplePrimaryScan() {
  PrimaryScan s;
  s.SetUnit("days");
  s.SetOperand(0.1f);
  s.SetEnabled(true);
  return s;
}
const char kPrimaryScanJson[] = "{\"enabled\":true,\"operand\":0.1,\"unit\":\"days\"}\n";

Container SampleContainer() {
  Container c;
  c.SetPushPoolId(4294967297);
  c.SetName("c");
  return c;
}
const char kContainerJson[] = "{\"name\":\"c\",\"push_pool_id\":4294967297}\n";

ContainerPrivilege SamplePrivilege() {
  ContainerPrivilege p;
  p.SetType("user");
  p.SetPrivilege("rw");
  p.SetName("u");
  return p;
}
const char kPrivilegeJson[] = "{\"name\":\"u\",\"privilege\":\"rw\",\"type\":\"user\"}\n";

CloudBucket SampleBucket() {
  CloudBucket b;
  b.SetPoolId(3);
  b.SetName("b");
  return b;
}
const char kBucketJson[] = "{\"name\":\"b\",\"pool_id\":3}\n";

CloudConnector SampleConnector() {
  CloudConnector c;
  c.SetSecretKey("SK");
  c.SetName("cc");
  c.SetAccessKey("AK");
  return c;
}
const char kConnectorJson[] = "{\"access_key\":\"AK\",\"name\":\"cc\",\"secret_key\":\"SK\"}\n";

Nas SampleNas() {
  Nas n;
  n.SetType("nfs");
  n.SetName("n");
  n.SetHost("h");
  return n;
}
const char kNasJson[] = "{\"host\":\"h\",\"name\":\"n\",\"type\":\"nfs\"}\n";

NasShare SampleShare() {
  NasShare s;
  s.SetPassword("pw");
  s.SetNasId(4294967298);
  s.SetName("s");
  return s;
}
const char kShareJson[] = "{\"name\":\"s\",\"nas_id\":4294967298,\"password\":\"pw\"}\n";

const char kUploadContent[] = "endpoint = x\n";
const char kUploadBody[] =
    "--{b}\r\nContent-Disposition: form-data; name=\"config_file\"; filename=\"bucket.cfg\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\nendpoint = x\n\r\n--{b}--\r\n";

// A fresh handle on the upload file for each run (a run closes its file).
std::shared_ptr<File> OpenUpload(const std::string& path) {
  auto f = File::Open(path);
  return f ? std::make_shared<File>(std::move(*f)) : nullptr;
}

// Every storage operation with its sample parameters and what it must send.
// Path parameters are distinct per position, every query setter of a list
// is called with a value of its own, and ShowPool's id holds a slash.
std::vector<OpCase> StorageOperations(const APIClient& c, const std::string& upload) {
  const auto* mounts = &c.MountsApi;
  const auto* pools = &c.PoolsApi;
  const auto* containers = &c.ContainersApi;
  const auto* buckets = &c.CloudBucketsApi;
  const auto* connectors = &c.CloudConnectorsApi;
  const auto* nas = &c.NasApi;
  const auto* shares = &c.NasSharesApi;
  const std::string M = "MountsApiService", P = "PoolsApiService", C = "ContainersApiService",
                    B = "CloudBucketsApiService", K = "CloudConnectorsApiService", N = "NasApiService",
                    S = "NasSharesApiService";
  return {
      // Mounts
      {M, "IndexMounts", [=](const Context& x) { return Result<MountCollection>(mounts->IndexMounts(x).Execute()); },
       "GET", "/mounts", kJson, kNone, true, "", 0},

      // Pools and primary scans
      {P, "CreatePool",
       [=](const Context& x) { return Result<Pool>(pools->CreatePool(x).PoolBody(SamplePoolUp()).Execute()); }, "POST",
       "/pools", kJson, kJson, true, kPoolUpJson, 422},
      {P, "CreatePrimaryScan",
       [=](const Context& x) {
         return Result<PrimaryScan>(pools->CreatePrimaryScan(x, "p1").PrimaryScanBody(SamplePrimaryScan()).Execute());
       },
       "POST", "/pools/p1/primary_scan", kJson, kJson, true, kPrimaryScanJson, 422},
      {P, "DestroyPool", [=](const Context& x) { return NoResult(pools->DestroyPool(x, "p1").Execute()); }, "DELETE",
       "/pools/p1", kNone, kNone, true, "", 0},
      {P, "DestroyPrimaryScan",
       [=](const Context& x) { return NoResult(pools->DestroyPrimaryScan(x, "p1").Execute()); }, "DELETE",
       "/pools/p1/primary_scan", kNone, kNone, true, "", 0},
      {P, "IndexPools",
       [=](const Context& x) {
         return Result<PoolCollection>(pools->IndexPools(x)
                                           .Limit(5)
                                           .Offset(10)
                                           .SortBy({"name", "-id"})
                                           .Id("i")
                                           .Name("n")
                                           .Comment("c")
                                           .Type_("primary")
                                           .Content("tape")
                                           .PrimaryId("pr")
                                           .Execute());
       },
       "GET",
       "/pools?comment=c&content=tape&id=i&limit=5&name=n&offset=10&primary_id=pr&sort_by=name%7C-id&type=primary",
       kJson, kNone, true, "", 0},
      {P, "MountPool", [=](const Context& x) { return Result<MountStatus>(pools->MountPool(x, "p1").Execute()); },
       "PUT", "/pools/p1/mount", kJson, kNone, true, "", 404},
      {P, "MountStatusPool",
       [=](const Context& x) { return Result<MountStatus>(pools->MountStatusPool(x, "p1").Execute()); }, "GET",
       "/pools/p1/mount", kJson, kNone, true, "", 404},
      {P, "ShowPool", [=](const Context& x) { return Result<Pool>(pools->ShowPool(x, "a/b").Execute()); }, "GET",
       "/pools/a%2Fb", kJson, kNone, true, "", 404},
      {P, "ShowPrimaryScan",
       [=](const Context& x) { return Result<PrimaryScan>(pools->ShowPrimaryScan(x, "p1").Execute()); }, "GET",
       "/pools/p1/primary_scan", kJson, kNone, true, "", 404},
      {P, "SyncPrimaryPool",
       [=](const Context& x) { return NoResult(pools->SyncPrimaryPool(x, "p1").Tx(0).Execute()); }, "POST",
       "/pools/p1/sync?tx=0", kNone, kNone, true, "", 0},
      {P, "UnmountPool", [=](const Context& x) { return Result<MountStatus>(pools->UnmountPool(x, "p1").Execute()); },
       "DELETE", "/pools/p1/mount", kJson, kNone, true, "", 404},
      {P, "UpdatePool",
       [=](const Context& x) { return Result<Pool>(pools->UpdatePool(x, "p1").PoolBody(SamplePoolUp()).Execute()); },
       "PUT", "/pools/p1", kJson, kJson, true, kPoolUpJson, 422},
      {P, "UpdatePrimaryScan",
       [=](const Context& x) {
         return Result<PrimaryScan>(pools->UpdatePrimaryScan(x, "p1").PrimaryScanBody(SamplePrimaryScan()).Execute());
       },
       "PUT", "/pools/p1/primary_scan", kJson, kJson, true, kPrimaryScanJson, 422},

      // Containers and container privileges
      {C, "CreateContainer",
       [=](const Context& x) {
         return Result<Container>(containers->CreateContainer(x).ContainerBody(SampleContainer()).Execute());
       },
       "POST", "/containers", kJson, kJson, true, kContainerJson, 422},
      {C, "CreateContainerPrivilege",
       [=](const Context& x) {
         return Result<ContainerPrivilege>(
             containers->CreateContainerPrivilege(x, "c1").ContainerPrivilegeBody(SamplePrivilege()).Execute());
       },
       "POST", "/containers/c1/container_privileges", kJson, kJson, true, kPrivilegeJson, 422},
      {C, "DestroyContainer",
       [=](const Context& x) { return NoResult(containers->DestroyContainer(x, "c1").Execute()); }, "DELETE",
       "/containers/c1", kNone, kNone, true, "", 0},
      {C, "DestroyContainerPrivilege",
       [=](const Context& x) { return NoResult(containers->DestroyContainerPrivilege(x, "c1", -3).Execute()); },
       "DELETE", "/containers/c1/container_privileges/-3", kNone, kNone, true, "", 0},
      {C, "IndexContainerPrivileges",
       [=](const Context& x) {
         return Result<ContainerPrivilegeCollection>(containers->IndexContainerPrivileges(x, "c1")
                                                         .Limit(5)
                                                         .Offset(10)
                                                         .SortBy({"name", "-id"})
                                                         .Id("i")
                                                         .Name("n")
                                                         .Privilege("rw")
                                                         .Type_("user")
                                                         .Execute());
       },
       "GET",
       "/containers/c1/container_privileges?id=i&limit=5&name=n&offset=10&privilege=rw&sort_by=name%7C-id&type=user",
       kJson, kNone, true, "", 0},
      {C, "IndexContainers",
       [=](const Context& x) {
         return Result<ContainerCollection>(containers->IndexContainers(x)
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
                                                .Execute());
       },
       "GET",
       "/containers?comment=c&guest_right=g&id=i&last_update=lu&limit=5&name=n&offset=10&quota_on_cache=qc"
       "&quota_total_size=qt&sort_by=name%7C-id&stat_size_on_cache=sc&stat_total_files=sf&stat_total_size=ss",
       kJson, kNone, true, "", 0},
      {C, "ShowContainer",
       [=](const Context& x) { return Result<Container>(containers->ShowContainer(x, "c 1").Execute()); }, "GET",
       "/containers/c%201", kJson, kNone, true, "", 404},
      {C, "ShowContainerPrivilege",
       [=](const Context& x) {
         return Result<ContainerPrivilege>(containers->ShowContainerPrivilege(x, "7", -3).Execute());
       },
       "GET", "/containers/7/container_privileges/-3", kJson, kNone, true, "", 404},
      {C, "UpdateContainer",
       [=](const Context& x) {
         return Result<Container>(containers->UpdateContainer(x, "c1").ContainerBody(SampleContainer()).Execute());
       },
       "PUT", "/containers/c1", kJson, kJson, true, kContainerJson, 422},
      {C, "UpdateContainerPrivilege",
       [=](const Context& x) {
         return Result<ContainerPrivilege>(containers->UpdateContainerPrivilege(x, "c1", 2147483647)
                                               .ContainerPrivilegeBody(SamplePrivilege())
                                               .Execute());
       },
       "PUT", "/containers/c1/container_privileges/2147483647", kJson, kJson, true, kPrivilegeJson, 422},

      // Cloud buckets, at top level, under their connector and under their pool
      {B, "CreateCloudBucket",
       [=](const Context& x) {
         return Result<CloudBucket>(buckets->CreateCloudBucket(x).CloudBucketBody(SampleBucket()).Execute());
       },
       "POST", "/cloud_buckets", kJson, kJson, true, kBucketJson, 422},
      {B, "DestroyCloudBucket",
       [=](const Context& x) { return NoResult(buckets->DestroyCloudBucket(x, "b1").Execute()); }, "DELETE",
       "/cloud_buckets/b1", kNone, kNone, true, "", 0},
      {B, "IndexCloudBuckets",
       [=](const Context& x) {
         return Result<CloudBucketCollection>(buckets->IndexCloudBuckets(x)
                                                  .Limit(5)
                                                  .Offset(10)
                                                  .SortBy({"name", "-id"})
                                                  .Id("i")
                                                  .CloudConnectorId("cc")
                                                  .PoolId("pi")
                                                  .Name("n")
                                                  .Location("eu")
                                                  .Price("pr")
                                                  .Execute());
       },
       "GET",
       "/cloud_buckets?cloud_connector_id=cc&id=i&limit=5&location=eu&name=n&offset=10&pool_id=pi&price=pr"
       "&sort_by=name%7C-id",
       kJson, kNone, true, "", 0},
      {B, "IndexCloudBucketsByCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucketCollection>(buckets->IndexCloudBucketsByCloudConnector(x, "k1")
                                                  .Limit(5)
                                                  .Offset(10)
                                                  .SortBy({"name", "-id"})
                                                  .Id("i")
                                                  .PoolId("pi")
                                                  .Name("n")
                                                  .Location("eu")
                                                  .Price("pr")
                                                  .Execute());
       },
       "GET",
       "/cloud_connectors/k1/cloud_buckets?id=i&limit=5&location=eu&name=n&offset=10&pool_id=pi&price=pr"
       "&sort_by=name%7C-id",
       kJson, kNone, true, "", 0},
      {B, "MountStatusCloudBucket",
       [=](const Context& x) { return Result<MountStatus>(buckets->MountStatusCloudBucket(x, "b1").Execute()); }, "GET",
       "/cloud_buckets/b1/mount", kJson, kNone, true, "", 404},
      {B, "MountStatusCloudBucketByCloudConnector",
       [=](const Context& x) {
         return Result<MountStatus>(buckets->MountStatusCloudBucketByCloudConnector(x, "k1", "b2").Execute());
       },
       "GET", "/cloud_connectors/k1/cloud_buckets/b2/mount", kJson, kNone, true, "", 404},
      {B, "ShowCloudBucket",
       [=](const Context& x) { return Result<CloudBucket>(buckets->ShowCloudBucket(x, "b1").Execute()); }, "GET",
       "/cloud_buckets/b1", kJson, kNone, true, "", 404},
      {B, "ShowCloudBucketByCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucket>(buckets->ShowCloudBucketByCloudConnector(x, "k1", "b2").Execute());
       },
       "GET", "/cloud_connectors/k1/cloud_buckets/b2", kJson, kNone, true, "", 404},
      {B, "SyncCloudBuckets",
       [=](const Context& x) { return Result<ActiveJobStatus>(buckets->SyncCloudBuckets(x, "k1").Execute()); }, "PUT",
       "/cloud_connectors/k1/cloud_buckets/-/sync", kJson, kNone, true, "", 0},
      {B, "SyncResultCloudBuckets",
       [=](const Context& x) {
         return Result<CloudBucketSimpleCollection>(buckets->SyncResultCloudBuckets(x, "k1").JobId("").Execute());
       },
       "GET", "/cloud_connectors/k1/cloud_buckets/-/sync?job_id=", kJson, kNone, true, "", 0},
      {B, "UpdateCloudBucket",
       [=](const Context& x) {
         return Result<CloudBucket>(buckets->UpdateCloudBucket(x, "b1").CloudBucketBody(SampleBucket()).Execute());
       },
       "PUT", "/cloud_buckets/b1", kJson, kJson, true, kBucketJson, 404},
      {B, "UpdateCloudBucketByCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucket>(
             buckets->UpdateCloudBucketByCloudConnector(x, "k1", "b2").CloudBucketBody(SampleBucket()).Execute());
       },
       "PUT", "/cloud_connectors/k1/cloud_buckets/b2", kJson, kJson, true, kBucketJson, 404},
      {B, "UpdateConfigFileCloudBucket",
       [=](const Context& x) {
         return Result<std::string>(
             buckets->UpdateConfigFileCloudBucket(x, "b1").ConfigFile(OpenUpload(upload)).Execute());
       },
       "PUT", "/cloud_buckets/b1/config_file", kJson, kMultipart, true, kUploadBody, 404},
      {B, "IndexCloudBucketsByPool",
       [=](const Context& x) {
         return Result<CloudBucketCollection>(buckets->IndexCloudBucketsByPool(x, "p1")
                                                  .Limit(5)
                                                  .Offset(10)
                                                  .SortBy({"name", "-id"})
                                                  .Id("i")
                                                  .CloudConnectorId("cc")
                                                  .Name("n")
                                                  .Location("eu")
                                                  .Price("pr")
                                                  .Execute());
       },
       "GET",
       "/pools/p1/cloud_buckets?cloud_connector_id=cc&id=i&limit=5&location=eu&name=n&offset=10&price=pr"
       "&sort_by=name%7C-id",
       kJson, kNone, true, "", 0},
      {B, "ShowCloudBucketByPool",
       [=](const Context& x) { return Result<CloudBucket>(buckets->ShowCloudBucketByPool(x, "p1", "b2").Execute()); },
       "GET", "/pools/p1/cloud_buckets/b2", kJson, kNone, true, "", 404},
      {B, "UpdateCloudBucketByPool",
       [=](const Context& x) {
         return Result<CloudBucket>(
             buckets->UpdateCloudBucketByPool(x, "p1", "b2").CloudBucketBody(SampleBucket()).Execute());
       },
       "PUT", "/pools/p1/cloud_buckets/b2", kJson, kJson, true, kBucketJson, 404},
      {B, "MountStatusCloudBucketByPool",
       [=](const Context& x) {
         return Result<MountStatus>(buckets->MountStatusCloudBucketByPool(x, "p1", "b2").Execute());
       },
       "GET", "/pools/p1/cloud_buckets/b2/mount", kJson, kNone, true, "", 404},

      // Cloud connectors
      {K, "CreateCloudConnector",
       [=](const Context& x) {
         return Result<CloudConnector>(
             connectors->CreateCloudConnector(x).CloudConnectorBody(SampleConnector()).Execute());
       },
       "POST", "/cloud_connectors", kJson, kJson, true, kConnectorJson, 422},
      {K, "DestroyCloudConnector",
       [=](const Context& x) { return NoResult(connectors->DestroyCloudConnector(x, "k1").Execute()); }, "DELETE",
       "/cloud_connectors/k1", kNone, kNone, true, "", 0},
      {K, "IndexCloudConnectors",
       [=](const Context& x) {
         return Result<CloudConnectorCollection>(connectors->IndexCloudConnectors(x)
                                                     .Limit(5)
                                                     .Offset(10)
                                                     .SortBy({"name", "-id"})
                                                     .Id("i")
                                                     .Name("n")
                                                     .Url("u")
                                                     .Provider("pv")
                                                     .Region("rg")
                                                     .AccessKey("ak")
                                                     .Execute());
       },
       "GET",
       "/cloud_connectors?access_key=ak&id=i&limit=5&name=n&offset=10&provider=pv&region=rg&sort_by=name%7C-id&url=u",
       kJson, kNone, true, "", 0},
      {K, "ShowCloudConnector",
       [=](const Context& x) { return Result<CloudConnector>(connectors->ShowCloudConnector(x, "k1").Execute()); },
       "GET", "/cloud_connectors/k1", kJson, kNone, true, "", 404},
      {K, "TestCloudConnector",
       [=](const Context& x) {
         return Result<ActiveJobStatus>(
             connectors->TestCloudConnector(x).CloudConnectorBody(SampleConnector()).Execute());
       },
       "PUT", "/cloud_connectors/-/test", kJson, kJson, true, kConnectorJson, 0},
      {K, "TestResultCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucketSimpleCollection>(connectors->TestResultCloudConnector(x).JobId("j1").Execute());
       },
       "GET", "/cloud_connectors/-/test?job_id=j1", kJson, kNone, true, "", 0},
      {K, "UpdateCloudConnector",
       [=](const Context& x) {
         return Result<CloudConnector>(
             connectors->UpdateCloudConnector(x, "k1").CloudConnectorBody(SampleConnector()).Execute());
       },
       "PUT", "/cloud_connectors/k1", kJson, kJson, true, kConnectorJson, 422},

      // NAS servers
      {N, "CreateNas", [=](const Context& x) { return Result<Nas>(nas->CreateNas(x).NasBody(SampleNas()).Execute()); },
       "POST", "/nas", kJson, kJson, true, kNasJson, 422},
      {N, "DestroyNas", [=](const Context& x) { return NoResult(nas->DestroyNas(x, "n1").Execute()); }, "DELETE",
       "/nas/n1", kNone, kNone, true, "", 0},
      {N, "IndexNas",
       [=](const Context& x) {
         return Result<NasCollection>(nas->IndexNas(x)
                                          .Limit(5)
                                          .Offset(10)
                                          .SortBy({"name", "-id"})
                                          .Id("i")
                                          .Name("n")
                                          .Comment("c")
                                          .Host("h")
                                          .Type_("nfs")
                                          .Price("pr")
                                          .Execute());
       },
       "GET", "/nas?comment=c&host=h&id=i&limit=5&name=n&offset=10&price=pr&sort_by=name%7C-id&type=nfs", kJson, kNone,
       true, "", 0},
      {N, "ShowNas", [=](const Context& x) { return Result<Nas>(nas->ShowNas(x, "n1").Execute()); }, "GET", "/nas/n1",
       kJson, kNone, true, "", 404},
      {N, "UpdateNas",
       [=](const Context& x) { return Result<Nas>(nas->UpdateNas(x, "n1").NasBody(SampleNas()).Execute()); }, "PUT",
       "/nas/n1", kJson, kJson, true, kNasJson, 422},

      // NAS shares, at top level, under their NAS server and under their pool
      {S, "CreateNasShareByNas",
       [=](const Context& x) {
         return Result<NasShare>(shares->CreateNasShareByNas(x, "n1").NasShareBody(SampleShare()).Execute());
       },
       "POST", "/nas/n1/nas_shares", kJson, kJson, true, kShareJson, 422},
      {S, "DestroyNasShare", [=](const Context& x) { return NoResult(shares->DestroyNasShare(x, "s1").Execute()); },
       "DELETE", "/nas_shares/s1", kNone, kNone, true, "", 0},
      {S, "DestroyNasShareByNas",
       [=](const Context& x) { return NoResult(shares->DestroyNasShareByNas(x, "n1", "s2").Execute()); }, "DELETE",
       "/nas/n1/nas_shares/s2", kNone, kNone, true, "", 0},
      {S, "IndexNasShares",
       [=](const Context& x) {
         return Result<NasShareCollection>(shares->IndexNasShares(x)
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
                                               .Execute());
       },
       "GET",
       "/nas_shares?id=i&limit=5&name=n&nas_id=ni&offset=10&options=o&path=pa&pool_id=pi&sort_by=name%7C-id"
       "&username=u",
       kJson, kNone, true, "", 0},
      {S, "IndexNasSharesByNas",
       [=](const Context& x) {
         return Result<NasShareCollection>(shares->IndexNasSharesByNas(x, "n1")
                                               .Limit(5)
                                               .Offset(10)
                                               .SortBy({"name", "-id"})
                                               .Id("i")
                                               .Name("n")
                                               .Path("pa")
                                               .Options("o")
                                               .Username("u")
                                               .PoolId("pi")
                                               .Execute());
       },
       "GET",
       "/nas/n1/nas_shares?id=i&limit=5&name=n&offset=10&options=o&path=pa&pool_id=pi&sort_by=name%7C-id&username=u",
       kJson, kNone, true, "", 0},
      {S, "MountStatusNasShare",
       [=](const Context& x) { return Result<MountStatus>(shares->MountStatusNasShare(x, "s1").Execute()); }, "GET",
       "/nas_shares/s1/mount", kJson, kNone, true, "", 404},
      {S, "MountStatusNasShareByNas",
       [=](const Context& x) { return Result<MountStatus>(shares->MountStatusNasShareByNas(x, "n1", "s2").Execute()); },
       "GET", "/nas/n1/nas_shares/s2/mount", kJson, kNone, true, "", 404},
      {S, "ShowNasShare", [=](const Context& x) { return Result<NasShare>(shares->ShowNasShare(x, "s1").Execute()); },
       "GET", "/nas_shares/s1", kJson, kNone, true, "", 404},
      {S, "ShowNasShareByNas",
       [=](const Context& x) { return Result<NasShare>(shares->ShowNasShareByNas(x, "n1", "s2").Execute()); }, "GET",
       "/nas/n1/nas_shares/s2", kJson, kNone, true, "", 404},
      {S, "TestNasShare",
       [=](const Context& x) {
         return Result<ActiveJobStatus>(shares->TestNasShare(x, "n1").NasShareBody(SampleShare()).Execute());
       },
       "PUT", "/nas/n1/nas_shares/-/test", kJson, kJson, true, kShareJson, 0},
      {S, "TestResultNasShare",
       [=](const Context& x) {
         return Result<ActiveJobStatus>(shares->TestResultNasShare(x, "n1").JobId("j1").Execute());
       },
       "GET", "/nas/n1/nas_shares/-/test?job_id=j1", kJson, kNone, true, "", 0},
      {S, "UpdateNasShare",
       [=](const Context& x) {
         return Result<NasShare>(shares->UpdateNasShare(x, "s1").NasShareBody(SampleShare()).Execute());
       },
       "PUT", "/nas_shares/s1", kJson, kJson, true, kShareJson, 422},
      {S, "UpdateNasShareByNas",
       [=](const Context& x) {
         return Result<NasShare>(shares->UpdateNasShareByNas(x, "n1", "s2").NasShareBody(SampleShare()).Execute());
       },
       "PUT", "/nas/n1/nas_shares/s2", kJson, kJson, true, kShareJson, 422},
      {S, "IndexNasSharesByPool",
       [=](const Context& x) {
         return Result<NasShareCollection>(shares->IndexNasSharesByPool(x, "p1")
                                               .Limit(5)
                                               .Offset(10)
                                               .SortBy({"name", "-id"})
                                               .Id("i")
                                               .Name("n")
                                               .Path("pa")
                                               .Options("o")
                                               .Username("u")
                                               .NasId("ni")
                                               .Execute());
       },
       "GET",
       "/pools/p1/nas_shares?id=i&limit=5&name=n&nas_id=ni&offset=10&options=o&path=pa&sort_by=name%7C-id&username=u",
       kJson, kNone, true, "", 0},
      {S, "ShowNasShareByPool",
       [=](const Context& x) { return Result<NasShare>(shares->ShowNasShareByPool(x, "p1", "s2").Execute()); }, "GET",
       "/pools/p1/nas_shares/s2", kJson, kNone, true, "", 404},
      {S, "UpdateNasShareByPool",
       [=](const Context& x) {
         return Result<NasShare>(shares->UpdateNasShareByPool(x, "p1", "s2").NasShareBody(SampleShare()).Execute());
       },
       "PUT", "/pools/p1/nas_shares/s2", kJson, kJson, true, kShareJson, 422},
      {S, "DestroyNasShareByPool",
       [=](const Context& x) { return NoResult(shares->DestroyNasShareByPool(x, "p1", "s2").Execute()); }, "DELETE",
       "/pools/p1/nas_shares/s2", kNone, kNone, true, "", 0},
      {S, "MountStatusNasShareByPool",
       [=](const Context& x) {
         return Result<MountStatus>(shares->MountStatusNasShareByPool(x, "p1", "s2").Execute());
       },
       "GET", "/pools/p1/nas_shares/s2/mount", kJson, kNone, true, "", 404},
  };
}

struct RequiredCase {
  std::string name;
  Execution run;  // builds the request without its required argument and executes it
  std::string message;
};

std::vector<RequiredCase> RequiredArguments(const APIClient& c) {
  const auto* pools = &c.PoolsApi;
  const auto* containers = &c.ContainersApi;
  const auto* buckets = &c.CloudBucketsApi;
  const auto* connectors = &c.CloudConnectorsApi;
  const auto* nas = &c.NasApi;
  const auto* shares = &c.NasSharesApi;
  const std::string pool = "poolBody is required and must be specified";
  const std::string scan = "primaryScanBody is required and must be specified";
  const std::string container = "containerBody is required and must be specified";
  const std::string privilege = "containerPrivilegeBody is required and must be specified";
  const std::string bucket = "cloudBucketBody is required and must be specified";
  const std::string connector = "cloudConnectorBody is required and must be specified";
  const std::string nasBody = "nasBody is required and must be specified";
  const std::string share = "nasShareBody is required and must be specified";
  const std::string job = "jobId is required and must be specified";
  return {
      {"CreatePool", [=](const Context& x) { return Result<Pool>(pools->CreatePool(x).Execute()); }, pool},
      {"UpdatePool", [=](const Context& x) { return Result<Pool>(pools->UpdatePool(x, "p1").Execute()); }, pool},
      {"CreatePrimaryScan",
       [=](const Context& x) { return Result<PrimaryScan>(pools->CreatePrimaryScan(x, "p1").Execute()); }, scan},
      {"UpdatePrimaryScan",
       [=](const Context& x) { return Result<PrimaryScan>(pools->UpdatePrimaryScan(x, "p1").Execute()); }, scan},
      {"SyncPrimaryPool", [=](const Context& x) { return NoResult(pools->SyncPrimaryPool(x, "p1").Execute()); },
       "tx is required and must be specified"},
      {"CreateContainer", [=](const Context& x) { return Result<Container>(containers->CreateContainer(x).Execute()); },
       container},
      {"UpdateContainer",
       [=](const Context& x) { return Result<Container>(containers->UpdateContainer(x, "c1").Execute()); }, container},
      {"CreateContainerPrivilege",
       [=](const Context& x) {
         return Result<ContainerPrivilege>(containers->CreateContainerPrivilege(x, "c1").Execute());
       },
       privilege},
      {"UpdateContainerPrivilege",
       [=](const Context& x) {
         return Result<ContainerPrivilege>(containers->UpdateContainerPrivilege(x, "c1", 1).Execute());
       },
       privilege},
      {"CreateCloudBucket",
       [=](const Context& x) { return Result<CloudBucket>(buckets->CreateCloudBucket(x).Execute()); }, bucket},
      {"UpdateCloudBucket",
       [=](const Context& x) { return Result<CloudBucket>(buckets->UpdateCloudBucket(x, "b1").Execute()); }, bucket},
      {"UpdateCloudBucketByCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucket>(buckets->UpdateCloudBucketByCloudConnector(x, "k1", "b2").Execute());
       },
       bucket},
      {"UpdateCloudBucketByPool",
       [=](const Context& x) { return Result<CloudBucket>(buckets->UpdateCloudBucketByPool(x, "p1", "b2").Execute()); },
       bucket},
      {"SyncResultCloudBuckets",
       [=](const Context& x) {
         return Result<CloudBucketSimpleCollection>(buckets->SyncResultCloudBuckets(x, "k1").Execute());
       },
       job},
      {"UpdateConfigFileCloudBucket",
       [=](const Context& x) { return Result<std::string>(buckets->UpdateConfigFileCloudBucket(x, "b1").Execute()); },
       "configFile is required and must be specified"},
      {"CreateCloudConnector",
       [=](const Context& x) { return Result<CloudConnector>(connectors->CreateCloudConnector(x).Execute()); },
       connector},
      {"UpdateCloudConnector",
       [=](const Context& x) { return Result<CloudConnector>(connectors->UpdateCloudConnector(x, "k1").Execute()); },
       connector},
      {"TestCloudConnector",
       [=](const Context& x) { return Result<ActiveJobStatus>(connectors->TestCloudConnector(x).Execute()); },
       connector},
      {"TestResultCloudConnector",
       [=](const Context& x) {
         return Result<CloudBucketSimpleCollection>(connectors->TestResultCloudConnector(x).Execute());
       },
       job},
      {"CreateNas", [=](const Context& x) { return Result<Nas>(nas->CreateNas(x).Execute()); }, nasBody},
      {"UpdateNas", [=](const Context& x) { return Result<Nas>(nas->UpdateNas(x, "n1").Execute()); }, nasBody},
      {"CreateNasShareByNas",
       [=](const Context& x) { return Result<NasShare>(shares->CreateNasShareByNas(x, "n1").Execute()); }, share},
      {"UpdateNasShare", [=](const Context& x) { return Result<NasShare>(shares->UpdateNasShare(x, "s1").Execute()); },
       share},
      {"UpdateNasShareByNas",
       [=](const Context& x) { return Result<NasShare>(shares->UpdateNasShareByNas(x, "n1", "s2").Execute()); }, share},
      {"UpdateNasShareByPool",
       [=](const Context& x) { return Result<NasShare>(shares->UpdateNasShareByPool(x, "p1", "s2").Execute()); },
       share},
      {"TestNasShare",
       [=](const Context& x) { return Result<ActiveJobStatus>(shares->TestNasShare(x, "n1").Execute()); }, share},
      {"TestResultNasShare",
       [=](const Context& x) { return Result<ActiveJobStatus>(shares->TestResultNasShare(x, "n1").Execute()); }, job},
  };
}

const char kErrorBody[] = R"({"messages":["bad <x>"],"details":{"name":[{"error":"blank"}]}})";

std::string Reason(int code) { return code == 404 ? "Not Found" : "Unprocessable Entity"; }
std::string StatusLine(int code) { return std::to_string(code) + " " + Reason(code); }

// An error answer of status code (404 or 422) with a JSON error body.
std::string ErrorAnswer(int code) {
  return kvtest::Answer(code, Reason(code), {{"Content-Type", "application/json"}}, kErrorBody);
}

// A model result with every field absent writes {}; text and no result give "".
bool EmptyResult(const std::string& result) { return result.empty() || result == "{}"; }

class StorageOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    client = NewAPIClient(NewConfiguration());
    base = Context::Background().WithValue(ContextServerVariables, ServerVariables{{"url", server.BaseURL()}});
    char dir_template[] = "/tmp/storage-ops-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir = dir_template;
    upload = dir + "/bucket.cfg";
    std::ofstream(upload) << kUploadContent;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }

  Context WithKey(std::string prefix) const {
    return base.WithValue(ContextAPIKeys, APIKeys{{"BearerAuth", APIKey{"k", std::move(prefix)}}});
  }

  // Runs one case against one scripted answer and gives the request it sent.
  std::pair<Outcome, kvtest::CapturedRequest> Exchange(const Execution& run, const Context& ctx, std::string answer) {
    const size_t before = server.RequestCount();
    server.Enqueue(std::move(answer));
    Outcome out = run(ctx);
    EXPECT_TRUE(server.WaitForRequests(before + 1));
    auto seen = server.Requests();
    EXPECT_EQ(seen.size(), before + 1);
    return {std::move(out), seen.size() > before ? seen[before] : kvtest::CapturedRequest{}};
  }

  // A success answer, the API key with a prefix: every column of the request.
  void CheckRequest(const OpCase& op) {
    auto [ok, r] = Exchange(op.run, WithKey("Pre"), kvtest::Answer(200, "OK"));
    EXPECT_FALSE(ok.error) << ok.error->Text();
    EXPECT_TRUE(EmptyResult(ok.result)) << ok.result;
    EXPECT_EQ(r.method, op.method);
    EXPECT_EQ(r.target, "/api/v2" + op.target);
    EXPECT_EQ(r.Header("Accept"), op.accept);
    std::optional<std::string> type = r.Header("Content-Type");
    std::string boundary;
    const std::string multipart = "multipart/form-data; boundary=";
    if (type && type->starts_with(multipart)) {
      boundary = type->substr(multipart.size());
      type = "multipart/form-data";
    }
    EXPECT_EQ(type, op.content_type);
    EXPECT_EQ(r.Header("Authorization"), op.api_key ? std::optional<std::string>("Pre k") : std::nullopt);
    std::string body = op.body;
    for (size_t at = body.find("{b}"); at != std::string::npos; at = body.find("{b}", at)) {
      body.replace(at, 3, boundary);
    }
    EXPECT_EQ(r.body, body);
  }

  // A status the operation does not declare, the API key without a prefix:
  // the error value keeps the body and the status text and holds no model.
  void CheckUndeclaredStatus(const OpCase& op) {
    const int undeclared = op.model_error == 404 ? 422 : 404;
    auto [bad, r] = Exchange(op.run, WithKey(""), ErrorAnswer(undeclared));
    EXPECT_EQ(r.target, "/api/v2" + op.target);
    EXPECT_EQ(r.Header("Authorization"), op.api_key ? std::optional<std::string>("k") : std::nullopt);
    ASSERT_TRUE(bad.error && bad.error->IsAPIError()) << undeclared;
    EXPECT_EQ(bad.error->Text(), StatusLine(undeclared));
    EXPECT_EQ(bad.error->AsAPIError()->Body(), kErrorBody);
    EXPECT_FALSE(bad.error->AsAPIError()->Model().has_value()) << undeclared << " read into a model";
    EXPECT_TRUE(EmptyResult(bad.result)) << bad.result;
    ASSERT_NE(bad.response, nullptr);
    EXPECT_EQ(bad.response->StatusCode, undeclared);
  }

  // The declared status, no API key in the call context: the body is read
  // into a ModelError.
  void CheckDeclaredStatus(const OpCase& op) {
    auto [declared, r] = Exchange(op.run, base, ErrorAnswer(op.model_error));
    EXPECT_EQ(r.Header("Authorization"), std::nullopt);
    ASSERT_TRUE(declared.error && declared.error->IsAPIError());
    const GenericOpenAPIError& api = *declared.error->AsAPIError();
    EXPECT_EQ(api.Error(), StatusLine(op.model_error));
    EXPECT_EQ(api.Body(), kErrorBody);
    const ModelError* model = api.ModelAs<ModelError>();
    ASSERT_NE(model, nullptr) << "no ModelError for " << op.model_error;
    EXPECT_EQ(model->GetMessages(), std::vector<std::string>{"bad <x>"});
    ASSERT_EQ(model->GetDetails().count("name"), 1u);
    EXPECT_EQ(model->GetDetails().at("name").at(0).GetError(), "blank");
    EXPECT_TRUE(EmptyResult(declared.result)) << declared.result;
  }

  kvtest::RawServer server;
  std::shared_ptr<APIClient> client;
  Context base;
  std::string dir;
  std::string upload;
};

TEST_F(StorageOperationsTest, EveryOperationOnTheWire) {
  const std::vector<OpCase> ops = StorageOperations(*client, upload);

  std::map<std::string, int> per_service;
  std::set<std::string> names;
  for (const OpCase& op : ops) {
    ++per_service[op.service];
    EXPECT_TRUE(names.insert(op.name).second) << op.name << " twice";
  }
  EXPECT_EQ(per_service, (std::map<std::string, int>{{"MountsApiService", 1},
                                                     {"PoolsApiService", 13},
                                                     {"ContainersApiService", 10},
                                                     {"CloudBucketsApiService", 17},
                                                     {"CloudConnectorsApiService", 7},
                                                     {"NasApiService", 5},
                                                     {"NasSharesApiService", 18}}));
  EXPECT_EQ(ops.size(), 71u);

  for (const OpCase& op : ops) {
    SCOPED_TRACE(op.service + "." + op.name);
    CheckRequest(op);
    CheckUndeclaredStatus(op);
    if (op.model_error != 0) CheckDeclaredStatus(op);
  }
}

TEST_F(StorageOperationsTest, MissingRequiredArgumentSendsNothing) {
  const Context ctx = WithKey("Pre");
  for (const RequiredCase& c : RequiredArguments(*client)) {
    SCOPED_TRACE(c.name);
    Outcome out = c.run(ctx);
    ASSERT_TRUE(out.error);
    EXPECT_FALSE(out.error->IsAPIError());
    EXPECT_EQ(out.error->Text(), c.message);
    EXPECT_EQ(out.response, nullptr);
    EXPECT_TRUE(EmptyResult(out.result)) << out.result;
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(StorageOperationsTest, IndexPoolsSendsOnlyTheSetQuery) {
  const auto* pools = &client->PoolsApi;
  struct Case {
    std::string what;
    ApiIndexPoolsRequest request;
    std::string target;
  };
  const Case cases[] = {
      {"no setter", pools->IndexPools(base), "/api/v2/pools"},
      {"a set zero", pools->IndexPools(base).Limit(0), "/api/v2/pools?limit=0"},
      {"two sort keys", pools->IndexPools(base).SortBy({"name", "id"}), "/api/v2/pools?sort_by=name%7Cid"},
      {"the front end's lookup", pools->IndexPools(base).Name("X").Type_("primary"),
       "/api/v2/pools?name=X&type=primary"},
  };
  for (const Case& c : cases) {
    const size_t before = server.RequestCount();
    EXPECT_FALSE(c.request.Execute().error) << c.what;
    ASSERT_EQ(server.RequestCount(), before + 1) << c.what;
    EXPECT_EQ(server.Requests().back().target, c.target) << c.what;
  }
}

// The two server-job reports differ: the connector test reports a bucket
// list without count, the share test a job status. The same answer shows it.
TEST_F(StorageOperationsTest, TestReportsHaveTheirOwnShapes) {
  const std::string report = R"({"job_id":"j","cloud_buckets":[{"id":4294967297,"name":"b"}],"count":1,"total":2})";
  const kvtest::HeaderList json = {{"Content-Type", "application/json"}};

  server.Enqueue(kvtest::Answer(200, "OK", json, report));
  Outcome buckets = Result<CloudBucketSimpleCollection>(
      client->CloudConnectorsApi.TestResultCloudConnector(base).JobId("j").Execute());
  ASSERT_FALSE(buckets.error) << buckets.error->Text();
  EXPECT_EQ(buckets.result, R"({"cloud_buckets":[{"id":4294967297,"name":"b"}]})");

  server.Enqueue(kvtest::Answer(200, "OK", json, report));
  Outcome job = Result<ActiveJobStatus>(client->NasSharesApi.TestResultNasShare(base, "n1").JobId("j").Execute());
  ASSERT_FALSE(job.error) << job.error->Text();
  EXPECT_EQ(job.result, R"({"job_id":"j","total":2})");
}

TEST_F(StorageOperationsTest, ConfigFileUploadReturnsTheAnswerText) {
  auto file = OpenUpload(upload);
  ASSERT_NE(file, nullptr);
  const std::string answer = R"({"stored": true})";
  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "application/json"}}, answer));
  ExecuteResult<std::string> out =
      client->CloudBucketsApi.UpdateConfigFileCloudBucket(base, "b1").ConfigFile(file).Execute();
  ASSERT_FALSE(out.error) << out.error->Text();
  EXPECT_EQ(out.result, answer);  // unparsed, whatever its type
  EXPECT_FALSE(file->IsOpen());   // the upload owns its file and closes it

  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find("Content-Disposition: form-data; name=\"config_file\"; filename=\"bucket.cfg\"\r\n"),
            std::string::npos)
      << seen[0].body;
  EXPECT_NE(seen[0].body.find(kUploadContent), std::string::npos) << seen[0].body;
}

}  // namespace
}  // namespace sdk

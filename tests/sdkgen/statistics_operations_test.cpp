// The nineteen operations of the statistics service on the wire, against a
// raw-capture loopback server (the shared wire-table harness): each is a GET
// under /statistics/ with every setter of its query subset called, Accept
// "application/json", the API key, no body, and no error model for any
// status. Then the statistics query: what each key sends, and the answers a
// facet comes back from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sdk/api_client.h"
#include "tests/fake/wire_table.h"

namespace sdk {
namespace {

using kvtest::Returns;

// Each operation takes its own fixed subset of the five query keys; a setter
// outside the subset does not exist.
template <class R>
concept HasQ = requires(const R& r) {
  r.Q(std::string());
};
template <class R>
concept HasFq = requires(const R& r) {
  r.Fq(std::vector<std::string>());
};
template <class R>
concept HasDateAttr = requires(const R& r) {
  r.DateAttr(std::string());
};
template <class R>
concept HasSort = requires(const R& r) {
  r.Sort(std::string());
};
template <class R>
concept HasLimit = requires(const R& r) {
  r.Limit(std::int32_t{});
};

template <class R>
constexpr bool kFileQuery = HasQ<R>&& HasFq<R>&& HasDateAttr<R> && !HasSort<R> && !HasLimit<R>;
template <class R>
constexpr bool kFullQuery = HasQ<R>&& HasFq<R>&& HasDateAttr<R>&& HasSort<R>&& HasLimit<R>;
template <class R>
constexpr bool kPlainQuery = HasQ<R>&& HasFq<R> && !HasDateAttr<R> && !HasSort<R> && !HasLimit<R>;

static_assert(kFileQuery<ApiStatisticsByDateRequest>);
static_assert(kFileQuery<ApiStatisticsBySizeRequest>);
static_assert(kFullQuery<ApiStatisticsByFileExtensionRequest>);
static_assert(kFullQuery<ApiStatisticsByGroupOwnerRequest>);
static_assert(kFullQuery<ApiStatisticsByUserOwnerRequest>);
static_assert(kFullQuery<ApiStatisticsByPrimaryNameRequest>);
static_assert(kFullQuery<ApiStatisticsByMetadataRequest>);
static_assert(kFullQuery<ApiStatisticsByPrimaryStorageRequest>);
static_assert(kFullQuery<ApiStatisticsByPrimaryCloudRequest>);
static_assert(kFullQuery<ApiStatisticsByPrimaryNasRequest>);
static_assert(kFullQuery<ApiStatisticsBySecondaryStorageRequest>);
static_assert(kFullQuery<ApiStatisticsBySecondaryCloudRequest>);
static_assert(kFullQuery<ApiStatisticsBySecondaryNasRequest>);
static_assert(kFullQuery<ApiStatisticsBySecondaryTapeRequest>);
static_assert(kPlainQuery<ApiStatisticsStorageRequest>);
static_assert(kPlainQuery<ApiStatisticsTaskByStatusRequest>);
static_assert(kPlainQuery<ApiStatisticsTaskByStorageRequest>);
static_assert(kPlainQuery<ApiStatisticsTaskByWorkflowRequest>);
static_assert(HasQ<ApiStatisticsTaskByMetadataRequest> && HasFq<ApiStatisticsTaskByMetadataRequest> &&
              !HasDateAttr<ApiStatisticsTaskByMetadataRequest> && HasSort<ApiStatisticsTaskByMetadataRequest> &&
              HasLimit<ApiStatisticsTaskByMetadataRequest>);

// Every setter of a row is called with these values; on the wire the keys
// come in byte order, each query-escaped.
const std::string kFile = "?date_attr=mtime&fq=a+b%7C%5Bc%5D&q=name%3Ax";                       // q, fq, date_attr
const std::string kFull = "?date_attr=mtime&fq=a+b%7C%5Bc%5D&limit=25&q=name%3Ax&sort=-count";  // all five
const std::string kPlain = "?fq=a+b%7C%5Bc%5D&q=name%3Ax";                                      // q, fq
const std::string kPlainSorted = "?fq=a+b%7C%5Bc%5D&limit=25&q=name%3Ax&sort=-count";           // q, fq, sort, limit

// Sets the setters of a request's subset (the subset each request has is
// checked above).
template <class R>
R Filled(R r) {
  r = r.Q("name:x").Fq({"a b", "[c]"});
  if constexpr (HasDateAttr<R>) r = r.DateAttr("mtime");
  if constexpr (HasSort<R>) r = r.Sort("-count");
  if constexpr (HasLimit<R>) r = r.Limit(25);
  return r;
}

// One operation: every one is a GET with Accept "application/json", the API
// key, no body and no Content-Type, and no error model for a status it does
// not declare (it declares none), so a row says only what differs.
kvtest::WireRow Row(std::string name, kvtest::WireRun run, std::string target) {
  using M = kvtest::ErrorModel;
  return {std::move(name),
          {"GET", "/api/v2/statistics/" + target, kvtest::kJson, kvtest::kNone, kvtest::kKey, kvtest::kNoBody},
          {{404, M::kNone}, {500, M::kNone}},
          std::move(run)};
}

// The nineteen operations: name, result type, path and query subset.
std::vector<kvtest::WireRow> StatisticsRows() {
  using C = const APIClient&;
  using X = const Context&;
  return {
      Row("StatisticsApi.StatisticsByDate",
          Returns<ByDateFacet>([](C c, X x) { return Filled(c.StatisticsApi.StatisticsByDate(x)).Execute(); }),
          "by_date" + kFile),
      Row("StatisticsApi.StatisticsBySize",
          Returns<BySizeFacet>([](C c, X x) { return Filled(c.StatisticsApi.StatisticsBySize(x)).Execute(); }),
          "by_size" + kFile),
      Row("StatisticsApi.StatisticsByFileExtension", Returns<ByFileExtensionFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByFileExtension(x)).Execute();
          }),
          "by_file_extension" + kFull),
      Row("StatisticsApi.StatisticsByGroupOwner", Returns<ByGroupOwnerFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByGroupOwner(x)).Execute();
          }),
          "by_group_owner" + kFull),
      Row("StatisticsApi.StatisticsByUserOwner", Returns<ByUserOwnerFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByUserOwner(x)).Execute();
          }),
          "by_user_owner" + kFull),
      Row("StatisticsApi.StatisticsByPrimaryName", Returns<ByPrimaryFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByPrimaryName(x)).Execute();
          }),
          "by_primary_name" + kFull),
      Row("StatisticsApi.StatisticsByMetadata",
          Returns<ByMetadataFacet>([](C c, X x) { return Filled(c.StatisticsApi.StatisticsByMetadata(x)).Execute(); }),
          "by_metadata" + kFull),
      Row("StatisticsApi.StatisticsByPrimaryStorage", Returns<ByPrimaryStorageFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByPrimaryStorage(x)).Execute();
          }),
          "by_primary_storage" + kFull),
      Row("StatisticsApi.StatisticsByPrimaryCloud", Returns<ByPrimaryCloudFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByPrimaryCloud(x)).Execute();
          }),
          "by_primary_cloud" + kFull),
      Row("StatisticsApi.StatisticsByPrimaryNas", Returns<ByPrimaryNasFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsByPrimaryNas(x)).Execute();
          }),
          "by_primary_nas" + kFull),
      Row("StatisticsApi.StatisticsBySecondaryStorage", Returns<BySecondaryStorageFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsBySecondaryStorage(x)).Execute();
          }),
          "by_secondary_storage" + kFull),
      Row("StatisticsApi.StatisticsBySecondaryCloud", Returns<BySecondaryCloudFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsBySecondaryCloud(x)).Execute();
          }),
          "by_secondary_cloud" + kFull),
      Row("StatisticsApi.StatisticsBySecondaryNas", Returns<BySecondaryNasFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsBySecondaryNas(x)).Execute();
          }),
          "by_secondary_nas" + kFull),
      Row("StatisticsApi.StatisticsBySecondaryTape", Returns<BySecondaryTapeFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsBySecondaryTape(x)).Execute();
          }),
          "by_secondary_tape" + kFull),
      Row("StatisticsApi.StatisticsStorage",
          Returns<StorageFacet>([](C c, X x) { return Filled(c.StatisticsApi.StatisticsStorage(x)).Execute(); }),
          "storage" + kPlain),
      Row("StatisticsApi.StatisticsTaskByMetadata", Returns<ByTaskMetadataFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsTaskByMetadata(x)).Execute();
          }),
          "task_by_metadata" + kPlainSorted),
      Row("StatisticsApi.StatisticsTaskByStatus", Returns<ByTaskStatusFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsTaskByStatus(x)).Execute();
          }),
          "task_by_status" + kPlain),
      Row("StatisticsApi.StatisticsTaskByStorage", Returns<ByTaskStorageFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsTaskByStorage(x)).Execute();
          }),
          "task_by_storage" + kPlain),
      Row("StatisticsApi.StatisticsTaskByWorkflow", Returns<ByTaskWorkflowFacet>([](C c, X x) {
            return Filled(c.StatisticsApi.StatisticsTaskByWorkflow(x)).Execute();
          }),
          "task_by_workflow" + kPlain),
  };
}

class StatisticsOperationsTest : public kvtest::WireTableTest {
 protected:
  // The request target one execution sent.
  template <class R>
  std::string TargetOf(const R& request) {
    const size_t before = server.RequestCount();
    auto out = request.Execute();
    EXPECT_FALSE(out.error) << out.error->Text();
    if (!server.WaitForRequests(before + 1) || server.RequestCount() != before + 1) return "<not sent once>";
    return server.Requests().back().target;
  }
};

TEST_F(StatisticsOperationsTest, EveryOperationOnTheWire) {
  const auto rows = StatisticsRows();
  ExpectOperations(rows, {{"StatisticsApi", 19}});
  CheckRows(rows);
}

// The query keys as the statistics query sends them: every slot set is sent,
// an empty text or list too; fq elements are joined with "|" and never split
// or escaped by the client; keys arrive in byte order.
TEST_F(StatisticsOperationsTest, QueryKeysAndValues) {
  const auto& api = client->StatisticsApi;
  const auto by_date = api.StatisticsByDate(plain);
  const auto by_extension = api.StatisticsByFileExtension(plain);
  const std::string date = "/api/v2/statistics/by_date";
  const std::string extension = "/api/v2/statistics/by_file_extension";
  struct Case {
    std::string what;
    std::string sent;
    std::string want;
  };
  const Case cases[] = {
      {"no setter", TargetOf(by_date), date},
      {"empty q", TargetOf(by_date.Q("")), date + "?q="},
      {"one fq element", TargetOf(by_date.Fq({"a"})), date + "?fq=a"},
      {"three fq elements", TargetOf(by_date.Fq({"a", "b", "c"})), date + "?fq=a%7Cb%7Cc"},
      {"empty fq list", TargetOf(by_date.Fq({})), date + "?fq="},
      {"empty first element", TargetOf(by_date.Fq({"", "a"})), date + "?fq=%7Ca"},
      {"empty last element", TargetOf(by_date.Fq({"a", ""})), date + "?fq=a%7C"},
      {"blanks and brackets stay in their element", TargetOf(by_date.Fq({"a b", "[c]"})), date + "?fq=a+b%7C%5Bc%5D"},
      {"a bar inside an element is not escaped", TargetOf(by_date.Fq({"a|b"})), date + "?fq=a%7Cb"},
      {"ampersand and equals sign stay in their element", TargetOf(by_date.Fq({"k=v&x", "y"})),
       date + "?fq=k%3Dv%26x%7Cy"},
      {"range filter", TargetOf(by_date.Fq({"size:[0 TO 100]", "owner:bob"})),
       date + "?fq=size%3A%5B0+TO+100%5D%7Cowner%3Abob"},
      {"keys in byte order, whatever the setter order", TargetOf(by_date.DateAttr("ctime").Fq({"f"}).Q("*")),
       date + "?date_attr=ctime&fq=f&q=%2A"},
      {"all five keys", TargetOf(by_extension.Sort("s").Q("q").Limit(3).DateAttr("d").Fq({"f"})),
       extension + "?date_attr=d&fq=f&limit=3&q=q&sort=s"},
      {"limit 0 is sent", TargetOf(by_extension.Limit(0)), extension + "?limit=0"},
      {"negative limit", TargetOf(by_extension.Limit(-1)), extension + "?limit=-1"},
      {"largest limit", TargetOf(by_extension.Limit(2147483647)), extension + "?limit=2147483647"},
      {"empty sort is sent", TargetOf(by_extension.Sort("")), extension + "?sort="},
      {"task statistics by metadata, all four keys",
       TargetOf(api.StatisticsTaskByMetadata(plain).Limit(0).Sort("").Fq({"a", "b"}).Q("x y")),
       "/api/v2/statistics/task_by_metadata?fq=a%7Cb&limit=0&q=x+y&sort="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.sent, c.want) << c.what;
}

// A setter gives a changed copy: the request it was called on keeps its own
// slots, and a second call of the same setter replaces the value.
TEST_F(StatisticsOperationsTest, SettersLeaveTheirRequestAlone) {
  const auto start = client->StatisticsApi.StatisticsBySecondaryTape(plain);
  const auto first = start.Sort("count");
  const auto second = first.Sort("-count");
  const std::string path = "/api/v2/statistics/by_secondary_tape";
  EXPECT_EQ(TargetOf(second), path + "?sort=-count");
  EXPECT_EQ(TargetOf(first), path + "?sort=count");
  EXPECT_EQ(TargetOf(start), path);
  EXPECT_EQ(TargetOf(second), path + "?sort=-count");  // a request runs again as often as asked
}

// The answers a facet comes from: a whole one, an empty body, a body of an
// unknown type, and one whose 32-bit sum overflows.
TEST_F(StatisticsOperationsTest, AnswersAndDecodingFailures) {
  const kvtest::HeaderList json = {{"Content-Type", "application/json"}};
  const auto request = client->StatisticsApi.StatisticsByDate(keyed);
  auto Written = [](const ByDateFacet& f) {
    auto text = f.MarshalJSON();
    return text ? *text : "<unwritable>";
  };

  const std::string whole = R"({"count":3,"in_cache":{"count":1,"cost":0.25},"file_size_sum":2147483647})";
  server.Enqueue(kvtest::Answer(200, "OK", json, whole));
  auto ok = request.Execute();
  ASSERT_FALSE(ok.error) << ok.error->Text();
  EXPECT_EQ(Written(ok.result), R"({"count":3,"file_size_sum":2147483647,"in_cache":{"cost":0.25,"count":1}})");

  server.Enqueue(kvtest::Answer(200, "OK", json, ""));
  auto empty = request.Execute();
  EXPECT_FALSE(empty.error);
  EXPECT_EQ(Written(empty.result), "{}");

  server.Enqueue(kvtest::Answer(200, "OK", {{"Content-Type", "text/plain"}}, whole));
  auto unknown = request.Execute();
  ASSERT_TRUE(unknown.error && unknown.error->IsAPIError());
  EXPECT_EQ(unknown.error->Text(), "undefined response type");
  EXPECT_EQ(Written(unknown.result), "{}");

  // The sum beyond 32 bits fails the decoding; the record comes back with
  // every other field, and the sum present and 0.
  const std::string too_big = R"({"count":3,"file_size_sum":3000000000,"less_1_week":{"count":2},"cost":1.5})";
  server.Enqueue(kvtest::Answer(200, "OK", json, too_big));
  auto overflow = request.Execute();
  ASSERT_TRUE(overflow.error && overflow.error->IsAPIError());
  EXPECT_NE(overflow.error->Text(), "200 OK");
  EXPECT_EQ(overflow.error->AsAPIError()->Body(), too_big);
  EXPECT_FALSE(overflow.error->AsAPIError()->Model().has_value());
  EXPECT_EQ(Written(overflow.result), R"({"cost":1.5,"count":3,"file_size_sum":0,"less_1_week":{"count":2}})");
  ASSERT_NE(overflow.response, nullptr);
  EXPECT_EQ(overflow.response->StatusCode, 200);
}

}  // namespace
}  // namespace sdk

// The storage target reader: what each typed text stands for (the node path
// sent), its scheme, host, path and pool value, or why it is refused, with no
// server involved.
#include "src/tasks/targets/target_url.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::tasks {
namespace {

struct Case {
  std::string typed;
  // "text|scheme|host|path|pool" (pool "-" when absent), or "error: ...".
  std::string want;
};

std::string Describe(const sdk::Expected<TargetUrl>& url) {
  if (!url) return "error: " + url.error().Text();
  return url->text + "|" + url->scheme + "|" + url->host + "|" + url->path + "|" + url->pool.value_or("-");
}

TEST(TargetUrl, ReadsEveryForm) {
  const Case cases[] = {
      // Without scheme: the written kal:// form, path as typed when it may
      // stand in a URL, else escaped again with upper-case hex.
      {"cont/dir/a b", "kal://cont/dir/a%20b|kal|cont|/dir/a b|-"},
      {"cont/dir/a%20b", "kal://cont/dir/a%20b|kal|cont|/dir/a b|-"},
      {"cont/a b%20c", "kal://cont/a%20b%20c|kal|cont|/a b c|-"},
      {"cont/dir/a|b", "kal://cont/dir/a%7Cb|kal|cont|/dir/a|b|-"},
      {"cont/é", "kal://cont/%C3%A9|kal|cont|/é|-"},
      {"cont/it's(1)!*", "kal://cont/it's(1)!*|kal|cont|/it's(1)!*|-"},
      {"cont/it's a", "kal://cont/it%27s%20a|kal|cont|/it's a|-"},
      // An escaped "/" stays escaped when the path is escaped again.
      {"cont/a%2Fb c", "kal://cont/a%2Fb%20c|kal|cont|/a/b c|-"},
      {"é/x", "kal://%C3%A9/x|kal|é|/x|-"},
      {"cont", "kal://cont|kal|cont||-"},
      {"///kal://p/x", "kal://p/x|kal|p|/x|-"},
      {"//cont/x", "kal://cont/x|kal|cont|/x|-"},
      // Nothing typed is dropped: fragment and bare "?" are kept.
      {"cont/x#frag", "kal://cont/x#frag|kal|cont|/x|-"},
      {"cont/x?", "kal://cont/x?|kal|cont|/x|-"},
      {"cont/x y?pool=a b", "kal://cont/x%20y?pool=a b|kal|cont|/x y|a b"},
      // The query: split at "&" only, first pool value, query-decoded.
      {"cont/x?pool=1&pool=2", "kal://cont/x?pool=1&pool=2|kal|cont|/x|1"},
      {"cont/x?pool=1;x", "kal://cont/x?pool=1;x|kal|cont|/x|1;x"},
      {"kal://c/x?other=1&pool=my+pool%21", "kal://c/x?other=1&pool=my+pool%21|kal|c|/x|my pool!"},
      {"kal://c/x?pool=7", "kal://c/x?pool=7|kal|c|/x|7"},
      // With a scheme: kept as typed; the scheme compared in lower case.
      {"KAL://c/x", "KAL://c/x|kal|c|/x|-"},
      {"kal://c/a b", "kal://c/a b|kal|c|/a b|-"},
      {"kal://team@site/x", "kal://team@site/x|kal|team@site|/x|-"},
      {"kal://host:99/x", "kal://host:99/x|kal|host:99|/x|-"},
      {"kal-cloud://conn/bucket/x", "kal-cloud://conn/bucket/x|kal-cloud|conn|/bucket/x|-"},
      {"kal-nas://nas/share/x?pool=3", "kal-nas://nas/share/x?pool=3|kal-nas|nas|/share/x|3"},
      {"kal-cloud://conn", "kal-cloud://conn|kal-cloud|conn||-"},
      // Other schemes are read but not resolved.
      {"s3://b/x", "s3://b/x|s3|b|/x|-"},
      {"c1:data/x", "c1:data/x|c1||data/x|-"},
      {"s3:x?pool=2", "s3:x?pool=2|s3||x|2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ReadTargetUrl(c.typed)), c.want) << c.typed;
}

TEST(TargetUrl, RefusesBadTextsBeforeAnyLookup) {
  const Case cases[] = {
      {"a b/x", R"(error: parse "kal://a%20b/x": invalid URL escape "%20")"},
      {"a|b/x", R"(error: parse "kal://a%7Cb/x": invalid URL escape "%7C")"},
      {"cont/dir/100%", R"(error: parse "cont/dir/100%": invalid URL escape "%")"},
      {"cont/dir/%zz", R"(error: parse "cont/dir/%zz": invalid URL escape "%zz")"},
      {"1c:data/x", R"(error: parse "1c:data/x": first path segment in URL cannot contain colon)"},
      {":x", R"(error: parse ":x": missing protocol scheme)"},
      {"kal://a b/x", R"(error: parse "kal://a b/x": invalid character " " in host name)"},
      {"cont/x#%", R"(error: parse "cont/x#%": invalid URL escape "%")"},
      // No storage name: never a lookup with an empty name.
      {"kal:cont/x", R"(error: parse "kal:cont/x": missing storage name)"},
      {"", R"(error: parse "kal://": missing storage name)"},
      {"///", R"(error: parse "kal://": missing storage name)"},
      {"?pool=3", R"(error: parse "kal://?pool=3": missing storage name)"},
      {"kal-cloud:x", R"(error: parse "kal-cloud:x": missing storage name)"},
      {"kal-nas:///share/x", R"(error: parse "kal-nas:///share/x": missing storage name)"},
      // A pool value is never empty nor dropped.
      {"cont/x?pool=", R"(error: parse "kal://cont/x?pool=": empty pool value)"},
      {"cont/x?pool", R"(error: parse "kal://cont/x?pool": empty pool value)"},
      {"kal://c/x?pool=%zz", R"(error: parse "kal://c/x?pool=%zz": invalid URL escape "%zz")"},
      {"kal://c/x?a=%&pool=1", R"(error: parse "kal://c/x?a=%&pool=1": invalid URL escape "%")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ReadTargetUrl(c.typed)), c.want) << c.typed;
}

}  // namespace
}  // namespace kv::tasks

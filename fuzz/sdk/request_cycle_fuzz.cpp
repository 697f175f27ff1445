// Any bytes as a server's answer, run through the whole request cycle of a
// few operations with results of different kinds against an HTTP client in
// memory. The input: the first byte picks the operation, the second the
// status code, then header lines ("Name: value") up to an empty line, then
// the body (no empty line: no headers, all of it is the body).
//
// Checks that no fault escapes (an exception would end the process), that
// every outcome keeps the answer, that a status outside 2xx is an error, and
// that a downloaded file holds the body and is the only file left behind
// (an empty body gives no file and an empty result).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_check.h"
#include "sdk/api_client.h"
#include "sdk/core/temp_file.h"
#include "tests/support/fake_http_client.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own for downloaded answers, removed at exit.
class OwnFolder {
 public:
  OwnFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "kv-fuzz-request-XXXXXX").string();
    FUZZ_CHECK(!ec && mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~OwnFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  const fs::path& path() const { return path_; }
  bool Empty() const {
    std::error_code ec;
    return fs::is_empty(path_, ec) && !ec;
  }

 private:
  fs::path path_;
};

const OwnFolder& Folder() {
  static const OwnFolder folder;
  return folder;
}

constexpr int kCodes[] = {200, 201, 202, 204, 206, 299, 301, 304, 400, 401, 403, 404, 409, 422, 429, 500, 503, 999};

sdk::HttpResponse Answer(int code, std::string_view rest) {
  sdk::HttpResponse response = kv::test::MakeResponse(code);
  const size_t end = rest.find("\n\n");
  if (end == std::string_view::npos) {
    response.Body = std::string(rest);
    return response;
  }
  std::string_view head = rest.substr(0, end);
  response.Body = std::string(rest.substr(end + 2));
  while (!head.empty()) {
    const size_t eol = head.find('\n');
    std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
    const size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    response.Header.AddRaw(std::string(name), std::string(value));
  }
  return response;
}

// What every outcome must show: the answer it came from, and an error for a
// status outside 2xx.
template <class Outcome>
void CheckOutcome(const Outcome& out, const sdk::HttpResponse& answer) {
  FUZZ_CHECK(out.response != nullptr);
  FUZZ_CHECK(out.response->StatusCode == answer.StatusCode && out.response->Body == answer.Body);
  if (answer.StatusCode < 200 || answer.StatusCode > 299) FUZZ_CHECK(out.error.has_value());
}

void Run(uint8_t op, const sdk::HttpResponse& answer) {
  auto http = std::make_shared<kv::test::FakeHttpClient>();
  http->Answer(answer);
  auto cfg = sdk::NewConfiguration();
  cfg->HTTPClient = http;
  cfg->TempFolder = Folder().path().string();
  auto client = sdk::NewAPIClient(cfg);
  const sdk::Context ctx = sdk::Context::Background();

  switch (op % 6) {
    case 0: {  // a model
      auto out = client->PoolsApi.ShowPool(ctx, "7").Execute();
      CheckOutcome(out, answer);
      if (!out.error) FUZZ_CHECK(out.result.MarshalJSON().has_value());
      break;
    }
    case 1: {  // a list of models
      auto out = client->ReferenceFilesApi.IndexReferenceFiles(ctx).Execute();
      CheckOutcome(out, answer);
      break;
    }
    case 2: {  // text, after uploading a file
      auto upload = sdk::File::CreateTemp("upload-", Folder().path().string());
      FUZZ_CHECK(upload.has_value() && !upload->WriteAll("key = value\n") && !upload->Rewind());
      const std::string name = upload->Name();
      auto file = std::make_shared<sdk::File>(std::move(*upload));
      auto out = client->CloudBucketsApi.UpdateConfigFileCloudBucket(ctx, "b1").ConfigFile(file).Execute();
      CheckOutcome(out, answer);
      std::error_code ec;
      fs::remove(name, ec);
      break;
    }
    case 3: {  // a file, downloaded into the temporary folder
      auto out = client->SystemsApi.DownloadResetVars(ctx).ResetForm(sdk::Reset()).Execute();
      CheckOutcome(out, answer);
      if (!out.error) {
        // An empty body makes no file.
        FUZZ_CHECK((out.result != nullptr) == !answer.Body.empty());
      }
      if (out.result) {
        const std::string name = out.result->Name();
        if (!out.error) {
          FUZZ_CHECK(!out.result->Rewind());
          const sdk::Expected<std::string> bytes = out.result->ReadAll();
          FUZZ_CHECK(bytes.has_value() && *bytes == answer.Body);
        }
        std::error_code ec;  // the caller owns the file
        fs::remove(name, ec);
      }
      break;
    }
    case 4: {  // a one-of
      auto out = client->TapeDrivesApi.IndexTapeDriveDevices(ctx, "lib1").Execute();
      CheckOutcome(out, answer);
      // A result read holds one member; an empty body leaves it empty.
      if (!out.error) FUZZ_CHECK((out.result.GetActualInstance().index() != 0) == !answer.Body.empty());
      break;
    }
    default: {  // no result
      auto out = client->PoolsApi.DestroyPool(ctx, "7").Execute();
      CheckOutcome(out, answer);
      break;
    }
  }
  // Nothing is left behind: no file of a failed download, no stray file.
  FUZZ_CHECK(Folder().Empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int code = kCodes[data[1] % std::size(kCodes)];
  Run(data[0], Answer(code, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2)));
  return 0;
}

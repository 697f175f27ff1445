// Runs a fuzz target's entry point once per input file, for the builds that
// are not linked with libFuzzer: CTest replays the seeds and the inputs that
// once failed this way.
//
//   fuzz_<name> [--require] PATH...
//
// A PATH that is a folder gives every regular file in it (not those of its
// sub-folders, nor hidden ones), in name order; a file gives itself. A
// missing PATH is passed over, unless --require stands before it: then it
// must exist and hold at least one input. Prints how many inputs it ran. A
// fault in the target ends the run (a sanitizer report, or the trap of a
// failed check).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as with libFuzzer: a target that defines it is set up once.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The inputs a path gives, or false when it is missing (or unreadable).
bool ListInputs(const fs::path& path, std::vector<fs::path>& out) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    out.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, ec)) return false;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) continue;
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) return false;
  std::sort(files.begin(), files.end());
  out.insert(out.end(), files.begin(), files.end());
  return true;
}

bool RunOne(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "%s: cannot read the file\n", path.c_str());
    return false;
  }
  // A buffer of exactly the input's size, so that AddressSanitizer sees a
  // read past its end.
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.get());
  LLVMFuzzerTestOneInput(data.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  const char* self = argc > 0 ? argv[0] : "fuzz";
  std::vector<fs::path> inputs;
  bool require = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--require") {
      require = true;
      continue;
    }
    if (arg.starts_with("-")) {
      std::fprintf(stderr, "usage: %s [--require] PATH...\n", self);
      return 2;
    }
    const size_t before = inputs.size();
    const bool found = ListInputs(arg, inputs);
    if (require && (!found || inputs.size() == before)) {
      std::fprintf(stderr, "%s: %s: %s\n", self, argv[i], found ? "holds no input" : "missing");
      return 1;
    }
    require = false;
  }
  for (const fs::path& path : inputs) {
    if (!RunOne(path)) return 1;
  }
  std::printf("%s: ran %zu inputs\n", self, inputs.size());
  return 0;
}

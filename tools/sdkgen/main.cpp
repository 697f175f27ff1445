// sdkgen: turns the API description (sdk/api/*.yaml) into the sdk's C++
// models and operations.
//
//   sdkgen <api folder> <output root>         writes <output root>/sdk/*.h|cpp
//   sdkgen --list <api folder> <output root>  prints the files it would write
//
// A file is written only when its content changes. Problems of the
// description are printed one per line, each naming its place, and the exit
// status is 1.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "api_emitter.h"
#include "description.h"
#include "generated_files.h"
#include "model_emitter.h"

namespace {

int Usage() {
  std::fputs("usage: sdkgen [--list] <api folder> <output root>\n", stderr);
  return 2;
}

int Fail(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) std::fprintf(stderr, "sdkgen: %s\n", e.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool list = !args.empty() && args[0] == "--list";
  if (list) args.erase(args.begin());
  if (args.size() != 2) return Usage();

  std::vector<std::string> errors;
  auto description = sdkgen::ReadDescription(std::string(args[0]), errors);
  if (!description) return Fail(errors);

  std::vector<sdkgen::GeneratedFile> files = sdkgen::EmitModels(*description);
  for (auto& f : sdkgen::EmitApis(*description)) files.push_back(std::move(f));

  if (list) {
    for (const auto& f : files) std::printf("%s\n", f.path.c_str());
    return 0;
  }
  if (!sdkgen::WriteGeneratedFiles(std::string(args[1]), files, errors)) return Fail(errors);
  return 0;
}

// The generated files: their first line, and writing them so that a file
// whose content did not change keeps its time stamp (nothing that includes
// it is rebuilt).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sdkgen {

struct GeneratedFile {
  std::string path;  // relative to the output root: "sdk/model_pool.h"
  std::string content;
};

// The first line of every generated file; `source` names what it was made
// from ("sdk/api/pools.yaml").
std::string GeneratedMarker(const std::string& source);

// Writes every file whose content differs from what is on disk (through a
// temporary file and a rename), then removes the files of the output folder
// that an earlier run generated and this run did not. Gives false and fills
// errors when a file cannot be written.
bool WriteGeneratedFiles(const std::filesystem::path& root, const std::vector<GeneratedFile>& files,
                         std::vector<std::string>& errors);

}  // namespace sdkgen

// How names of the description become C++ names.
#pragma once

#include <string>
#include <string_view>

namespace sdkgen {

// Splits at '_' and writes each part with its first letter in upper case:
// "job_id" gives "JobId", "jobId" gives "JobId".
std::string UpperCamel(std::string_view name);
// UpperCamel with the first letter in lower case: "pool_id" gives "poolId".
std::string LowerCamel(std::string_view name);
// Lower case words joined by '_': "TaskExecution" gives "task_execution",
// "APIKey" "api_key", "jobId" "job_id", "a-b" "a_b". Characters that cannot
// be part of an identifier become '_'; the result may be empty or start with
// a digit.
std::string SnakeCase(std::string_view name);

bool IsIdentifier(std::string_view name);
// A C++ keyword, an alternative token or a standard macro name that would
// break a declaration ("errno", "NULL").
bool IsReservedWord(std::string_view name);
// A name of the sdk's internals as generated code writes it, fully qualified
// ("::sdk::internal::MatchKey"). Generated names live in namespace sdk, so
// they can never meet these.
std::string Internal(std::string_view name);

// s as a C++ string literal, quotes included.
std::string CppString(std::string_view s);

}  // namespace sdkgen

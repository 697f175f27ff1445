/*
 * Walks the arguments from the left, storing each option's value in the set, and returns what is
 * left once the options end. The first error stops the walk at once. The environment is applied
 * only after the whole walk, when it is known which options the command line gave.
 */
#include "src/cli/parser.h"

namespace kv::cli {

sdk::Expected<std::vector<std::string>> ParseOptions(OptionSet& options, std::span<const std::string> args,
                                                     const EnvLookup& env, bool* ended_by_dashes) {
  if (ended_by_dashes != nullptr) *ended_by_dashes = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      if (ended_by_dashes != nullptr) *ended_by_dashes = true;
      // Steps past the "--" so that it is not among the returned arguments.
      ++i;
      break;
    }
    std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return sdk::Unexpected("bad flag syntax: " + std::string(arg));
    }
    // Only the first "=" separates: "--name=a=b" gives the name "name" and the text "a=b", and
    // "--name=" gives an empty text.
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    OptionValue* option = options.Find(name);
    if (option == nullptr) return sdk::Unexpected("flag provided but not defined: -" + std::string(name));

    std::string_view text;
    if (eq != std::string_view::npos) {
      text = body.substr(eq + 1);
    } else if (!option->option->TakesValue()) {
      text = "true";
    } else if (i + 1 < args.size()) {
      // Taken without a look at its form, so "--priority -5" reads -5 as the value.
      text = args[++i];
    } else {
      return sdk::Unexpected("flag needs an argument: -" + std::string(name));
    }
    if (auto error = options.SetFromCommandLine(*option, name, text)) return sdk::Unexpected(*error);
  }
  if (auto error = options.ApplyEnvironment(env)) return sdk::Unexpected(*error);
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

}  // namespace kv::cli

/*
 * Builds a help page as plain text from the declared commands and options, and writes it to the
 * context's console. HelpText collects titled sections, drops the optional ones that have nothing
 * to show, and joins the rest with blank lines. Commands and options pass the hidden check, become
 * two-column rows, are sorted into groups by AddRow and laid out by RenderGroups. Defaults are
 * taken from the option definitions, so values parsed on this run don't change the page.
 */
#include "src/cli/help.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace kv::cli {
namespace {

// One line of a two-column listing, and the listing's groups by category.
struct Row {
  std::string left;
  std::string right;
};
struct Group {
  std::string category;
  std::vector<Row> rows;
};

// Finds the category's group by a linear search, so a category met again later still gets its rows
// under the one heading it already has.
void AddRow(std::vector<Group>& groups, const std::string& category, Row row) {
  auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.category == category; });
  // Inserting may move the vector's storage, so `it` is taken anew from what insert returns before
  // the row is added.
  if (it == groups.end()) {
    // Rows without a category come first, the others in the order met.
    it = category.empty() ? groups.insert(groups.begin(), Group{category, {}})
                          : groups.insert(groups.end(), {category, {}});
  }
  it->rows.push_back(std::move(row));
}

std::string RenderGroups(const std::vector<Group>& groups) {
  // One width serves all groups, so the right-hand column lines up across categories and not just
  // within one.
  size_t width = 0;
  for (const auto& group : groups) {
    for (const auto& row : group.rows) width = std::max(width, row.left.size());
  }
  std::string out;
  for (const auto& group : groups) {
    if (!out.empty()) out += '\n';
    if (!group.category.empty()) out += "   " + group.category + ":\n";
    for (const auto& row : group.rows) {
      std::string line = "   " + row.left;
      // The gap is at least two spaces: with left texts of 4 and 10 characters the width is 10,
      // and they get 8 and 2 spaces. A row without a right-hand text ends at its left text, with
      // no trailing padding.
      if (!row.right.empty()) line += std::string(width - row.left.size() + 2, ' ') + row.right;
      out += line + '\n';
    }
  }
  return out;
}

// Continuation lines of a multi-line text line up under its first line.
std::string Indent(std::string_view text) {
  std::string out = "   ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "   ";
  }
  // The closing newline matters to HelpText: every section body ends in one, so a single extra
  // newline between sections makes a blank line.
  return out + '\n';
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The default shown for an option: its default text, else a value that says
// something (an "on" switch, a non-empty text or list, any number).
std::string DefaultOf(const Option& option) {
  if (!option.default_text.empty()) return option.default_text;
  // An empty result means "show no default" to OptionRow, so a switch that is off gets no default
  // note, while a number is shown even when it is 0.
  if (auto* kind = std::get_if<BoolKind>(&option.kind)) return kind->value ? "true" : "";
  if (auto* kind = std::get_if<TextKind>(&option.kind)) return kind->value.empty() ? "" : Quoted(kind->value);
  if (auto* kind = std::get_if<IntKind>(&option.kind)) return std::to_string(kind->value);
  if (auto* kind = std::get_if<Int64Kind>(&option.kind)) return std::to_string(kind->value);
  if (auto* kind = std::get_if<TextListKind>(&option.kind)) {
    std::string out;
    for (const auto& value : kind->value) out += (out.empty() ? "" : ", ") + Quoted(value);
    return out;
  }
  // A custom kind ends here: its value has no text form in this layer, so its default appears only
  // when the option sets default_text.
  return "";
}

// An int option "priority" with alias "p", usage "task priority", value 0 and variable KV_P gives
// "--priority value, -p value" on the left and "task priority (default: 0) [$KV_P]" on the right.
Row OptionRow(const Option& option) {
  Row row;
  for (const auto& name : option.Names()) {
    if (!row.left.empty()) row.left += ", ";
    row.left += (name.size() == 1 ? "-" : "--") + name;
    if (option.TakesValue()) row.left += " value";
  }
  row.right = option.usage;
  auto append = [&](const std::string& part) {
    if (!row.right.empty()) row.right += ' ';
    row.right += part;
  };
  if (std::string value = DefaultOf(option); !value.empty()) append("(default: " + value + ")");
  if (!option.env_vars.empty()) {
    std::string vars;
    for (const auto& var : option.env_vars) vars += (vars.empty() ? "$" : ", $") + var;
    append("[" + vars + "]");
  }
  return row;
}

Row CommandRow(const Command& command) {
  Row row{command.name, command.usage};
  for (const auto& alias : command.aliases) row.left += ", " + alias;
  return row;
}

// For an application "kv" with visible commands this gives "kv [global options] command [command
// options] [arguments...]". A level whose commands are all hidden reads as if it had none.
std::string DefaultUsage(const Command& level, std::string_view path, bool is_app) {
  std::string usage(path);
  usage += is_app ? " [global options]" : "";
  bool has_commands = std::any_of(level.commands.begin(), level.commands.end(), [](auto& c) { return !c.hidden; });
  if (has_commands) usage += " command";
  return usage + " [command options] [arguments...]";
}

}  // namespace

std::string HelpText(const Command& level, std::string_view path, const App* app) {
  std::vector<std::string> sections;
  auto add = [&](const std::string& title, const std::string& body) { sections.push_back(title + ":\n" + body); };

  add("NAME", Indent(std::string(path) + (level.usage.empty() ? "" : " - " + level.usage)));
  add("USAGE", Indent(level.usage_text.empty() ? DefaultUsage(level, path, app != nullptr) : level.usage_text));
  if (app && !app->version.empty()) add("VERSION", Indent(app->version));
  if (!level.description.empty()) add("DESCRIPTION", Indent(level.description));

  std::vector<Group> commands;
  for (const auto& command : level.commands) {
    // Hidden entries are dropped before grouping, so a category that holds nothing else leaves no
    // empty heading, and a level with only hidden commands gets no COMMANDS section.
    if (!command.hidden) AddRow(commands, command.category, CommandRow(command));
  }
  if (!commands.empty()) add("COMMANDS", RenderGroups(commands));

  std::vector<Group> options;
  for (const auto& option : level.options) {
    if (!option.hidden) AddRow(options, option.category, OptionRow(option));
  }
  if (!options.empty()) add(app ? "GLOBAL OPTIONS" : "OPTIONS", RenderGroups(options));

  if (app && !app->notice.empty()) add("NOTICE", Indent(app->notice));

  std::string out;
  for (const auto& section : sections) out += (out.empty() ? "" : "\n") + section;
  return out;
}

void ShowHelp(const Context& context) {
  // A context without a parent is the application level. Passing the app there, and null
  // elsewhere, is what switches on the version, the notice and the "global options" wording.
  const App* app = context.parent() == nullptr ? &context.app() : nullptr;
  context.console().Out() << HelpText(context.command(), context.path(), app);
}

}  // namespace kv::cli

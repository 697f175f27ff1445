#include "sdk/core/xml_json.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/excerpt.h"
#include "sdk/core/json_reader.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/text_classes.h"

namespace sdk::internal {
namespace {

constexpr int kMaxDepth = JsonReader::kMaxDepth;

bool IsNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }

bool IsXmlName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// The element's own text: its text and CDATA children joined.
std::string ElementText(const pugi::xml_node& el) {
  std::string text;
  for (const pugi::xml_node& child : el.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

// name with each byte that is not part of valid UTF-8 replaced by U+FFFD, as
// the JSON writer writes it.
std::string AsUtf8(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    const size_t n = ValidUtf8Length(name);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      name.remove_prefix(1);
    } else {
      out.append(name.substr(0, n));
      name.remove_prefix(n);
    }
  }
  return out;
}

Status WriteElement(JsonWriter& w, const pugi::xml_node& el, int depth) {
  if (depth > kMaxDepth) return Error("XML nested too deeply");
  // By name as written, in byte order: names that differ only in bytes that
  // are not UTF-8 read the same, so they are one key.
  std::map<std::string, std::vector<pugi::xml_node>> children;
  for (const pugi::xml_node& child : el.children()) {
    if (child.type() == pugi::node_element) children[AsUtf8(child.name())].push_back(child);
  }
  if (children.empty()) {
    const std::string text = ElementText(el);
    if (IsJsonNumber(text)) {
      w.Number(text);
    } else if (text == "true" || text == "false") {
      w.Bool(text == "true");
    } else {
      w.String(text);
    }
    return std::nullopt;
  }
  w.BeginObject();
  for (const auto& [name, nodes] : children) {
    w.Key(name);
    if (nodes.size() > 1) w.BeginArray();
    for (const pugi::xml_node& node : nodes) {
      if (Status s = WriteElement(w, node, depth + 1)) return s;
    }
    if (nodes.size() > 1) w.EndArray();
  }
  w.EndObject();
  return std::nullopt;
}

// Fills el with the next JSON value of r.
Status FillElement(JsonReader& r, pugi::xml_node el) {
  switch (r.Peek()) {
    case JsonKind::Invalid:
      return std::nullopt;  // the reader's syntax error comes from Finish
    case JsonKind::Null:
      r.ReadNull();
      return std::nullopt;
    case JsonKind::Bool: {
      bool b = false;
      if (r.ReadBool(b)) el.text().set(b ? "true" : "false");
      return std::nullopt;
    }
    case JsonKind::Number: {
      std::string_view lexeme;
      if (r.ReadNumberLexeme(lexeme)) el.text().set(std::string(lexeme).c_str());
      return std::nullopt;
    }
    case JsonKind::String: {
      std::string s;
      if (!r.ReadString(s)) return std::nullopt;
      if (s.find('\0') != std::string::npos) return Error("XML cannot hold a NUL character");
      if (!s.empty()) el.text().set(s.c_str());
      return std::nullopt;
    }
    case JsonKind::Array:
      r.BeginArray();
      while (r.NextItem()) {
        if (Status s = FillElement(r, el.append_child("item"))) return s;
      }
      return std::nullopt;
    case JsonKind::Object: {
      r.BeginObject();
      std::string key;
      while (r.NextMember(key)) {
        if (!IsXmlName(key)) return Error("JSON key \"" + Excerpt(key) + "\" is not an XML element name");
        if (r.Peek() == JsonKind::Array) {
          r.BeginArray();
          while (r.NextItem()) {
            if (Status s = FillElement(r, el.append_child(key.c_str()))) return s;
          }
        } else if (Status s = FillElement(r, el.append_child(key.c_str()))) {
          return s;
        }
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A bound on what reading an XML document takes: the tree's copy of the
// text and the JSON form (each a few times the text at most), two tree
// nodes of 64 bytes for each tag (its element and the text beside it) with
// the element's place among its siblings' names, and 40 bytes for each
// attribute.
std::size_t XmlReadingBytes(std::string_view xml) {
  const auto tags = static_cast<std::size_t>(std::count(xml.begin(), xml.end(), '<'));
  const auto attributes = static_cast<std::size_t>(std::count(xml.begin(), xml.end(), '='));
  return 4 * xml.size() + 256 * tags + 40 * attributes;
}

struct StringSink : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

Expected<std::string> XmlToJson(std::string_view xml, std::size_t budget) {
  if (XmlReadingBytes(xml) > budget) return Unexpected(Error(DecodedBudgetText(budget)));
  try {
    pugi::xml_document doc;
    // parse_doctype keeps a declaration in the tree so that it can be refused.
    const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) {
      return Unexpected(Error("XML syntax error: " + std::string(parsed.description()) + " at offset " +
                              std::to_string(parsed.offset)));
    }
    for (const pugi::xml_node& node : doc.children()) {
      if (node.type() == pugi::node_doctype) return Unexpected(Error("XML with a document type declaration"));
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) return Unexpected(Error("XML without a root element"));
    JsonWriter w;
    if (Status s = WriteElement(w, root, 0)) return Unexpected(*s);
    if (!w.Ok()) return Unexpected(*w.Error());
    return w.Take();
  } catch (const std::exception& e) {
    return Unexpected(Error(std::string("XML reading failed: ") + e.what()));
  }
}

Expected<std::string> JsonToXml(std::string_view json, std::string_view root_name) {
  if (!IsXmlName(root_name)) {
    return Unexpected(Error(std::string("\"").append(root_name).append("\" is not an XML element name")));
  }
  try {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(std::string(root_name).c_str());
    JsonReader r(json);
    const Status filled = FillElement(r, root);
    if (Status s = r.Finish()) return Unexpected(*s);
    if (filled) return Unexpected(*filled);
    StringSink sink;
    doc.save(sink, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(sink.out);
  } catch (const std::exception& e) {
    return Unexpected(Error(std::string("XML writing failed: ") + e.what()));
  }
}

}  // namespace sdk::internal

/*
 * Turns a JSON file into typed C++ values, gathering problems in a shared LoadErrors instead of
 * throwing or stopping at the first one. A caller parses with readJsonFile, wraps an object in a
 * FieldReader, calls the typed readers and ends with finish. Those readers reach their value
 * through take, which also notes the field name in seen_; finish compares the object's keys with
 * that set, so it has to come after the last read. A failed read shows up only as a new error, and
 * the output variable keeps the value it had.
 */
#include "economy/catalogs/json_fields.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace kop::economy::detail {

std::optional<Json> readJsonFile(const std::filesystem::path& path, const std::string& label, LoadErrors& errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.add(label + ": cannot open " + path.string());
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    return Json::parse(buffer.str());
  } catch (const Json::exception& e) {  // a syntax error, or a number too large for any type
    errors.add(label + ": invalid JSON: " + e.what());
    return std::nullopt;
  }
}

// The library's own type_name() says "number" for integers and decimals alike, which would make
// int32's message useless for a value such as 5.0. That value parses as a float and is reported
// here as "decimal number".
std::string jsonTypeName(const Json& value) {
  if (value.is_number_integer()) return "integer";
  if (value.is_number_float()) return "decimal number";
  return value.type_name();
}

// Keeps a pointer into `object`, so the parsed JSON must outlive the reader. For anything but an
// object, object_ stays null and later reads return silently, leaving this one error instead of
// one per field.
FieldReader::FieldReader(LoadErrors& errors, std::string where, const Json& object)
    : errors_(errors), where_(std::move(where)) {
  if (object.is_object())
    object_ = &object;
  else
    errors_.add(where_ + ": expected an object, got " + jsonTypeName(object));
}

void FieldReader::nameEntry(std::string_view code) {
  if (code.empty()) return;
  where_ += " (\"" + std::string(code) + "\")";
}

void FieldReader::error(std::string_view field, std::string_view what) {
  errors_.add(where_ + ": field \"" + std::string(field) + "\" " + std::string(what));
}

const Json* FieldReader::take(std::string_view field) {
  if (!object_) return nullptr;
  // Recorded before any type check, so a field with the wrong type is not reported a second time
  // by finish as unknown.
  seen_.emplace(field);
  auto it = object_->find(std::string(field));
  if (it == object_->end()) {
    errors_.add(where_ + ": missing field \"" + std::string(field) + "\"");
    return nullptr;
  }
  return &*it;
}

void FieldReader::text(std::string_view field, std::string& out) {
  const Json* v = take(field);
  if (!v) return;
  if (!v->is_string()) return error(field, "must be a string, got " + jsonTypeName(*v));
  out = v->get<std::string>();
}

void FieldReader::textOrNull(std::string_view field, std::string& out) {
  const Json* v = take(field);
  if (!v) return;
  if (v->is_null()) {
    out.clear();
    return;
  }
  if (!v->is_string()) return error(field, "must be a string or null, got " + jsonTypeName(*v));
  out = v->get<std::string>();
}

void FieldReader::flag(std::string_view field, bool& out) {
  const Json* v = take(field);
  if (!v) return;
  if (!v->is_boolean()) return error(field, "must be true or false, got " + jsonTypeName(*v));
  out = v->get<bool>();
}

void FieldReader::int32(std::string_view field, std::int32_t& out) {
  const Json* v = take(field);
  if (!v) return;
  if (!v->is_number_integer()) return error(field, "must be a whole number, got " + jsonTypeName(*v));
  // The parser stores whole numbers without a minus sign as unsigned. Testing them as unsigned
  // matters: 18446744073709551615 read as a signed 64-bit value would turn into -1 and pass the
  // range check below.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return error(field, "does not fit a 32-bit signed integer");
    out = static_cast<std::int32_t>(u);
    return;
  }
  auto i = v->get<std::int64_t>();
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
    return error(field, "does not fit a 32-bit signed integer");
  out = static_cast<std::int32_t>(i);
}

void FieldReader::nonNegative(std::string_view field, std::int32_t& out) {
  std::size_t before = errors_.count();
  // Read into a local so that a refused value never reaches `out`. int32 returns nothing, so
  // failure is detected by the error count having grown; the object_ test covers a reader without
  // an object, where no new error is added.
  std::int32_t value = 0;
  int32(field, value);
  if (errors_.count() != before || !object_ || !object_->contains(std::string(field))) return;
  // A negative price would pay the buyer; a negative amount would charge them.
  if (value < 0) return error(field, "must not be negative, got " + std::to_string(value));
  out = value;
}

void FieldReader::real(std::string_view field, float& out) {
  const Json* v = take(field);
  if (!v) return;
  if (!v->is_number()) return error(field, "must be a number, got " + jsonTypeName(*v));
  // Read as double first, because a number like 1e39 is a valid double but lies beyond the float
  // maximum of about 3.4e38, and converting it would be undefined.
  double d = v->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    return error(field, "does not fit a 32-bit float");
  out = static_cast<float>(d);
}

void FieldReader::textList(std::string_view field, std::vector<std::string>& out) {
  const Json* v = array(field);
  if (!v) return;
  // Collected apart and moved at the end, so a list with one bad element leaves `out` unchanged.
  // Reading stops at the first bad element.
  std::vector<std::string> values;
  for (std::size_t i = 0; i < v->size(); ++i) {
    const Json& e = (*v)[i];
    if (!e.is_string()) return error(field, "[" + std::to_string(i) + "] must be a string, got " + jsonTypeName(e));
    values.push_back(e.get<std::string>());
  }
  out = std::move(values);
}

const Json* FieldReader::array(std::string_view field) {
  const Json* v = take(field);
  if (!v) return nullptr;
  if (!v->is_array()) {
    error(field, "must be a list, got " + jsonTypeName(*v));
    return nullptr;
  }
  return v;
}

void FieldReader::finish() {
  if (!object_) return;
  for (auto it = object_->begin(); it != object_->end(); ++it)
    if (!seen_.count(it.key())) errors_.add(where_ + ": unknown field \"" + it.key() + "\"");
}

}  // namespace kop::economy::detail

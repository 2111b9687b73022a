// Field codec: writing a value at an index of a text in stored form and reading it back gives
// the value, and every other field reads as before; the buffer forms, the string forms and
// FieldReader agree on any text.
//
// Input: the index in decimal, a line break, the value, a line break, then the text.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fields/field_codec.h"
#include "fields/field_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr char kSep = '-';
constexpr char kQuote = '"';

std::string Read(std::string_view text, int index) {
  std::string out;
  GetField(text, kSep, out, index, kQuote);
  return out;
}

// The field indexes worth checking: the first ones, those around `index`, and the last ones;
// checking every field of a long text would cost quadratic time per input.
std::set<int> IndexesToCheck(int fields, int index) {
  std::set<int> indexes;
  for (int i = 0; i < 32 && i <= fields + 1; ++i) indexes.insert(i);
  for (int i = index - 2; i <= index + 2; ++i)
    if (i >= 0) indexes.insert(i);
  for (int i = fields - 2; i <= fields + 1; ++i)
    if (i >= 0) indexes.insert(i);
  return indexes;
}

// The read forms of all fields of `text`, in order, through FieldReader.
std::vector<std::string> ReadAll(std::string_view text) {
  std::vector<std::string> values;
  FieldReader reader(text, kSep, kQuote);
  std::string field;
  while (reader.Next(field)) values.push_back(field);
  Require(field.empty(), "FieldReader reads empty past the last field");
  return values;
}

// On any text: FieldReader, both GetField forms and both SetField forms give the same results.
void CheckFormsAgree(const std::string& text, const std::string& value, int index) {
  const std::vector<std::string> fields = ReadAll(text);
  const int count = static_cast<int>(fields.size());
  Require(count >= 1, "every text has a field");
  const bool plain = text.find('\0') == std::string::npos;
  for (const int i : IndexesToCheck(count, index)) {
    std::string got;
    const int pos = GetField(text, kSep, got, i, kQuote);
    Require(got == (i < count ? fields[static_cast<std::size_t>(i)] : std::string()),
            "FieldReader matches GetField");
    Require(pos >= 0 && static_cast<std::size_t>(pos) <= text.size(), "position inside the text");
    if (i >= count) Require(static_cast<std::size_t>(pos) == text.size(), "position past the end");
    if (!plain) continue;
    std::vector<char> buffer(text.size() + 1, 'Z');
    Require(GetField(text.c_str(), kSep, buffer.data(), i, static_cast<int>(buffer.size()),
                     kQuote) == pos,
            "buffer form returns the same position");
    Require(got == buffer.data(), "buffer form reads the same value");
    // Too small a buffer cuts the value short and still returns the position.
    const int capacity = static_cast<int>(got.size() / 2) + 1;
    Require(GetField(text.c_str(), kSep, buffer.data(), i, capacity, kQuote) == pos,
            "cut value keeps the position");
    Require(std::string(buffer.data()) == got.substr(0, static_cast<std::size_t>(capacity - 1)),
            "cut value is the value's start");
  }

  std::string written = text;
  Require(SetField(written, kSep, value, index, kQuote) == kFieldDone, "string form writes");
  if (!plain || value.find('\0') != std::string::npos) return;
  // The buffer form, unstripped, at exactly its length, then one character short.
  const std::size_t room = text.size() + 2 * value.size() + static_cast<std::size_t>(index) + 12;
  std::vector<char> buffer(room + 1, 'Z');
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = '\0';
  Require(SetField(buffer.data(), kSep, value.c_str(), index, static_cast<int>(buffer.size()),
                   kQuote, 0) == kFieldDone,
          "buffer form writes");
  const std::string unstripped = buffer.data();
  std::string stripped = unstripped;
  while (!stripped.empty() && stripped.back() == kSep) stripped.pop_back();
  Require(stripped == written, "string form is the buffer form stripped");

  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = '\0';
  const int exact = static_cast<int>(unstripped.size()) + 1;
  // A capacity of 0 is a bad argument rather than too small a buffer.
  const int shortCode = exact > 1 ? kFieldTooLong : kFieldBadArguments;
  Require(SetField(buffer.data(), kSep, value.c_str(), index, exact - 1, kQuote, 0) == shortCode,
          "one character short does not fit");
  Require(std::string(buffer.data()) == text, "a text that does not fit is left unchanged");
  Require(SetField(buffer.data(), kSep, value.c_str(), index, exact, kQuote, 1) == kFieldDone,
          "exact capacity fits");
  Require(std::string(buffer.data()) == written, "stripped buffer form is the string form");
}

// On a text in stored form: the written value reads back and the other fields stay.
void CheckStoredForm(const std::string& raw, const std::string& value, int index) {
  const std::vector<std::string> values = ReadAll(raw);
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    SetField(text, kSep, values[i], static_cast<int>(i), kQuote);
  }
  const int count = static_cast<int>(values.size());
  for (int i = 0; i <= count; ++i) {
    Require(Read(text, i) == (i < count ? values[static_cast<std::size_t>(i)] : std::string()),
            "fields written one by one read back");
  }

  std::string written = text;
  SetField(written, kSep, value, index, kQuote);
  Require(Read(written, index) == value, "written value reads back");
  const int span = std::max(count, index) + 1;
  for (const int i : IndexesToCheck(span, index)) {
    if (i != index) Require(Read(written, i) == Read(text, i), "other fields read as before");
  }

  const std::string stored = QuoteField(value, kSep, kQuote);
  Require(Read(stored, 0) == value, "stored form reads back");
  Require(GetField(stored, kSep, written, 1, kQuote) == static_cast<int>(stored.size()),
          "stored form is one field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = SplitLines(AsText(data, size), 3);
  int index = 0;
  for (std::size_t i = 0; i < parts[0].size() && i < 4; ++i) {
    const char c = parts[0][i];
    if (c >= '0' && c <= '9') index = index * 10 + (c - '0');
  }
  const std::string value(parts[1]);
  const std::string text(parts[2]);
  CheckFormsAgree(text, value, index);
  CheckStoredForm(text, value, index);
  return 0;
}

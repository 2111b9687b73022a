// Sequential reading of a separated-field text, for loops that visit every field in order.
#pragma once

#include <string>
#include <string_view>

#include "fields/field_codec.h"

// Reads the fields of a text one after another; the n-th call of Next yields exactly what
// GetField with index n - 1 yields, but the whole walk costs one pass over the text.
class FieldReader {
 public:
  FieldReader(std::string_view text, char sep, char quote)
      : rest_(text), sep_(sep), quote_(quote) {}

  // Reads the next field into `out`; past the last field it reads the empty value and
  // returns false.
  bool Next(std::string& out) {
    std::string_view view;
    const bool more = Next(view);
    out.assign(view);
    return more;
  }

  // As above, without copying: `out` views the text itself, or the reader's own copy when the
  // field had quotes to remove, and stays valid until the next call.
  bool Next(std::string_view& out) {
    if (done_) {
      out = {};
      return false;
    }
    // The quote state is even at every separator, so the field after one reads the same from
    // there as from the start of the whole text.
    bool quoted = false;
    bool anyQuote = false;
    std::size_t end = 0;
    for (; end < rest_.size(); ++end) {
      if (rest_[end] == quote_) {
        quoted = !quoted;
        anyQuote = true;
      } else if (rest_[end] == sep_ && !quoted) {
        break;
      }
    }
    out = rest_.substr(0, end);
    if (anyQuote) {
      GetField(out, sep_, unquoted_, 0, quote_);  // enclosing and doubled quotes
      out = unquoted_;
    }
    if (end == rest_.size()) {
      done_ = true;
    } else {
      rest_.remove_prefix(end + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  char sep_;
  char quote_;
  bool done_ = false;
  std::string unquoted_;
};

// The rows of a JSON import: an array of objects, each value with its place in the text.
#include <nlohmann/json.hpp>

#include "commands/row_checker.h"
#include "console/text/utf8.h"

namespace commands {

namespace {

// The bytes of a JSON text as the parser takes them, with the places where its tokens start and the
// text of the last number or literal, which the parser's events do not give. A token longer than
// a field may hold ends the text, so that the parser never holds more.
class JsonScanner {
  static bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

 public:
  explicit JsonScanner(ByteStream& in) : in_(in) {}
  bool at_end() { return too_long_ || in_.at_end(); }
  char peek() { return in_.peek(); }
  void take() {
    const TextPosition at = in_.position();
    const char c = in_.take();
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      ++token_bytes_;
    } else if (c == '"') {
      in_string_ = true;
      in_word_ = false;
      string_at_ = token_at_ = at;
      token_bytes_ = 1;
    } else if (is_json_blank(c)) {
      in_word_ = false;
      token_bytes_ = 0;
      // The parser keeps the bytes it reads between two tokens: a run of blanks is given as one.
      while (!in_.at_end() && is_json_blank(in_.peek())) in_.take();
    } else if (std::string_view("[]{},:").find(c) != std::string_view::npos) {
      in_word_ = false;
      token_bytes_ = 0;
      token_at_ = at;
      if (c == '[' || c == '{') bracket_at_ = at;
    } else {
      if (!in_word_) {
        in_word_ = true;
        word_.clear();
        word_at_ = token_at_ = at;
        token_bytes_ = 0;
      }
      word_ += c;
      ++token_bytes_;
    }
    too_long_ = token_bytes_ > max_field_bytes;
  }

  bool too_long() const { return too_long_; }
  TextPosition string_at() const { return string_at_; }
  TextPosition word_at() const { return word_at_; }
  TextPosition bracket_at() const { return bracket_at_; }
  TextPosition token_at() const { return token_at_; }
  const std::string& word() const { return word_; }

 private:
  ByteStream& in_;
  bool in_string_ = false, escaped_ = false, in_word_ = false, too_long_ = false;
  std::size_t token_bytes_ = 0;
  std::string word_;
  TextPosition string_at_, word_at_, bracket_at_, token_at_;
};

// The parser's input: an input iterator over the scanner (without one, the end).
struct JsonInput {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;
  JsonScanner* scanner = nullptr;
  char operator*() const { return scanner->peek(); }
  JsonInput& operator++() {
    scanner->take();
    return *this;
  }
  JsonInput operator++(int) {
    JsonInput old = *this;
    ++*this;
    return old;
  }
  bool at_end() const { return scanner == nullptr || scanner->at_end(); }
  bool operator==(const JsonInput& o) const { return at_end() == o.at_end(); }
};

using Json = nlohmann::json;

// The parser's events made into rows: an array of objects whose values are strings, numbers, true,
// false or null (a number or a literal as the text it is written as); anything else is refused
// where it stands.
class JsonRows : public nlohmann::json_sax<Json> {
 public:
  JsonRows(JsonScanner& scanner, RowChecker& checker) : scanner_(scanner), checker_(checker) {}

  bool null() override { return scalar(InputValue::Kind::null, {}, scanner_.word_at()); }
  bool boolean(bool) override { return word(); }
  bool number_integer(number_integer_t) override { return word(); }
  bool number_unsigned(number_unsigned_t) override { return word(); }
  bool number_float(number_float_t, const string_t&) override { return word(); }
  bool string(string_t& s) override { return scalar(InputValue::Kind::text, s, scanner_.string_at()); }
  bool binary(binary_t&) override { return scalar(InputValue::Kind::other, {}, scanner_.token_at()); }

  // The parser reports an array or object as soon as it has read the opening bracket.
  bool start_object(std::size_t) override {
    const TextPosition at = scanner_.bracket_at();
    if (skip_ > 0 || depth_ == 2) return read_over(at);
    if (depth_ == 0) return not_an_array(at);
    depth_ = 2;
    checker_.begin_row(at);
    return true;
  }
  bool end_object() override {
    if (skip_ > 0) {
      --skip_;
    } else {
      depth_ = 1;
      checker_.end_row();
    }
    return true;
  }
  bool start_array(std::size_t) override {
    const TextPosition at = scanner_.bracket_at();
    if (skip_ > 0 || depth_ > 0) return read_over(at);
    depth_ = 1;
    return true;
  }
  bool end_array() override {
    if (skip_ > 0) --skip_;
    return true;
  }
  bool key(string_t& k) override {
    if (skip_ == 0) key_ = k;
    return true;
  }
  // Said at the start of the token that broke the syntax, in the parser's words but for a text that
  // is not UTF-8 or a token too long to be read.
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
    const TextPosition at = scanner_.token_at();
    if (scanner_.too_long()) {
      checker_.refuse(at, "a value of more than " + std::to_string(max_field_bytes) + " bytes");
      return false;
    }
    const std::string what = e.what();
    if (what.find("ill-formed UTF-8") != std::string::npos) {
      if (const std::optional<std::size_t> bad = console::first_not_utf8(token)) {
        TextPosition byte_at = at;
        for (std::size_t i = 0; i < *bad; ++i) byte_at.advance(token[i]);
        checker_.refuse(byte_at, not_utf8_text(token[*bad]));
        return false;
      }
    }
    const std::size_t reason = what.find("syntax error");
    constexpr std::size_t longest_shown = 200;
    checker_.refuse(at,
                    "JSON " + shown(reason == std::string::npos ? what : what.substr(reason), longest_shown));
    return false;
  }

 private:
  bool word() { return scalar(InputValue::Kind::text, scanner_.word(), scanner_.word_at()); }

  // An array or object that stands where a record or a value belongs is refused and read over up
  // to its end.
  bool read_over(TextPosition at) {
    // The parser keeps a mark for every open array or object.
    constexpr int deepest = 64;
    if (skip_ == deepest) {
      checker_.refuse(at, "arrays or objects nested more than " + std::to_string(deepest) + " deep");
      return false;
    }
    if (skip_ == 0) {
      if (depth_ == 2) {
        checker_.value({key_, InputValue::Kind::other, {}, false, at});
      } else {
        checker_.refuse(at, "a record must be a JSON object");
      }
    }
    ++skip_;
    return true;
  }

  bool not_an_array(TextPosition at) {
    checker_.refuse(at, "the input must be a JSON array of objects");
    return false;
  }

  bool scalar(InputValue::Kind kind, std::string_view text, TextPosition at) {
    if (skip_ > 0) return true;
    if (depth_ == 2) {
      checker_.value({key_, kind, text, false, at});
      return true;
    }
    if (depth_ == 1) {
      checker_.refuse(at, "a record must be a JSON object");
      return true;
    }
    return not_an_array(at);
  }

  JsonScanner& scanner_;
  RowChecker& checker_;
  int depth_ = 0;  // 0 outside, 1 in the array of records, 2 in a record
  int skip_ = 0;   // depth inside a refused array or object
  std::string key_;
};

}  // namespace

void read_json_rows(ByteStream& in, RowChecker& checker) {
  if (looks_like_utf16(in)) {
    checker.refuse({}, utf16_text);
    return;
  }
  skip_byte_order_mark(in);
  JsonScanner scanner(in);
  JsonRows rows(scanner, checker);
  Json::sax_parse(JsonInput{&scanner}, JsonInput{}, &rows);
}

}  // namespace commands

// A small JSON reader for the test-vector files: objects, arrays, strings, numbers, literals.
#pragma once
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testjson {

// One struct serves all kinds. kind tells which field carries the value; the others keep their
// defaults, so a default Value is a JSON null.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;

  // An absent key, or a Value that is not an object, gives a shared null Value instead of an
  // exception. Chained look-ups such as v["a"]["b"] therefore work when "a" is missing. Use has()
  // to tell an absent key from an explicit null.
  const Value& operator[](const std::string& key) const {
    static const Value none;
    auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
  bool has(const std::string& key) const { return members.count(key) != 0; }
  // Drops the fraction, so 3.9 becomes 3. The number must fit a long long, and whole numbers above
  // 2^53 may already have been rounded in the double.
  long long integer() const { return static_cast<long long>(number); }
};

// A recursive descent parser with one cursor, m_i. Each parsing step leaves the cursor just behind
// what it consumed, and errors leave by exception. The parser keeps a reference to the text, so
// the string must outlive it. Parse works once per object, as the cursor is not reset.
class Parser {
 public:
  explicit Parser(const std::string& s) : m_s(s) {}

  Value Parse() {
    Value v = ParseValue();
    Skip();
    if (m_i != m_s.size()) Fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("json: ") + what); }
  void Skip() {
    while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t')) ++m_i;
  }
  // Skips white space and returns the next character without consuming it, so callers advance m_i
  // themselves.
  char Peek() {
    Skip();
    if (m_i >= m_s.size()) Fail("unexpected end");
    return m_s[m_i];
  }
  void Expect(char c) {
    if (Peek() != c) Fail("unexpected character");
    ++m_i;
  }
  bool Literal(const char* word) {
    std::size_t n = std::char_traits<char>::length(word);
    // compare stops at the end of the text, so a cut-off word simply does not match. The cursor
    // moves only on a match.
    if (m_s.compare(m_i, n, word) != 0) return false;
    m_i += n;
    return true;
  }

  Value ParseValue() {
    Value v;
    char c = Peek();
    if (c == '{') {
      v.kind = Value::Object;
      ++m_i;
      // The empty object is handled here because the loop expects a key first. For the same reason
      // a comma before the closing brace is an error.
      if (Peek() == '}') {
        ++m_i;
        return v;
      }
      for (;;) {
        std::string key = ParseString();
        Expect(':');
        // A repeated key keeps its last value.
        v.members[key] = ParseValue();
        if (Peek() == ',') {
          ++m_i;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Value::Array;
      ++m_i;
      if (Peek() == ']') {
        ++m_i;
        return v;
      }
      for (;;) {
        v.items.push_back(ParseValue());
        if (Peek() == ',') {
          ++m_i;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Value::String;
      v.text = ParseString();
      return v;
    }
    if (Literal("true")) {
      v.kind = Value::Bool;
      v.boolean = true;
      return v;
    }
    if (Literal("false")) {
      v.kind = Value::Bool;
      return v;
    }
    if (Literal("null")) return v;
    std::size_t start = m_i;
    while (m_i < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == '-' ||
                                m_s[m_i] == '+' || m_s[m_i] == '.' || m_s[m_i] == 'e' || m_s[m_i] == 'E'))
      ++m_i;
    // No number character was consumed, so this is not the start of a value. A ] after a comma
    // ends up here too.
    if (start == m_i) Fail("unexpected character");
    v.kind = Value::Number;
    v.number = std::stod(m_s.substr(start, m_i - start));
    return v;
  }

  std::string ParseString() {
    Expect('"');
    std::string out;
    while (m_i < m_s.size() && m_s[m_i] != '"') {
      char c = m_s[m_i++];
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (m_i >= m_s.size()) Fail("bad escape");
      char e = m_s[m_i++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (m_i + 4 > m_s.size()) Fail("bad escape");
          unsigned cp = std::stoul(m_s.substr(m_i, 4), nullptr, 16);
          m_i += 4;
          // The vector files only use \u for ASCII in comments; anything else is kept as '?'.
          out.push_back(cp < 0x80 ? char(cp) : '?');
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default: out.push_back(e); break;
      }
    }
    // The loop also ends when the text does; then this fails with "unexpected end".
    Expect('"');
    return out;
  }

  const std::string& m_s;
  std::size_t m_i = 0;
};

// Turns two digits into one byte, so "0aff" gives 0x0a, 0xff and an empty string gives an empty
// vector.
inline std::vector<std::uint8_t> Hex(const std::string& s) {
  if (s.size() % 2 != 0) throw std::runtime_error("odd hex length");
  std::vector<std::uint8_t> out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::uint8_t(std::stoul(s.substr(2 * i, 2), nullptr, 16));
  return out;
}

}  // namespace testjson

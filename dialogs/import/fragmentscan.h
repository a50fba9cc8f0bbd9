// A template fragment compiled once per parse: the same reading as CLParser::Scanf gives for the
// fragments a template translates into ("[" literals "[ ]" groups, one conversion, "$C]"), without
// interpreting the format text on every line. Fragments outside that shape do not compile; a
// number the compiled reader is not sure of (hexadecimal, infinity, NaN, out of range) sends the
// line back to CLParser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CompiledLine;

class CompiledFragment {
 public:
  // The compiled form, or nothing when the fragment uses more of the pattern language.
  static std::optional<CompiledFragment> Compile(const std::wstring& fragment);

  enum class Conversion { None, Integer, Float, Currency, String, Months };
  Conversion GetConversion() const { return m_conversion; }

  // Whether the text a run passes over can hold an x: never for a number read between literals
  // that are not x (a hexadecimal number goes back to the full reader).
  bool MayPassLetterX() const;

  enum class Status { Done, Raised, Unsure };
  struct Result {
    Status status = Status::Done;
    int count = 0;          // fields read plus matched alternatives, as Scanf counts them
    std::wstring message;   // of a raise
  };
  // Reads text (NUL-terminated, length n) from pos; pos becomes the committed position. One of
  // the outputs is written, by the conversion: integer (also the month index), value, or string
  // (stringWidth characters with the terminator).
  Result Run(const wchar_t* text, std::size_t n, std::size_t& pos, int* integer, double* value, wchar_t* string,
             int stringWidth) const;

 private:
  friend class CompiledLine;
  enum class Flow { Go, Stop };
  static Flow Stop(Result& r, Status status, std::wstring message) {
    r = Result{status, 0, std::move(message)};
    return Flow::Stop;
  }
  // The conversion at pos, in a level that has not failed: moves pos past the field, sets failed
  // when there is none, or stops the run with r's status.
  Flow Convert(const wchar_t* text, std::size_t start, std::size_t& pos, bool& failed, int* integer, double* value,
               wchar_t* string, int stringWidth, Result& r) const;

  enum Op : std::uint8_t { OPEN, CLOSE, LIT, COMMIT, CONVERT };
  struct Ins {
    Op op;
    wchar_t c = 0;  // LIT
  };
  std::vector<Ins> m_code;
  // The shape most templates translate into, one level inside the fragment's group: literals,
  // groups of literals, the conversion and commits. Run as a list of steps, without a stack of
  // levels; empty for other shapes.
  enum StepKind : std::uint8_t { MUST, GROUP, GROUP_LIT, FIELD, KEEP };
  struct Step {
    StepKind kind;
    std::uint8_t n = 0;  // GROUP: the GROUP_LIT steps after it
    wchar_t c = 0;       // MUST, GROUP_LIT
  };
  std::vector<Step> m_plan;
  void Plan();
  Conversion m_conversion = Conversion::None;
  int m_width = 0;  // of an integer
};

// The fragments of a template's fields compiled into one reading of a whole line: each runs where
// the one before committed, as the field-by-field parse runs them, and what each read is kept for
// the caller. A line the plan is not sure of (a field that reads nothing, a line that ends before
// a field, a quoted code, what sends a fragment to the full reader) is left to the field-by-field
// parse, which also words the refusal.
class CompiledLine {
 public:
  // What one field's fragment read.
  // Left unset by Run where the field does not write it (an array of them is not cleared a line).
  struct Read {
    int integer;      // Integer and Months conversions
    double value;     // Float and Currency
    std::uint32_t from, to;             // where the fragment began and where it committed
    std::uint32_t textFrom, textLength;  // a String conversion's text, in the line
  };
  static constexpr std::size_t kMaxFields = 32;

  // One fragment a field, in the template's order; textWidth is a text field's buffer
  // (terminator included). Nothing for more than kMaxFields fields.
  static std::optional<CompiledLine> Plan(const std::vector<const CompiledFragment*>& fields, int textWidth);

  std::size_t Fields() const { return m_fields.size(); }
  // Reads every field of text (NUL-terminated, length n) into out[0..Fields()); false when the
  // line must go field by field.
  bool Run(const wchar_t* text, std::size_t n, Read* out) const;

 private:
  // BLANKS and MAYBE: a group of one literal (a blank, another character). FIXED_INT to CONVERT
  // read the field, and commit after it when keep is set.
  enum Op : std::uint8_t { MUST, BLANKS, MAYBE, GROUP, GROUP_LIT, KEEP, FIXED_INT, FLOAT, TEXT, CONVERT, WHOLE };
  struct Step {
    Op op;
    std::uint8_t n = 0;  // GROUP: the GROUP_LIT steps after it; FIXED_INT: the width
    bool keep = false;
    wchar_t c = 0;  // MUST, MAYBE, GROUP_LIT
  };
  struct Field {
    std::uint32_t first, last;  // its steps
    std::uint32_t fragment;     // in m_fragments: CONVERT and WHOLE run through it
  };
  std::vector<Step> m_steps;
  std::vector<Field> m_fields;
  std::vector<CompiledFragment> m_fragments;  // the fields' own copies
  int m_textWidth = 0;
};

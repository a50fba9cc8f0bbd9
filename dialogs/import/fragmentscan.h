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

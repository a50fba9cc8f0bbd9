// Text-pattern parser: reads values out of one line of text by a scanf-like format with data fields
// (%i %x %f %F %a %c %s %T), case-blind literals, a blank rule, optional sections [ ], enumerations
// $E{a|b}, forward jumps $J{a|b}, commit marks $C, early ends $N and "none of these" ^.
// A Scanf advances the parser only to its last commit mark. Every failure is thrown as a Zypevent*
// of class 1; nothing is caught inside the parser.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

using CString = std::wstring;

class CStringParser {
 public:
  explicit CStringParser(const wchar_t* text);
  CStringParser();
  CStringParser(const CStringParser&) = default;
  CStringParser& operator=(const CStringParser&) = default;
  virtual ~CStringParser();

  // Returns the count of data fields read plus matching alternatives.
  int Scanf(const wchar_t* format, ...);

  wchar_t* Command();  // the text from the current position on (no copy)
  wchar_t Consume();
  void Empty();
  bool IsEmpty();
  int JumpOver(const wchar_t* text);
  wchar_t operator[](int i);  // i places after the field start; 0 outside the text
  CString Substitute(const wchar_t* text);
  CString Argument(int n, const wchar_t* separators);
  CString Switch(int n, const wchar_t* separators, int m, const wchar_t* subSeparators);
  // Drops any levels an error left open and starts again at the beginning of the text; returns the
  // length of the text.
  int Reformat();

 protected:
  CStringParser(const wchar_t* text, const wchar_t* module);

 private:
  // One scan level. Levels form a stack; the last one is current and its parent is the one before.
  struct ClpEnv {
    std::int32_t depth = 0;
    bool failed = false;
    bool optional = false;
    bool dead = false;        // opened inside a failed level: tries nothing
    std::int32_t kind = 0;    // 0 plain, 'E' enumeration, 'J' jump
    int* result = nullptr;    // caller's index of the matching alternative
    std::int32_t matched = -1;  // that index as this parser knows it
    std::int32_t alternative = -1;
    std::int32_t owner = -1;  // the enumeration or jump level this one belongs to
    std::int32_t args = -1;   // a jump's saved argument list (during one scan)
    std::size_t position = 0;
    std::size_t fieldStart = 0;
    std::size_t restart = 0;
    const wchar_t* alternativesStart = nullptr;
  };
  struct Scan;

  void Reset();
  int VScanf(const wchar_t* format, va_list* ap);
  [[noreturn]] void Raise(bool withModule, const std::wstring& message) const;

  void GetInteger(Scan& s, int width, int* out);
  void GetHexadecimal(Scan& s, unsigned* out);
  void GetFloat(Scan& s, double* out);
  void GetFloatCurrency(Scan& s, double* out);
  void GetAscii(Scan& s, int* out);
  void GetChar(Scan& s, wchar_t* out);
  void GetString(Scan& s, int width, wchar_t* out);
  void GetStringTabbed(Scan& s, int width, wchar_t* out);
  void ReadString(Scan& s, int width, wchar_t* out, bool tabbed);
  void Missing(Scan& s, const wchar_t* message);

  std::wstring m_text;
  std::vector<ClpEnv> m_levels;
  const wchar_t* m_module = L"CStringParser::Scanf";
};

// The same parser under the dialogs' class name; only the module text of its events differs.
class CLParser : public CStringParser {
 public:
  explicit CLParser(const wchar_t* text) : CStringParser(text, L"CLParser::Scanf") {}
  CLParser() : CStringParser(L"", L"CLParser::Scanf") {}
};

// Short display label of a web address ("https://www.example.org/x" gives "example").
CString CLParser_ExtractDomain(const wchar_t* url);

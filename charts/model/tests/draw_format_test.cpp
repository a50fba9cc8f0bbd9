// Colour arithmetic, pen and brush records, number, price and period texts, and dates.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <limits>
#include <string>

#include <unistd.h>

#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphformat.h"

namespace {

// Checks colour conversion and blending, pen and brush records, and number, price and date texts
// against fixed expected values. Colour tests read results back through hslOf into this struct:
// hue in degrees, saturation and lightness in whole percent, so pure green is 120, 100, 50. The
// fields are unsigned like the out parameters that fill them, so tests cast to int before
// subtracting. The text tests share no objects; the process locale is the one global state changed
// here, and ForeignLocale sets it back when its scope ends.
struct Hsl {
  unsigned h, s, l;
};

Hsl hslOf(COLORREF c) {
  Hsl t{};
  COLORREF2HSL(c, t.h, t.s, t.l);
  return t;
}

// The expected parts are cut down to whole numbers, not rounded. RGB(200, 150, 100) has lightness
// 300/510 = 58.8 %, saturation 100/210 = 47.6 % and hue 30, which gives 30, 47, 58. RGB(255, 0,
// 128) has hue 329.9 and reads as 329. Greys have no hue or saturation, and both must read as 0.
TEST(DrawColour, HslOfKnownColours) {
  struct Case {
    COLORREF c;
    unsigned h, s, l;
  } cases[] = {
      {RGB(0, 0, 0), 0, 0, 0},         {RGB(255, 255, 255), 0, 0, 100}, {RGB(128, 128, 128), 0, 0, 50},
      {RGB(255, 0, 0), 0, 100, 50},    {RGB(0, 255, 0), 120, 100, 50},  {RGB(0, 0, 255), 240, 100, 50},
      {RGB(255, 255, 0), 60, 100, 50}, {RGB(255, 0, 128), 329, 100, 50}, {RGB(64, 128, 192), 210, 50, 50},
      {RGB(200, 150, 100), 30, 47, 58},
  };
  // COLORREF keeps red in its low byte, so the hex value printed on failure reads blue, green,
  // red.
  for (const Case& k : cases) {
    const Hsl t = hslOf(k.c);
    EXPECT_EQ(t.h, k.h) << std::hex << k.c;
    EXPECT_EQ(t.s, k.s) << std::hex << k.c;
    EXPECT_EQ(t.l, k.l) << std::hex << k.c;
  }
}

// Zero saturation makes the hue irrelevant: 77, 0, 50 is the grey 127, from 127.5 cut down. Excess
// is treated differently by component: hue 480 wraps round the circle to 120 and gives green,
// while saturation and lightness of 250 stop at 100.
TEST(DrawColour, ColourOfKnownTriples) {
  struct Case {
    unsigned h, s, l;
    COLORREF want;
  } cases[] = {
      {0, 100, 50, RGB(255, 0, 0)},   {120, 100, 50, RGB(0, 255, 0)}, {240, 100, 50, RGB(0, 0, 255)},
      {0, 0, 100, RGB(255, 255, 255)}, {77, 0, 50, RGB(127, 127, 127)}, {60, 100, 25, RGB(127, 127, 0)},
      // Out-of-range components are brought into range rather than overflowing a channel.
      {480, 100, 50, RGB(0, 255, 0)}, {0, 250, 50, RGB(255, 0, 0)},   {0, 0, 250, RGB(255, 255, 255)},
  };
  for (const Case& k : cases) {
    // Starts at a value that none of the cases expects, so a conversion that returns the colour
    // but leaves the out parameter unwritten fails.
    COLORREF out = 1;
    EXPECT_EQ(HSL2COLORREF(k.h, k.s, k.l, out), k.want) << k.h << "," << k.s << "," << k.l;
    EXPECT_EQ(out, k.want);
  }
}

// Steps of 17 reach both 0 and 255, giving 16 levels per channel and 4096 colours, the greys
// included. The tolerance of 12 leaves room for the cut fractions: one degree of hue can move a
// channel by 255/60 = 4.25, and one percent of lightness by about 2.5.
TEST(DrawColour, RoundTripStaysClose) {
  // Whole-percent and whole-degree components lose a little; a wrong channel formula loses a lot.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) {
        const COLORREF c = RGB(BYTE(r), BYTE(g), BYTE(b));
        const Hsl t = hslOf(c);
        const COLORREF back = HSL2COLORREF(t.h, t.s, t.l);
        EXPECT_NEAR(GetRValue(back), r, 12) << r << "," << g << "," << b;
        EXPECT_NEAR(GetGValue(back), g, 12) << r << "," << g << "," << b;
        EXPECT_NEAR(GetBValue(back), b, 12) << r << "," << g << "," << b;
      }
}

// Half way from hue 200 to hue 100 is 150. With fraction 5 the lightness would run from 40 to
// about 140; held at 100 it is white, whose hue reads as 0. The calls with NaN and -1e300 check no
// value and only have to return.
TEST(DrawColour, BlendInHslSpace) {
  const COLORREF from = HSL2COLORREF(200, 60, 40), to = HSL2COLORREF(100, 80, 60);
  // The end points are measured again from the finished colours, because eight-bit channels and
  // whole percents can shift a component by one from the numbers passed in.
  const Hsl a = hslOf(from), b = hslOf(to);
  const Hsl mid = hslOf(BlendCOLORREF(from, to, 0.5));
  EXPECT_NEAR(int(mid.h), 150, 1);
  EXPECT_NEAR(int(mid.s), int(a.s + b.s) / 2, 1);
  EXPECT_NEAR(int(mid.l), int(a.l + b.l) / 2, 1);
  // Not a blend of the channels: half way between a blue and a green in RGB is a grey-blue.
  const Hsl rgbMid = hslOf(RGB((GetRValue(from) + GetRValue(to)) / 2, (GetGValue(from) + GetGValue(to)) / 2,
                               (GetBValue(from) + GetBValue(to)) / 2));
  // Averaging the channels gives roughly RGB(82, 178, 117), with a saturation of about 36 where
  // the HSL blend has about 70, so the limit of 5 separates the two methods clearly.
  EXPECT_GT(std::abs(int(rgbMid.s) - int(mid.s)) + std::abs(int(rgbMid.h) - int(mid.h)), 5);

  // Compared with the re-encoded end colour and not with from itself, since the blend passes
  // through whole degrees and percents even at fraction 0.
  EXPECT_EQ(BlendCOLORREF(from, to, 0), HSL2COLORREF(a.h, a.s, a.l));
  EXPECT_EQ(BlendCOLORREF(from, to, 1), HSL2COLORREF(b.h, b.s, b.l));
  // Fractions outside 0..1 still give a colour of the range.
  EXPECT_EQ(hslOf(BlendCOLORREF(from, to, 5)).h, 0u);
  (void)BlendCOLORREF(from, to, std::numeric_limits<double>::quiet_NaN());
  (void)BlendCOLORREF(from, to, -1e300);
}

// One pen is reused throughout, so the order of the steps matters: the checks for an unknown style
// rely on the DashDot left by the first record.
TEST(DrawColour, PensAndBrushesFromRecords) {
  LOGPENcrx p{};
  p.lp.lopnStyle = 3;
  p.lp.lopnWidth.x = 3;
  p.lp.lopnColor = RGB(1, 2, 3);
  p.opacity = 0x1280;  // only the low byte is the alpha
  plat::GpPen pen;
  GDIp_SetPen(pen, p);
  // The pen colour is ordered alpha, red, green, blue, the reverse of COLORREF for the channels:
  // RGB(1, 2, 3) is 0x00030201 there and 0x010203 here.
  EXPECT_EQ(pen.color, 0x80010203u);
  EXPECT_EQ(pen.width, 3.0f);
  EXPECT_EQ(pen.dash, plat::DashStyle::DashDot);
  // A style outside 0..4 keeps the dash the pen had.
  p.lp.lopnStyle = 5;
  p.lp.lopnColor = RGB(9, 9, 9);
  GDIp_SetPen(pen, p);
  EXPECT_EQ(pen.dash, plat::DashStyle::DashDot);
  EXPECT_EQ(pen.color, 0x80090909u);
  // The plain record carries no opacity, so the pen becomes fully opaque. Its style is still 5 and
  // leaves the dash alone until style 0 is set below.
  GDIp_SetPen(pen, p.lp);
  EXPECT_EQ(pen.color, 0xFF090909u);
  p.lp.lopnStyle = 0;
  GDIp_SetPen(pen, p.lp);
  EXPECT_EQ(pen.dash, plat::DashStyle::Solid);

  // An alpha passed directly is limited to 255. Taking the low byte, as the pen record does, would
  // turn 300 into 44.
  GDIp_SetPenColor(pen, 300, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(pen.color, 0xFF102030u);
  GDIp_SetPenColor(pen, 7, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(pen.color, 0x07102030u);
  EXPECT_EQ(COLORREF2ARGB(RGB(0x10, 0x20, 0x30)), 0xFF102030u);

  // Brush opacity follows a rule of its own: 0 becomes alpha 40 instead of fully transparent, 1 to
  // 255 pass unchanged, and larger values stop at 255. 0xFFFFFFFF must count as large, not as -1.
  struct Case {
    std::uint32_t opacity;
    std::uint32_t alpha;
  } cases[] = {{0, 40}, {1, 1}, {128, 128}, {255, 255}, {300, 255}, {0xFFFFFFFF, 255}};
  for (const Case& k : cases) {
    LOGBRUSHcrx b{};
    b.lb.lbStyle = 2;  // hatched: style and hatch are not used
    b.lb.lbColor = RGB(0xAA, 0xBB, 0xCC);
    b.opacity = k.opacity;
    EXPECT_EQ(LOGBRUSHcrx2ARGB(b), (k.alpha << 24) | 0xAABBCCu) << k.opacity;
    plat::GpBrush brush;
    GDIp_SetBrush(brush, b);
    EXPECT_EQ(brush.color, (k.alpha << 24) | 0xAABBCCu) << k.opacity;
  }
}

// The result is the power of ten of the leading digit, taken without the sign: 9.99 gives 0, 10
// gives 1 and -250 gives 2. Zero, infinity and NaN have no such power and give 0.
TEST(ChartNumberText, DecimalExponent) {
  struct Case {
    double x;
    int want;
  } cases[] = {{0, 0},     {1, 0},   {9.99, 0},   {10, 1},   {1000, 3},   {0.01, -2},
               {-250, 2},  {1e-300, -300},        {std::numeric_limits<double>::infinity(), 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& k : cases) EXPECT_EQ(DecimalExponent(k.x), k.want) << k.x;
}

// Axis texts drop the decimals once the number is large enough: 99.5 keeps two, 250.4 becomes 250.
// Small values keep significant digits instead, so 0.001234 gives 0.0012. The change to exponent
// notation lies above 1e20, which is still written out, and at or below 1e21.
TEST(ChartNumberText, AxisAndLabelNumbers) {
  struct Axis {
    double v;
    int prec;
    const wchar_t* want;
  } axis[] = {
      {0, 2, L"0"},          {1234.7, 2, L"1235"},        {12.5, 2, L"12.50"}, {-12.5, 2, L"-12.50"},
      {1e25, 2, L"1e+25"},   {1e21, 2, L"1e+21"},         {0.05, 2, L"0.05"},  {0.001234, 2, L"0.0012"},
      {1e20, 2, L"100000000000000000000"},                {99.5, 2, L"99.50"}, {250.4, 2, L"250"},   {9.995, 3, L"9.995"},
  };
  for (const Axis& k : axis) EXPECT_EQ(FormatAxisNumber(k.v, k.prec), k.want) << k.v << " " << k.prec;

  // Here the caller supplies the exponent, and it decides the notation: 11 and -11 give exponent
  // form, 10 and -10 do not, even if 1.5e-10 then shows as 0.00. In the plain rows decimals appear
  // only where the precision exceeds that exponent, so 250 with 2 and 2 has none, while 3.14159
  // with 10 and 12 has twelve.
  struct Label {
    double v;
    int exp, prec;
    const wchar_t* want;
  } label[] = {
      {0, 11, 2, L"0"},
      {1.5e11, 11, 2, L"1.50e+11"},
      {12345678901.0, 10, 2, L"12345678901"},
      {3.14159, 10, 12, L"3.141590000000"},
      {1.5e-11, -11, 2, L"1.50e-11"},
      {1.5e-10, -10, 2, L"0.00"},
      {0.25, -1, 2, L"0.25"},
      {250, 2, 2, L"250"},
      {25, 1, 2, L"25.00"},
  };
  for (const Label& k : label)
    EXPECT_EQ(FormatLabelNumber(k.v, k.exp, k.prec), k.want) << k.v << " " << k.exp << " " << k.prec;
}

TEST(ChartNumberText, TextsAreOwnedAndNotCutShort) {
  // Each call gives its own text: an earlier one is not overwritten, and a long one is whole.
  const std::wstring a = FormatAxisNumber(1, 2);
  const std::wstring b = FormatAxisNumber(2, 2);
  EXPECT_EQ(a, L"1.00");
  EXPECT_EQ(b, L"2.00");
  // One digit, the point and 70 zeros make 72 characters.
  const std::wstring longText = FormatLabelNumber(1, 0, 70);
  EXPECT_EQ(longText, L"1." + std::wstring(70, L'0'));
  EXPECT_EQ(FormatAxisNumber(5, 70).size(), 72u);
}

// Four decimals are used below 1 and two from 1 upward. The sign counts, so -3 also falls in the
// first group.
TEST(ChartNumberText, PricesAndUnits) {
  EXPECT_EQ(FormatPrice(0.5), L"0.5000");
  EXPECT_EQ(FormatPrice(-3), L"-3.0000");
  EXPECT_EQ(FormatPrice(1), L"1.00");
  EXPECT_EQ(FormatPrice(1234.5), L"1234.50");

  // The index is the unit number. 0 and 6 lie just outside the known units 1 to 5 and share the
  // placeholder text.
  const wchar_t* units[] = {L"PUnits?", L"Year", L"Quarter", L"Month", L"Week", L"Day", L"PUnits?"};
  for (int u = 0; u <= 6; ++u) EXPECT_STREQ(GetPUnits_s(u), units[u]) << u;
  EXPECT_STREQ(GetPUnits_s(-1), L"PUnits?");
}

// The later date comes first. Months count as 12 + 2 = 14, quarters as 4 because both dates lie in
// a first quarter, and calendar days as 366 + 31 + 28 + 14 = 439.
TEST(ChartPeriodText, UnitsBetweenDates) {
  const COleDateTime d2(2024, 1, 1), d1(2025, 3, 15);  // Monday 1 January 2024, Saturday 15 March 2025
  EXPECT_EQ(COleTime_PUnitsDiff(1, d1, d2, 5), 1);
  EXPECT_EQ(COleTime_PUnitsDiff(2, d1, d2, 5), 4);
  EXPECT_EQ(COleTime_PUnitsDiff(3, d1, d2, 5), 14);
  EXPECT_EQ(COleTime_PUnitsDiff(4, d1, d2, 5), COleTime_WeeksDiff(d1, d2));
  EXPECT_EQ(COleTime_PUnitsDiff(5, d1, d2, 7), 439);
  // Trading days: the week type picks the count.
  const auto five = COleTime_PUnitsDiff(5, d1, d2, 5), six = COleTime_PUnitsDiff(5, d1, d2, 6);
  EXPECT_EQ(five, COleTime_DaysDiff5(d1, d2));
  EXPECT_EQ(six, COleTime_DaysDiff6(d1, d2));
  EXPECT_LT(five, six);
  EXPECT_LT(six, 439);
  // A week type other than 5, 6 or 7, or a unit outside 1 to 5, gives 0 and no error.
  EXPECT_EQ(COleTime_PUnitsDiff(5, d1, d2, 4), 0);
  EXPECT_EQ(COleTime_PUnitsDiff(0, d1, d2, 7), 0);
  EXPECT_EQ(COleTime_PUnitsDiff(6, d1, d2, 7), 0);
}

// The date has one-digit parts throughout, so missing zero padding shows; the # flag removes that
// padding. Day 038 is 31 + 7. An unknown code such as %q and a lone % at the end are copied as
// they stand.
TEST(ChartDateText, ChartPatterns) {
  const COleDateTime t(2026, 2, 7, 9, 5, 3);  // a Saturday
  struct Case {
    const wchar_t* pattern;
    const wchar_t* want;
  } cases[] = {
      {L"%Y", L"2026"},
      {L"%y", L"26"},
      {L"%b", L"Feb"},
      {L"%B", L"February"},
      {L"%d-%b-%Y", L"07-Feb-2026"},
      {L"%Y-%m-%d %H:%M:%S", L"2026-02-07 09:05:03"},
      {L"%a %A %j", L"Sat Saturday 038"},
      {L"%I %p", L"09 AM"},
      {L"%#d.%#m.", L"7.2."},
      {L"100%% %q %", L"100% %q %"},
      {L"", L""},
  };
  for (const Case& k : cases) EXPECT_EQ(COleTime_Format(t, k.pattern), k.want) << k.pattern;
}

TEST(ChartDateText, MonthsYearsAndBadDates) {
  const wchar_t* full[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                           L"July",    L"August",   L"September", L"October", L"November", L"December"};
  for (int m = 1; m <= 12; ++m) {
    // The last second of the 28th is the sharpest case for February 2005, which has no 29th:
    // rounding the time up by a second would name March.
    const COleDateTime t(2005, m, 28, 23, 59, 59);
    EXPECT_EQ(COleTime_Format(t, L"%B"), full[m - 1]);
    EXPECT_EQ(COleTime_Format(t, L"%b"), std::wstring(full[m - 1], 3));
  }
  EXPECT_EQ(COleTime_Format(COleDateTime(2005, 7, 4, 15, 0, 0), L"%y %I %p"), L"05 03 PM");
  EXPECT_EQ(COleTime_Format(COleDateTime(120, 1, 1), L"%Y %y"), L"0120 20");
  // A bare date, as bars keep them.
  EXPECT_EQ(COleTime_Format(DATE(COleDateTime(1999, 12, 31)), L"%d-%b-%Y"), L"31-Dec-1999");
  EXPECT_EQ(COleTime_Format(std::numeric_limits<double>::quiet_NaN(), L"%Y"), L"Invalid DateTime");
  EXPECT_EQ(COleTime_Format(DATE(1e9), L"%Y"), L"Invalid DateTime");
  COleDateTime bad;
  bad.SetDate(2024, 2, 30);
  EXPECT_EQ(COleTime_Format(bad, L"%Y"), L"Invalid DateTime");
  // A null pattern gives an empty text, even though the date is valid.
  EXPECT_EQ(COleTime_Format(COleDateTime(2024, 1, 1), nullptr), L"");
}

// Sets LC_ALL to a locale whose month names are not English: an installed one, or one compiled
// for the test into a temporary folder. The C locale comes back at the end of the scope.
class ForeignLocale {
 public:
  // Installed locales are tried first, and compiling one is the fallback. Any failure leaves
  // active_ false, which makes the test skip instead of fail.
  ForeignLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "de_DE.utf8", "fr_FR.utf8"})
      if (tryLocale(name)) return;
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("draw_test_locale_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string cmd = "localedef -i fr_FR -f ISO-8859-1 '" + (dir_ / "fr_FR.ISO-8859-1").string() +
                            "' >/dev/null 2>&1";
    // Catches only a shell that could not be started. If localedef itself fails, the attempt to
    // load the locale below fails too.
    if (std::system(cmd.c_str()) == -1) return;
    ::setenv("LOCPATH", dir_.c_str(), 1);
    tryLocale("fr_FR.ISO-8859-1");
  }
  ~ForeignLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    // With an error code, remove_all reports a failed removal without throwing, which matters
    // inside a destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool active() const { return active_; }

 private:
  // Accepts a locale only if it loads and its name for February differs from the English one. A
  // rejected locale is replaced by C at once, so no failed attempt leaks into later tests.
  bool tryLocale(const char* name) {
    if (!std::setlocale(LC_ALL, name)) return false;
    // Make sure it really names months otherwise.
    std::tm t{};
    // tm counts years from 1900 and months from 0, so this is 7 February 2026.
    t.tm_year = 126;
    t.tm_mon = 1;
    t.tm_mday = 7;
    wchar_t buf[64];
    const std::size_t n = std::wcsftime(buf, 64, L"%B", &t);
    active_ = n > 0 && std::wstring(buf, n) != L"February";
    if (!active_) std::setlocale(LC_ALL, "C");
    return active_;
  }
  std::filesystem::path dir_;
  bool active_ = false;
};

TEST(ChartDateText, EnglishNamesUnderAnotherLocale) {
  // Must stay alive until the last check, because its destructor restores the C locale.
  ForeignLocale foreign;
  if (!foreign.active()) GTEST_SKIP() << "no non-English locale could be installed or compiled";
  const COleDateTime t(2026, 2, 7, 9, 5, 3);
  EXPECT_EQ(COleTime_Format(t, L"%d-%b-%Y"), L"07-Feb-2026");
  EXPECT_EQ(COleTime_Format(t, L"%B %A"), L"February Saturday");
  EXPECT_EQ(COleTime_Format(t, L"%Y-%m-%d %H:%M:%S"), L"2026-02-07 09:05:03");
  // Numbers too keep their point whatever the locale's decimal separator.
  EXPECT_EQ(FormatAxisNumber(12.5, 2), L"12.50");
  EXPECT_EQ(FormatPrice(0.5), L"0.5000");
}

}  // namespace

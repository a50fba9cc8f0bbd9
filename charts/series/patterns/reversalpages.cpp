// The property pages of the reversal patterns: one row per pattern and direction, one builder.
#include <iterator>

#include "charts/series/patterns/graphdseriesreversals.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

// The prefix and the argument are neighbouring literals that the compiler joins, so the argument
// must itself be a string literal and not a variable. GLOSSARY(L"h/hammer.asp") becomes one
// constant ending in "terms/h/hammer.asp".
#define GLOSSARY(t) L"https://www.investopedia.com/terms/" t
#define WIKI(t) L"https://en.wikipedia.org/wiki/" t
// The argument is the query as it stands in the address, with plus signs for spaces, as in
// "hammer+candlestick"; nothing encodes it later.
#define VIDEO(q) L"https://www.youtube.com/results?search_query=" q

// Addresses two pages share.
const wchar_t* const kVideo3InsideUp = VIDEO(L"three+inside+up+three+outside+up+candlestick");
// Serves both the 3Inside-Down and the 3Outside-Down row, since the search names both patterns; a
// change here shows on both pages.
const wchar_t* const kVideo3InsideDown = VIDEO(L"three+inside+down+three+outside+down+candlestick");
// Both directions of type 0x40 point here, while their video searches differ.
const wchar_t* const kWikiMarubozu = WIKI(L"Marubozu");

// Each type is a single bit from 0x2 to 0x20000 and has one bullish and one bearish row, which
// FindPage relies on to tell pages apart. The two rows of a bit need not be counterparts: 0x200 is
// the bullish Abandoned-Baby but the bearish Shooting-Star, and 0x400 the bearish Abandoned-Baby
// but the bullish Inverted-Hammer. A row holds type, direction, reference set, combo tag, heading,
// the words for the two descriptions, then the wiki and video addresses. The set name is the key
// of the stored references, so renaming it leaves addresses saved under the old name behind.
const GraphDSeriesReversals::PatternPage kPages[] = {
    {0x2, true, L"Bullish-Engulfing", L"Reversals (Bullish Engulfing) Overlay",
     L"External BULLISH ENGULFING web references", L"BULLISH-ENGULFING", L"BULLISH-ENGULFING",
     GLOSSARY(L"b/bullishengulfingpattern.asp"), VIDEO(L"bullish+engulfing+candlestick")},
    {0x2, false, L"Bearish-Engulfing", L"Reversals (Bearish Engulfing) Overlay",
     L"External BEARISH ENGULFING web references", L"BEARISH-ENGULFING", L"BEARISH-ENGULFING",
     GLOSSARY(L"b/bearishengulfingp.asp"), VIDEO(L"bearish+engulfing+candlestick")},
    {0x4, true, L"Bullish-Hammer", L"Reversals (Bullish Hammer) Overlay", L"External BULLISH HAMMER web references",
     L"BULLISH-HAMMER", L"BULLISH-HAMMER", GLOSSARY(L"h/hammer.asp"), VIDEO(L"hammer+candlestick")},
    {0x4, false, L"Bearish-Hanging-Man", L"Reversals (Bearish Hanging-Man) Overlay",
     L"External BEARISH HANGING-MAN web references", L"BEARISH HANGING-MAN", L"BEARISH HANGING-MAN",
     GLOSSARY(L"h/hangingman.asp"), nullptr},
    {0x8, true, L"Bullish-Piercing", L"Reversals (Bullish Piercing) Overlay",
     L"External BULLISH PIERCING web references", L"BULLISH-PIERCING", L"BULLISH-PIERCING", nullptr, nullptr},
    {0x8, false, L"Bearish-Dark-Cloud-Cover", L"Reversals (Bearish Dark-Cloud-Cover) Overlay",
     L"External BEARISH DARK-CLOUD-COVER web references", L"BEARISH-DARK-CLOUD-COVER", L"BEARISH-DARK-CLOUD-COVER",
     GLOSSARY(L"d/darkcloud.asp"), VIDEO(L"dark+cloud+cover+candlestick")},
    {0x10, true, L"Bullish-Morning-Star", L"Reversals (Bullish Morning Star) Overlay",
     L"External BULLISH MORNING STAR web references", L"BULLISH-MORNING-STAR", L"BULLISH-MORNING-STAR",
     WIKI(L"Morning_star_(candlestick_pattern)"), VIDEO(L"morning+star+candlestick")},
    {0x10, false, L"Bearish-Evening-Star", L"Reversals (Bearish Evening Star) Overlay",
     L"External BEARISH EVENING STAR web references", L"BEARISH-EVENING-STAR", L"BEARISH-EVENING-STAR", nullptr,
     VIDEO(L"evening+star+candlestick")},
    {0x20, true, L"Bullish-3White-Soldiers", L"Reversals (Bullish 3White-Soldiers) Overlay",
     L"External BULLISH 3WHITE-SOLDIERS web references", L"BULLISH-3WHITE-SOLDIERS", L"BULLISH-3WHITE-SOLDIERS",
     WIKI(L"Three_white_soldiers"), VIDEO(L"three+white+soldiers+candlestick")},
    {0x20, false, L"Bearish-3Black-Crows", L"Reversals (Bearish 3Black-Crows) Overlay",
     L"External BEARISH 3BLACK-CROWS web references", L"BEARISH-3BLACK-CROWS", L"BEARISH-3BLACK-CROWS", nullptr,
     VIDEO(L"three+black+crows+candlestick")},
    {0x40, true, L"Bullish-White-Marubozu", L"Reversals (Bullish White-Marubozu) Overlay",
     L"External BULLISH WHITE-MARUBOZU web references", L"BULLISH-WHITE-MARUBOZU", L"BULLISH-WHITE-MARUBOZU",
     kWikiMarubozu, VIDEO(L"white+marubozu+candlestick")},
    {0x40, false, L"Bearish-Black-Marubozu", L"Reversals (Bearish Black-Marubozu) Overlay",
     L"External BEARISH BLACK-MARUBOZU web references", L"BEARISH-BLACK-MARUBOZU", L"BEARISH-BLACK-MARUBOZU",
     kWikiMarubozu, VIDEO(L"black+marubozu+candlestick")},
    {0x80, true, L"Bullish-3Inside-Up", L"Reversals (Bullish 3Inside-Up) Overlay",
     L"External BULLISH 3INSIDE-UP web references", L"BULLISH-3INSIDE-UP", L"BULLISH-3INSIDE-UP", nullptr,
     kVideo3InsideUp},
    {0x80, false, L"Bearish-3Inside-Down", L"Reversals (Bearish 3Inside-Down) Overlay",
     L"External BEARISH 3INSIDE-DOWN web references", L"BEARISH-3INSIDE-DOWN", L"BEARISH-3INSIDE-DOWN", nullptr,
     kVideo3InsideDown},
    {0x100, true, L"Bullish-Harami", L"Reversals (Bullish Harami) Overlay", L"External BULLISH HARAMI web references",
     L"BULLISH-HARAMI", L"BULLISH-HARAMI", WIKI(L"Harami_(candlestick_pattern)"), VIDEO(L"bullish+harami+candlestick")},
    {0x100, false, L"Bearish-Harami", L"Reversals (Bearish Harami) Overlay", L"External BEARISH HARAMI web references",
     L"BEARISH-HARAMI", L"BEARISH-HARAMI", nullptr, VIDEO(L"bearish+harami+candlestick")},
    {0x200, true, L"Bullish-Abandoned-Baby", L"Reversals (Bullish Abandoned-Baby) Overlay",
     L"External BULLISH ABANDONED-BABY web references", L"BULLISH-ABANDONED-BABY", L"BULLISH-ABANDONED-BABY", nullptr,
     VIDEO(L"bullish+abandoned+baby+candlestick")},
    {0x200, false, L"Bearish-Shooting-Star", L"Reversals (Bearish Shooting-Star) Overlay",
     L"External BEARISH SHOOTING-STAR web references", L"BEARISH-SHOOTING-STAR", L"BEARISH-SHOOTING-STAR",
     GLOSSARY(L"s/shootingstar.asp"), VIDEO(L"shooting+star+candlestick")},
    {0x400, false, L"Bearish-Abandoned-Baby", L"Reversals (Bearish Abandoned-Baby) Overlay",
     L"External BEARISH ABANDONED-BABY web references", L"BEARISH-ABANDONED-BABY", L"BEARISH-ABANDONED-BABY", nullptr,
     VIDEO(L"bearish+abandoned+baby+candlestick")},
    {0x400, true, L"Bullish-Inverted-Hammer", L"Reversals (Bullish Inverted-Hammer) Overlay",
     L"External BULLISH INVERTED-HAMMER web references", L"BULLISH-INVERTED-HAMMER", L"BULLISH-INVERTED-HAMMER",
     WIKI(L"Inverted_hammer"), VIDEO(L"inverted+hammer+candlestick")},
    {0x800, true, L"Bullish-3Outside-Up", L"Reversals (Bullish 3Outside-Up) Overlay",
     L"External BULLISH 3OUTSIDE-UP web references", L"BULLISH-3OUTSIDE-UP", L"BULLISH-3OUTSIDE-UP", nullptr,
     kVideo3InsideUp},
    {0x800, false, L"Bearish-3Outside-Down", L"Reversals (Bearish 3Outside-Down) Overlay",
     L"External BEARISH 3OUTSIDE-DOWN web references", L"BEARISH-3OUTSIDE-DOWN", L"BEARISH-3OUTSIDE-DOWN", nullptr,
     kVideo3InsideDown},
    {0x1000, true, L"Bullish-Matching-Low", L"Reversals (Bullish Matching Low) Overlay",
     L"External BULLISH MATCHING LOW web references", L"BULLISH-MATCHIN-LOW", L"BULLISH-MATCHING-LOW", nullptr,
     VIDEO(L"matching+low+candlestick")},
    {0x1000, false, L"Bearish-Matching-High", L"Reversals (Bearish Matching High) Overlay",
     L"External BEARISH MATCHING HIGH web references", L"BEARISH-MATCHING-HIGH", L"BEARISH-MATCHING-HIGH", nullptr,
     VIDEO(L"matching+high+candlestick")},
    {0x2000, true, L"Bullish-DELIBERATION", L"Reversals (Bullish Deliberation) Overlay",
     L"External BULLISH DELIBERATION web references", L"BULLISH-DELIBERATION", L"BULLISH-DELIBERATION", nullptr,
     nullptr},
    {0x2000, false, L"Bearish-Deliberation", L"Reversals (Bearish Deliberation) Overlay",
     L"External BEARISH DELIBERATION web references", L"BEARISH-DELIBERATION", L"BEARISH-DELIBERATION", nullptr,
     VIDEO(L"deliberation+candlestick+pattern")},
    {0x4000, true, L"Bullish-Tristar", L"Reversals (Bullish Tristar) Overlay", L"External BULLISH TRI-STAR web references",
     L"BULLISH-TRI-STAR", L"BULLISH-TRI-STAR", nullptr, VIDEO(L"bullish+tri+star+candlestick")},
    {0x4000, false, L"Bearish-Tristar", L"Reversals (Bearish Tristar) Overlay", L"External BEARISH TRI-STAR web references",
     L"BEARISH-TRI-STAR", L"BEARISH-TRI-STAR", nullptr, VIDEO(L"bearish+tri+star+candlestick")},
    {0x8000, true, L"Bullish-SQueeze-Alert", L"Reversals (Bullish Squeeze-Alert) Overlay",
     L"External BULLISH SQUEEZE-ALERT web references", L"BULLISH-SQUEEZE-ALERT", L"BULLISH-SQUEEZE-ALERT", nullptr,
     VIDEO(L"bullish+squeeze+alert+candlestick")},
    {0x8000, false, L"Bearish-Squeeze-Alert", L"Reversals (Bearish Squeeze-Alert) Overlay",
     L"External BEARISH SQUEEZE-ALERT web references", L"BEARISH-SQUEEZE-ALERT", L"BEARISH-SQUEEZE-ALERT", nullptr,
     VIDEO(L"bearish+squeeze+alert+candlestick")},
    {0x10000, true, L"Bullish-3Gap-Down", L"Reversals (Bullish 3Gap-Down) Overlay",
     L"External BULLISH 3GAP-DOWN web references", L"BULLISH-3GAP-DOWN", L"BULLISH-3GAP-DOWN", nullptr, nullptr},
    {0x10000, false, L"Bearish-3Gap-Up", L"Reversals (Bearish 3Gap-Up) Overlay",
     L"External BEARISH 3GAP-UP web references", L"BEARISH-3GAP-UP", L"BEARISH-3GAP-UP", nullptr, nullptr},
    {0x20000, true, L"Bullish-HOMING-PIGEON", L"Reversals (Bullish Homing-Pigeon) Overlay",
     L"External BULLISH HOMING-PIGEON web references", L"BULLISH-HOMING-PIGEON", L"BULLISH-HOMING-PIGEON", nullptr,
     VIDEO(L"homing+pigeon+candlestick")},
    {0x20000, false, L"Bearish-Descending-Hawk", L"Reversals (Bearish Descending-Hawk) Overlay",
     L"External BEARISH DESCENDING-HAWK web references", L"BEARISH DESCENDING-HAWK", L"BEARISH DESCENDING-HAWK",
     nullptr, VIDEO(L"descending+hawk+candlestick")},
};

#undef GLOSSARY
#undef WIKI
#undef VIDEO

// Puts a default address into one item of a reference set without overriding the user's. It
// declares nothing: a key the set lacks is skipped, so the set has to exist with its items before
// this runs.
void FillIfEmpty(QevmsgField& entry, const wchar_t* key, const wchar_t* url) {
  // A row without an address of this sort holds null, as both do for Bullish-Piercing; its item
  // then stays as it was.
  if (!url) return;
  QevmsgField item = entry.SelectItem(key);
  // Data that is not text counts as empty and is replaced. The type is tested before the string is
  // read, so c_wstr is dereferenced only for text.
  if (item.IsField() && (!item.c_data().IsText() || !*item.c_wstr())) item.SetData(QevmsgData(url, hvx::kWText2));
}

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and nothing
// has to be freed.
std::span<const GraphDSeriesReversals::PatternPage> GraphDSeriesReversals::PatternPages() { return kPages; }

// Type and direction together make the key. The type is compared whole and not as a mask, so 0x4
// with bullish true finds the Hammer, while a combined value such as 0x6 finds nothing.
const GraphDSeriesReversals::PatternPage* GraphDSeriesReversals::FindPage(std::uint32_t type, bool bullish) {
  // The loop binds by reference because the address of the row is returned; a copy would be gone
  // when the function ends.
  for (const PatternPage& p : kPages)
    if (p.type == type && p.bullish == bullish) return &p;
  // Reached for a type without a row, such as 0 or 0x1, so callers have to test the result.
  return nullptr;
}

// Shows the page of the selected pattern: its type and direction pick the row, and the shared
// builder does the rest. The result is null in each case, so it does not tell whether a page was
// built.
CMFCPropertyGridProperty* GraphDSeriesReversals::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                      CMFCPropertyGridProperty* parent) {
  if (!m_pSelected) return nullptr;
  // The stored direction is a number and is turned into a bool here, because FindPage compares it
  // for equality with the flag in the table. A pattern without a row adds nothing to the pane.
  if (const PatternPage* page = FindPage(m_pSelected->type, m_pSelected->bullish != 0))
    LatchWithZypropsWnd_Pattern(*page, pane, parent);
  return nullptr;
}

// Builds the page for any row of the table, in two stages: the reference set is created and given
// its defaults, then the headings are added to the pane. All wording comes from the row, so a new
// pattern needs a row and no code here.
CMFCPropertyGridProperty* GraphDSeriesReversals::LatchWithZypropsWnd_Pattern(const PatternPage& page,
                                                                             CZypropertiesWnd* pane,
                                                                             CMFCPropertyGridProperty* parent) {
  // The set belongs to the parent object and not to this series, and is found by the row's set
  // name.
  QevmsgField entry = CreateGridProps_RToolRefURLs(GetParentObject(), page.set);
  // A void entry has no items to fill, but the page is still built below.
  if (!entry.IsVoid()) {
    FillIfEmpty(entry, L"Wiki", page.wiki);
    FillIfEmpty(entry, L"UTube1", page.video);
  }
  // Comes after the defaults on purpose: a call without a pane still creates the reference set and
  // fills its addresses, and only the display is left out.
  if (!pane) return nullptr;
  pane->SetComboTag(page.comboTag);
  // For the bearish 0x4 row the description starts "Candlestick chart BEARISH HANGING-MAN
  // reversal". The formatted string is a temporary that lives only until this call returns.
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, page.heading,
      plat::wformat(L"Candlestick chart %s reversal, external web reference URL's", page.wordWeb).c_str());
  // Uses the same set name as the creation above, so the rows shown belong to the set that has
  // just received its defaults.
  LatchWithZypropsWnd_RToolRefURLs(pane, refs, page.set);
  // Folded once its rows are in, which leaves the addresses out of sight until the user opens the
  // group; the heading may be null, hence the test.
  if (refs) refs->SetExpanded(false);
  // Only the heading and its description are added here, without parameter rows beneath it.
  pane->AddGroup_HEADING(parent, L"Calculations",
                         plat::wformat(L"Candlestick chart %s reversal, calculation parameters", page.wordCalc).c_str());
  return nullptr;
}

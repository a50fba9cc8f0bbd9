/*
 * Checks the dropped-file code from the raw bytes up: the file-list block writer and parser, the
 * wildcard test on a data object, the enumerator that hands out matching names, the drop target
 * that forwards to callbacks, and the byte form of a dragged path. Most cases build a block or
 * data object in memory and read it back, so no window or real drag is needed. The callback tests
 * share one global record, which is cleared before each new set of callbacks is tried.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "uicontrols/files/dragdrop.h"
#include "uicontrols/files/dragitems.h"
#include "uicontrols/files/tests/event_log.h"

namespace {

// The order and the mix matter to the tests below: two script names differing in case with one
// text file between them, so "*.pys" gives two matches, "*.txt" one and "*" three.
const std::vector<std::wstring> kThree = {L"/home/ann/scan.pys", L"/home/ann/notes.txt", L"/home/ann/OLD.PYS"};

// Collects the matches of one enumeration. GetNextFile takes the position by reference and moves
// it on, setting it to null together with the last name, so the loop needs no separate end test.
std::vector<std::wstring> enumerate(COleDataObjectEx& ex, const wchar_t* filter) {
  std::vector<std::wstring> out;
  for (POSITION pos = ex.EnumerateFiles(filter); pos;) out.push_back(ex.GetNextFile(pos));
  return out;
}

TEST(FileDropBlock, RoundTripsWideAndNarrowNames) {
  const std::vector<std::wstring> names = {L"/a/\u00e9t\u00e9.pys", L"/b/\U0001F600.txt", L"/c"};
  for (bool wide : {true, false}) {
    // The accented letter and the character beyond the basic plane must survive in both forms, so
    // neither writer may fall back to a lossy encoding.
    const std::vector<std::uint8_t> block = FileDropBlock_Make(names, wide);
    const FileDropList list = FileDropBlock_Parse(block.data(), block.size());
    EXPECT_TRUE(list.header && list.sound);
    EXPECT_EQ(list.wide, wide);
    EXPECT_EQ(list.names, names);
  }
  // Wide names are UTF-16LE: the first name starts right after the 20-byte header.
  const std::vector<std::uint8_t> block = FileDropBlock_Make({L"Ab"});
  // Two letters and their terminator are 3 units of 2 bytes, 6 in all; the empty name that closes
  // the list adds 2 more, giving 28 with the header.
  ASSERT_EQ(block.size(), 20u + 6u + 2u);
  // The header starts with the offset of the names, here its own length; byte 16 holds the flag
  // for wide names.
  EXPECT_EQ(block[0], 20);
  EXPECT_EQ(block[16], 1);
  EXPECT_EQ(std::memcmp(block.data() + 20, "A\0b\0\0\0\0\0", 8), 0);
}

TEST(FileDropBlock, DamagedBlocksNeverReadOutside) {
  const std::vector<std::uint8_t> good = FileDropBlock_Make({L"/x.pys", L"/y.pys"});
  // Every cut short of the full block misses the closing empty name.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Each prefix is copied into its own buffer, so a read past its end cannot land unnoticed in
    // the remaining good bytes.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
    const FileDropList list = FileDropBlock_Parse(cut.data(), cut.size());
    EXPECT_FALSE(list.sound) << size;
    // The header is accepted on its own as soon as its 20 bytes are there, even with no name after
    // it; sound also needs the closing empty name.
    EXPECT_EQ(list.header, size >= 20) << size;
  }
  std::vector<std::uint8_t> bad = good;
  // The block is 50 bytes long: 20 for the header, 14 for each 6-letter name with its terminator,
  // and 2 to close. An offset of 255 therefore points outside it.
  bad[0] = 0xFF;  // offset far past the end
  EXPECT_FALSE(FileDropBlock_Parse(bad.data(), bad.size()).header);
  bad = good;
  bad[0] = 4;  // names inside the header
  EXPECT_FALSE(FileDropBlock_Parse(bad.data(), bad.size()).header);
  // A null pointer is refused whatever size comes with it.
  EXPECT_FALSE(FileDropBlock_Parse(nullptr, 100).header);
}

TEST(DropWildcard, MatchesIgnoringCaseOnlyInWideFileLists) {
  COleDataObject files;
  files.SetFiles(kThree);
  EXPECT_EQ(COleDropTarget_Wildcard(&files, L"*.pys"), 1);
  EXPECT_EQ(COleDropTarget_Wildcard(&files, L"*.PyS"), 1);
  EXPECT_EQ(COleDropTarget_Wildcard(&files, L"*.pya"), 0);

  COleDataObject text;
  text.SetText(L"/home/ann/scan.pys");
  EXPECT_EQ(COleDropTarget_Wildcard(&text, L"*.pys"), 0);

  COleDataObject narrow;
  narrow.SetData(CF_HDROP, FileDropBlock_Make(kThree, false));
  // The names would match, but the wildcard test answers 0 for any list that is not wide.
  EXPECT_EQ(COleDropTarget_Wildcard(&narrow, L"*.pys"), 0);

  COleDataObject offeredOnly;  // during a drag: the list is on offer, its names are not here yet
  offeredOnly.Offer(CF_HDROP);
  EXPECT_TRUE(offeredOnly.IsDataAvailable(CF_HDROP));
  EXPECT_EQ(COleDropTarget_Wildcard(&offeredOnly, L"*.pys"), 0);
  EXPECT_EQ(COleDropTarget_Wildcard(nullptr, L"*.pys"), 0);
}

TEST(DropWildcard, LongNamesDoNotDerailTheWalk) {
  // A walk that stepped over at most 260 characters would land inside this name and read its
  // tail "/home/x.pys" as a name of its own.
  const std::wstring longName = L"/deep/" + std::wstring(255, L'a') + L"/home/x.pys";
  COleDataObject data;
  data.SetFiles({longName, L"/srv/last.txt"});
  EXPECT_EQ(COleDropTarget_Wildcard(&data, L"/home/*"), 0);
  // A match on the second name shows that the walk went past the long one and landed on the start
  // of the next.
  EXPECT_EQ(COleDropTarget_Wildcard(&data, L"/srv/*"), 1);
  COleDataObjectEx ex(&data);
  EXPECT_EQ(enumerate(ex, L"*"), (std::vector<std::wstring>{longName, L"/srv/last.txt"}));
}

TEST(DataObjectEx, EnumeratesMatchesInListOrder) {
  COleDataObject data;
  data.SetFiles(kThree);
  COleDataObjectEx ex(&data);
  EXPECT_EQ(enumerate(ex, L"*.pys"), (std::vector<std::wstring>{L"/home/ann/scan.pys", L"/home/ann/OLD.PYS"}));
  EXPECT_EQ(ex.Filter(), L"*.pys");
  // A second enumeration replaces the filter and the list, reusing the fetched block.
  EXPECT_EQ(enumerate(ex, L"*notes*"), (std::vector<std::wstring>{L"/home/ann/notes.txt"}));
  EXPECT_EQ(ex.EnumerateFiles(L"*.pya"), nullptr);
  EXPECT_EQ(ex.Count(), 0u);
  // Wildcard judges the whole dropped list, not the last enumeration: it finds notes.txt although
  // the current selection is empty.
  EXPECT_EQ(ex.Wildcard(L"*.txt"), 1);
  EXPECT_EQ(ex.Wildcard(L"*.doc"), 0);
}

TEST(DataObjectEx, GetNextFileAtTheEnds) {
  COleDataObject data;
  data.SetFiles(kThree);
  COleDataObjectEx ex(&data);
  POSITION pos = nullptr;
  EXPECT_STREQ(ex.GetNextFile(pos), L"");  // nothing enumerated yet
  EXPECT_EQ(pos, nullptr);
  pos = ex.EnumerateFiles(L"*.txt");
  ASSERT_NE(pos, nullptr);
  // The only match is returned and the position becomes null in the same call; one more call gives
  // an empty string, not a null pointer.
  EXPECT_STREQ(ex.GetNextFile(pos), L"/home/ann/notes.txt");
  EXPECT_EQ(pos, nullptr);
  EXPECT_STREQ(ex.GetNextFile(pos), L"");
  EXPECT_EQ(pos, nullptr);
  // A position from a longer earlier list is not trusted against a shorter one.
  POSITION stale = ex.EnumerateFiles(L"*");
  // Two steps through the three names leave the position on the third, which does not exist in the
  // one-name list made next.
  ex.GetNextFile(stale);
  ex.GetNextFile(stale);
  ASSERT_NE(stale, nullptr);
  ex.EnumerateFiles(L"*.txt");
  EXPECT_STREQ(ex.GetNextFile(stale), L"");
  EXPECT_EQ(stale, nullptr);
}

TEST(DataObjectEx, FailuresAreReportedAndAnswerNull) {
  // One way for the file list to be unusable, with the first line of the event it must produce.
  struct Case {
    const char* what;
    COleDataObject data;
    std::wstring message;
  };
  std::vector<Case> cases(4);
  cases[0] = {"text drag", {}, L"GetGlobalData() failed"};
  cases[0].data.SetText(L"/home/ann/scan.pys");
  cases[1] = {"8-bit file list", {}, L"ANSI characters are not supported, only Unicode"};
  cases[1].data.SetData(CF_HDROP, FileDropBlock_Make(kThree, false));
  cases[2] = {"list cut short", {}, L"The dropped file list is damaged"};
  std::vector<std::uint8_t> cut = FileDropBlock_Make(kThree);
  // Three bytes take away the closing empty name and half of the last name's terminator, so the
  // list has no proper end.
  cut.resize(cut.size() - 3);
  cases[2].data.SetData(CF_HDROP, cut);
  cases[3] = {"list offered but not delivered", {}, L"GetGlobalData() failed"};
  cases[3].data.Offer(CF_HDROP);
  for (Case& c : cases) {
    EventLog log;
    COleDataObjectEx ex(&c.data);
    EXPECT_EQ(ex.EnumerateFiles(L"*.pys"), nullptr) << c.what;
    EXPECT_EQ(ex.Wildcard(L"*"), 0) << c.what;
    const auto events = log.events();
    // Two failing calls give two events, one from EnumerateFiles and one from Wildcard, in that
    // order.
    ASSERT_EQ(events.size(), 2u) << c.what;
    EXPECT_EQ(events[0].module, L"COleDataObjectEx::EnumerateFiles") << c.what;
    ASSERT_FALSE(events[0].lines.empty()) << c.what;
    EXPECT_EQ(events[0].lines[0], c.message) << c.what;
    // The failure has been reported, so nothing may stay pending on the thread for a later caller
    // to pick up.
    EXPECT_EQ(Zypevent::PeekZypevent(), nullptr) << c.what;
  }
}

// ---- callback drop target ------------------------------------------------------------------

struct Seen {
  int enter = 0, over = 0, drop = 0;
  std::uint64_t user = 0;
  DWORD keys = 0;
  CPoint point;
  DROPEFFECT effect = 0;
  COleDataObject* data = nullptr;
};
// The callbacks are plain functions without an object of their own, so they leave what they
// received here for the test to read.
Seen g_seen;

DWORD OnEnter(std::uint64_t user, COleDataObject* data, DWORD keys, CPoint pt) {
  ++g_seen.enter;
  g_seen.user = user;
  g_seen.keys = keys;
  g_seen.point = pt;
  g_seen.data = data;
  return COleDropTarget_Wildcard(data, L"*.pys") ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}
// Answers a move where OnEnter answers a copy, so the returned effect shows which callback was
// asked.
DWORD OnOver(std::uint64_t user, COleDataObject* data, DWORD keys, CPoint pt) {
  ++g_seen.over;
  g_seen.user = user;
  return DROPEFFECT_MOVE;
}
// Unlike the other two, the drop callback is not given the registered user value.
BOOL OnDropped(COleDataObject* data, DROPEFFECT effect, CPoint pt) {
  ++g_seen.drop;
  g_seen.effect = effect;
  g_seen.point = pt;
  g_seen.data = data;
  return TRUE;
}

TEST(DropTargetEx, ForwardsToRegisteredCallbacksOnly) {
  g_seen = {};
  COleDataObject data;
  data.SetFiles(kThree);
  COleDropTargetEx target;
  // Nothing registered: the platform's handling refuses (no window that takes drops).
  EXPECT_EQ(target.OnDragEnter(nullptr, &data, MK_LBUTTON, CPoint(1, 2)), DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDragOver(nullptr, &data, MK_LBUTTON, CPoint(1, 2)), DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDrop(nullptr, &data, DROPEFFECT_COPY, CPoint(1, 2)), FALSE);

  // The user value needs more than 32 bits, so cutting it to a DWORD on the way would show as
  // 0x34567890.
  target.RegisterCallbacks(0x1234567890ull, &OnEnter, &OnOver, &OnDropped);
  EXPECT_EQ(target.OnDragEnter(nullptr, &data, MK_LBUTTON | MK_CONTROL, CPoint(5, 6)), DROPEFFECT_COPY);
  EXPECT_EQ(g_seen.user, 0x1234567890ull);
  EXPECT_EQ(g_seen.keys, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(g_seen.point.x, 5);
  EXPECT_EQ(g_seen.point.y, 6);
  EXPECT_EQ(g_seen.data, &data);
  EXPECT_EQ(target.OnDragOver(nullptr, &data, 0, CPoint(7, 8)), DROPEFFECT_MOVE);
  EXPECT_EQ(target.OnDrop(nullptr, &data, DROPEFFECT_COPY, CPoint(9, 10)), TRUE);
  EXPECT_EQ(g_seen.effect, DROPEFFECT_COPY);
  EXPECT_EQ(g_seen.point.x, 9);
  // Leaving has no callback to forward to, so the three counts below must stay at one.
  target.OnDragLeave(nullptr);
  EXPECT_EQ(g_seen.enter, 1);
  EXPECT_EQ(g_seen.over, 1);
  EXPECT_EQ(g_seen.drop, 1);

  // Only drag-over: enter and drop fall back to the platform's handling.
  g_seen = {};
  // Registering replaces the whole set: a null clears the callback registered earlier instead of
  // keeping it.
  target.RegisterCallbacks(7, nullptr, &OnOver, nullptr);
  EXPECT_EQ(target.OnDragEnter(nullptr, &data, 0, CPoint()), DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDragOver(nullptr, &data, 0, CPoint()), DROPEFFECT_MOVE);
  EXPECT_EQ(target.OnDrop(nullptr, &data, DROPEFFECT_COPY, CPoint()), FALSE);
  EXPECT_EQ(g_seen.over, 1);
  EXPECT_EQ(g_seen.drop, 0);
  EXPECT_EQ(g_seen.user, 7u);
}

}  // namespace

// The bytes of a dragged item: UTF-16LE without a terminator, read back up to the first zero.
TEST(DragItem, PathsTravelAsUtf16AndComeBackWhole) {
  struct Case {
    std::wstring path;
    std::string bytes;
  };
  // The byte strings are given explicit lengths because they contain zeros. U+1F600 becomes the
  // pair D83D DE00, whose second unit has a zero low byte, so the end must be sought in 16-bit
  // units, not in bytes.
  const Case cases[] = {
      {L".R.A", std::string(".\0R\0.\0A\0", 8)},
      {L"\u00e9\U0001F600", std::string("\xe9\x00\x3d\xd8\x00\xde", 6)},  // beyond the basic plane: a pair
      {L"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dragitem::Encode(c.path), c.bytes);
    EXPECT_EQ(dragitem::Decode(c.bytes.data(), c.bytes.size()), c.path);
  }
  // a zero ends the path; an odd last byte and a lone surrogate are no reason to read further
  EXPECT_EQ(dragitem::Decode("A\0\0\0B\0", 6), L"A");
  EXPECT_EQ(dragitem::Decode("A\0B", 3), L"A");
  // A high surrogate with no partner is kept as it stands, neither dropped nor replaced.
  EXPECT_EQ(dragitem::Decode("\x3d\xd8", 2), std::wstring(1, wchar_t(0xD83D)));
  EXPECT_EQ(dragitem::Decode(nullptr, 4), L"");
}

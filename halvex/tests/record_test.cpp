// Message records: image round trips of random trees, flag bits, and hostile images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "halvex/halvex.h"

namespace {

std::wstring RandomText(std::mt19937& rng, int maxLen) {
  static const wchar_t pool[] = {L'a', L'Z', L'0', L' ', L'.', 0x00E4, 0x4E2D, 0xFFFD, 0x1F600, 0x10348, 0x7F};
  std::wstring s;
  int n = std::uniform_int_distribution<int>(0, maxLen)(rng);
  for (int i = 0; i < n; ++i) s += pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
  return s;
}

QevmsgData RandomValue(std::mt19937& rng) {
  switch (rng() % 7) {
    case 0: return QevmsgData(static_cast<std::int32_t>(rng()));
    case 1: return QevmsgData(static_cast<std::uint32_t>(rng()));
    case 2: return QevmsgData(std::uniform_real_distribution<double>(-1e9, 1e9)(rng));
    case 3: return QevmsgData(RandomText(rng, 40), rng() % 2 ? hvx::kWText2 : hvx::kText);
    case 4: {
      std::vector<std::uint8_t> b(rng() % 9 == 0 ? 70000 : rng() % 300);
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
      return QevmsgData::Bytes(b.data(), b.size());
    }
    case 5: return QevmsgData();
    default: return QevmsgData(RandomText(rng, 300), hvx::kLongText);
  }
}

void Grow(std::mt19937& rng, QevmsgField node, int depth) {
  int kids = depth > 3 ? 0 : static_cast<int>(rng() % 4);
  for (int i = 0; i < kids; ++i) {
    QevmsgField c = node.r_Desc().PushBack(RandomText(rng, 8).c_str(), RandomValue(rng));
    if (rng() % 3 == 0) c.r_Attr().PushBack(RandomText(rng, 5).c_str(), RandomValue(rng));
    if (rng() % 4 == 0) {
      c.r_Stck().Push(QevmsgData(RandomText(rng, 10)));
      c.r_Stck().Push(QevmsgData(RandomText(rng, 10)));
    }
    if (rng() % 5 == 0) c.SetAccess(1, 0);
    if (rng() % 6 == 0) c.r_Desc().SetPermissions(64, 0);
    Grow(rng, c, depth + 1);
  }
  if (rng() % 7 == 0) node.r_Desc().PushBackList();
}

TEST(HalvexRecord, RandomTreesRoundTripThroughImages) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    QevmsgBSTR rec(2, 2024);
    rec.SetName(RandomText(rng, 12).c_str());
    rec.r_data() = QevmsgData::Bytes(std::string(24, '\0').data(), 24);
    for (std::uint8_t key : {1, 4, 8, 16}) {
      if (rng() % 4 == 0) continue;
      QevmsgField item = rec.InitItem(key);
      item.SetData(RandomValue(rng));
      Grow(rng, item, 0);
    }
    std::uint32_t flags = round % 4;
    rec.SetImageFlags(flags);
    std::uint32_t size = rec.PrepareZypiomage();
    ASSERT_GT(size, 8u);
    VBListIOmage* img = rec.Zypiomage();
    ASSERT_EQ(Zypiomage_Sizeof(img), size);
    EXPECT_EQ(img->head + img->check, 0xFFFFFFFFu);
    EXPECT_EQ(img->head >> 26, 0xA4u >> 2);
    EXPECT_EQ(Zypiomage_Flags(img), flags);

    QevmsgBSTR back(static_cast<const void*>(img));
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetImageFlags(), flags);
    EXPECT_EQ(back.r_root().ToText(), rec.r_root().ToText()) << "round " << round;
    // the rebuilt record gives the same image again
    ASSERT_EQ(back.PrepareZypiomage(), size);
    EXPECT_EQ(std::memcmp(back.Zypiomage(), img, size), 0);
    // the sized, owning form
    VBListIOmage* copy = rec.DetachZypiomage();
    QevmsgBSTR owned(copy, size);
    EXPECT_TRUE(owned.IsValid());
  }
}

TEST(HalvexRecord, ItemsAndMask) {
  QevmsgBSTR rec;
  rec.SetName(L"Ping");
  rec.InitItem(1).DeclareItem(L"Src", QevmsgData(L"A"));
  rec.InitItem(16).SetData(QevmsgData(L"payload"));
  EXPECT_TRUE(rec.Exists(1));
  EXPECT_FALSE(rec.Exists(8));
  EXPECT_TRUE(rec.r_item(8).IsVoid());
  EXPECT_STREQ(rec.r_datn().c_wstr(), L"payload");
  rec.PrepareZypiomage(1u << 16);  // only the data item
  QevmsgBSTR part(*rec.Zypiomage());
  EXPECT_STREQ(part.c_name(), L"Ping");
  EXPECT_FALSE(part.Exists(1));
  EXPECT_TRUE(part.Exists(16));
  EXPECT_TRUE(rec.Exists(1)) << "a masked image leaves the record whole";
  QevmsgBSTR copy(rec);
  copy.r_item(1).SelectItem(L"Src").SetData(QevmsgData(L"B"));
  EXPECT_STREQ(rec.r_item(1).SelectItem(L"Src").c_wstr(), L"A");
}

// The direct item calls build the same record as the handle calls, byte for byte.
std::string ImageOf(QevmsgBSTR& rec);

TEST(HalvexRecord, DirectItemCallsMatchTheHandleCalls) {
  QevmsgBSTR viaHandles, direct;
  for (QevmsgBSTR* r : {&viaHandles, &direct}) r->SetName(L"QuoteUpdate");
  viaHandles.InitItem(1).DeclareItem(L"Src", QevmsgData(L"Host.Hub.Chart1", hvx::kWText), 1);
  viaHandles.InitItem(1).DeclareItem(L"Dst", QevmsgData(L"Host.Store", hvx::kWText), 1);
  viaHandles.InitItem(16).SetData(QevmsgData::Bytes("px=1", 4));
  EXPECT_STREQ(direct.SetItemLeaf(1, L"Src", QevmsgData(L"Host.Hub.Chart1", hvx::kWText)).c_wstr(), L"Host.Hub.Chart1");
  direct.SetItemLeaf(1, L"Dst", QevmsgData(L"Host.Store", hvx::kWText));
  direct.SetItemValue(16, QevmsgData::Bytes("px=1", 4));
  EXPECT_EQ(ImageOf(viaHandles), ImageOf(direct));

  // Reads: absent item, absent leaf, case-blind leaf names, and overwriting in place.
  EXPECT_EQ(direct.ItemValue(8), nullptr);
  EXPECT_EQ(direct.ItemLeaf(8, L"Src"), nullptr);
  EXPECT_EQ(direct.ItemLeaf(1, L"Scp"), nullptr);
  ASSERT_NE(direct.ItemLeaf(1, L"dst"), nullptr);
  EXPECT_STREQ(direct.ItemLeaf(1, L"dst")->c_wstr(), L"Host.Store");
  direct.SetItemLeaf(1, L"DST", QevmsgData(L"Elsewhere", hvx::kWText));
  EXPECT_EQ(direct.r_item(1).r_Desc().GetCount(), 2u) << "an existing leaf is overwritten, not added";
  EXPECT_STREQ(direct.ItemLeaf(1, L"Dst")->c_wstr(), L"Elsewhere");
  ASSERT_NE(direct.ItemValue(16), nullptr);
  EXPECT_EQ(direct.ItemValue(16)->c_size(), 4u);

  // A handle on a leaf sees what the direct calls wrote, and the other way round.
  QevmsgField src = direct.r_item(1).SelectItem(L"Src");
  src.SetData(QevmsgData(L"Changed", hvx::kWText));
  EXPECT_STREQ(direct.ItemLeaf(1, L"Src")->c_wstr(), L"Changed");
}

// Leaves and items found by prepared keys agree with the case-blind scan: letters in either case,
// punctuation exactly (0x5B and 0x7B differ by the case bit), longer names, list nodes skipped,
// names beyond ASCII, and item names with leading zeros.
TEST(HalvexRecord, PreparedKeysFindWhatTheScanFinds) {
  QevmsgBSTR rec;
  QevmsgField addr = rec.InitItem(1);
  addr.r_Desc().PushBackList().c_name(L"Dst", 0);  // a list node of that name is never a leaf
  const wchar_t* stored[] = {L"Src", L"dst", L"{", L"@", L"Attr", L"Sr", L"\u212Aey", L"\u00E4b", L""};
  for (int i = 0; i < 9; ++i) addr.r_Desc().PushBack(stored[i], QevmsgData(static_cast<std::int32_t>(i)));
  struct Case {
    const wchar_t* key;
    int want;  // index into stored, -1 absent
  } cases[] = {{L"Src", 0}, {L"SRC", 0}, {L"sRc", 0}, {L"DST", 1},  {L"[", -1},   {L"{", 2},     {L"`", -1},
               {L"@", 3},   {L"Att", -1}, {L"ATTR", 4}, {L"sr", 5}, {L"S", -1},   {L"Srcx", -1}, {L"\u00C4B", 7},
               {L"", 8},    {L"e", -1}};
  for (const Case& c : cases) {
    const QevmsgData* got = rec.ItemLeaf(1, QevmsgLeafKey(c.key));
    if (c.want < 0) {
      EXPECT_EQ(got, nullptr) << "key [" << c.key << "]";
    } else {
      ASSERT_NE(got, nullptr) << "key [" << c.key << "]";
      EXPECT_EQ(got->c_int(), c.want) << "key [" << c.key << "]";
    }
  }
  // A name beyond ASCII found by its case-blind fold: whatever the scan decides, the key decides.
  for (const wchar_t* k : {L"KEY", L"key", L"\u212AEY"}) {
    QevmsgObject scanned = addr.r_Desc().SelectObject(k);
    const QevmsgData* got = rec.ItemLeaf(1, QevmsgLeafKey(k));
    EXPECT_EQ(got != nullptr, !scanned.IsVoid()) << "key [" << k << "]";
  }
  // Items: "016" names item 16 as "16" does; the first of the two wins, as in the scan.
  QevmsgBSTR items;
  items.r_root().r_Desc().PushBack(L"x", QevmsgData(std::int32_t{1}));
  items.r_root().r_Desc().PushBack(L"016", QevmsgData(std::int32_t{2}));
  items.r_root().r_Desc().PushBack(L"16", QevmsgData(std::int32_t{3}));
  items.r_root().r_Desc().PushBack(L"200", QevmsgData(std::int32_t{4}));
  items.r_root().r_Desc().PushBack(L"0", QevmsgData(std::int32_t{5}));
  ASSERT_NE(items.ItemValue(16), nullptr);
  EXPECT_EQ(items.ItemValue(16)->c_int(), 2);
  ASSERT_NE(items.ItemValue(200), nullptr);
  EXPECT_EQ(items.ItemValue(200)->c_int(), 4);
  ASSERT_NE(items.ItemValue(0), nullptr);
  EXPECT_EQ(items.ItemValue(0)->c_int(), 5);
  EXPECT_EQ(items.ItemValue(1), nullptr);
  EXPECT_EQ(items.ItemValue(20), nullptr);
}

// Positions are drawn per thread in blocks: nodes made on several threads at once still get
// distinct positions.
TEST(HalvexRecord, PositionsStayUniqueAcrossThreads) {
  constexpr int kThreads = 4, kEach = 3000;
  std::vector<std::vector<std::uint64_t>> seen(kThreads);
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) seen[t].push_back(QevmsgField(L"n").GetZypos());
    });
  for (auto& th : ts) th.join();
  std::vector<std::uint64_t> all;
  for (auto& v : seen) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_NE(all.front(), 0u);
}

// A wide tree (more children than the kill lists keep on the stack) freed while handles still
// hold some of its nodes: the held ones go dead, the rest are freed (ASan checks both).
TEST(HalvexRecord, WideTreeFreedWhileHandlesHoldSomeNodes) {
  std::vector<QevmsgField> held;
  {
    QevmsgField root(L"root");
    for (int i = 0; i < 300; ++i) {
      QevmsgField c = root.r_Desc().PushBack(L"c", QevmsgData(static_cast<std::int32_t>(i)));
      c.r_Desc().PushBack(L"g", QevmsgData(L"grandchild with a name past the inline room"));
      if (i % 50 == 0) held.push_back(c);
    }
  }
  ASSERT_EQ(held.size(), 6u);
  for (const QevmsgField& h : held) {
    EXPECT_TRUE(h.IsVoid());
    EXPECT_EQ(h.c_data().c_type(), 0);
  }
}

std::string ImageOf(QevmsgBSTR& rec) {
  rec.PrepareZypiomage();
  return std::string(reinterpret_cast<const char*>(rec.Zypiomage()), rec.ZypiomageSize());
}

void SetHead(std::string& img, std::uint32_t head) {
  std::uint32_t check = ~head;
  std::memcpy(&img[0], &head, 4);
  std::memcpy(&img[4], &check, 4);
}

TEST(HalvexRecord, HostileImagesAreRefusedCleanly) {
  QevmsgBSTR rec;
  rec.SetName(L"Msg");
  rec.InitItem(1).DeclareItem(L"Dst", QevmsgData(L"Hub.Con1"));
  rec.InitItem(16).SetData(QevmsgData::Bytes("0123456789", 10));
  const std::string good = ImageOf(rec);
  std::uint32_t head;
  std::memcpy(&head, good.data(), 4);

  struct Case {
    const char* what;
    std::string bytes;
    std::size_t size;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated by one", good, good.size() - 1});
  cases.push_back({"only the head", good.substr(0, 8), 8});
  {
    std::string b = good;
    b[4] ^= 1;  // check word broken
    cases.push_back({"check word", b, b.size()});
  }
  {
    std::string b = good;
    SetHead(b, (head & 0x03FFFFFFu) | 0xA8000000u);
    cases.push_back({"generation", b, b.size()});
  }
  {
    std::string b = good + std::string(16, '\0');
    SetHead(b, (head & 0xFF000000u) | static_cast<std::uint32_t>(b.size()));
    cases.push_back({"trailing bytes", b, b.size()});
  }
  {
    std::string b = good;
    SetHead(b, (head & 0xFF000000u) | 0xFFFFFFu);
    cases.push_back({"oversized head", b, b.size()});
  }
  {
    std::string b = good;
    b[8] = 7;  // body version
    cases.push_back({"body version", b, b.size()});
  }
  {
    std::string b = good;
    // the root's name length claims far more than there is
    b[10] = '\xFF';
    b[11] = '\xFF';
    cases.push_back({"name length", b, b.size()});
  }
  {
    // a descendant count of four billion
    std::string b = good;
    std::uint32_t big = 0xFFFFFFF0u;
    std::size_t at = 9 + 1 + 2 + 3 * 2 + 1 + 4 + 0 + 4;  // flags, name, type, vlen (empty), attrs
    std::memcpy(&b[at], &big, 4);
    cases.push_back({"descendant count", b, b.size()});
  }
  for (const auto& c : cases) {
    Zypevent::ClearZypevent();
    // exact-size heap copy so ASan sees any read past the end
    std::unique_ptr<char[]> buf(new char[c.size]);
    std::memcpy(buf.get(), c.bytes.data(), c.size);
    QevmsgBSTR bad;
    EXPECT_FALSE(bad.Rebuild(buf.get(), c.size)) << c.what;
    EXPECT_FALSE(bad.IsValid()) << c.what;
    EXPECT_FALSE(bad.Exists(1)) << c.what;
    Zypevent* e = Zypevent::GetZypevent();
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_NE(e->GetMessage(0).find(L"Bad message image"), std::wstring::npos) << c.what;
    delete e;
  }
  // the good image still rebuilds (the cases above did not alter it)
  QevmsgBSTR ok;
  EXPECT_TRUE(ok.Rebuild(good.data(), good.size()));
  EXPECT_STREQ(ok.r_item(1).SelectItem(L"Dst").c_wstr(), L"Hub.Con1");
  // too large for the 24-bit size
  QevmsgBSTR big;
  std::vector<std::uint8_t> huge(0x1000000);
  big.InitItem(16).SetData(QevmsgData::Bytes(huge.data(), huge.size()));
  Zypevent::ClearZypevent();
  EXPECT_EQ(big.PrepareZypiomage(), 0u);
  EXPECT_NE(Zypevent::PeekZypevent(), nullptr);
  Zypevent::ClearZypevent();
}

// Names up to 3 characters live inside the node, longer ones on the heap: renames across that
// limit (also to the node's own text) and a name holding a NUL keep every character.
TEST(HalvexRecord, NamesKeepEveryCharacterAcrossTheInlineLimit) {
  const std::wstring names[] = {L"", L"a", L"ab", L"abc", L"abcd", L"D20000000", L"\U0001F600x\U00010348",
                                std::wstring(300, L'n')};
  QevmsgBSTR rec;
  QevmsgField list = rec.InitItem(1);
  for (const auto& a : names)
    for (const auto& b : names) {
      QevmsgField n = list.r_Desc().PushBack(a.c_str());
      ASSERT_EQ(n.c_name(), a);
      n.c_name(b.c_str(), 0);
      EXPECT_EQ(n.c_name(), b);
      n.c_name(n.c_name(), 0);
      EXPECT_EQ(n.c_name(), b);
    }
  QevmsgBSTR copy(rec);
  std::uint32_t i = 0;
  for (std::size_t k = 0; k < std::size(names) * std::size(names); ++k)
    EXPECT_EQ(copy.r_item(1).r_Desc().GetAt(i++).c_name(), names[k % std::size(names)]);

  // only an image can carry a NUL inside a name: rebuilt, it re-encodes to the same bytes
  QevmsgBSTR nul;
  nul.SetName(L"A~B");
  std::string img = ImageOf(nul);
  const std::string units("A\0~\0B\0", 6);
  std::size_t at = img.find(units);
  ASSERT_NE(at, std::string::npos);
  img[at + 2] = 0;
  QevmsgBSTR back;
  ASSERT_TRUE(back.Rebuild(img.data(), img.size()));
  EXPECT_EQ(ImageOf(back), img);
}

TEST(HalvexRecord, DeepNestingIsRefusedNotOverflowed) {
  // an image nesting 100000 levels: each level one node with one descendant
  std::string body;
  body.push_back(1);  // body version
  for (int i = 0; i < 100000; ++i) {
    const char node[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // flags, name 0, type, vlen, attrs, desc 1
    body.append(node, sizeof(node));
  }
  std::string img(8, '\0');
  img += body;
  img.resize(img.size() < 0xFFFFFF ? img.size() : 0xFFFFFF);
  SetHead(img, 0xA4000000u | static_cast<std::uint32_t>(img.size()));
  QevmsgBSTR rec;
  EXPECT_FALSE(rec.Rebuild(img.data(), img.size()));
  Zypevent::ClearZypevent();
}

}  // namespace

// A record made with new keeps its first nodes, names, values and lists in its own block. Built
// by the same calls, it gives the same image as one on the stack (whose nodes are all on the heap),
// whatever crosses the inline limits or outgrows the block, and so does a rebuild into it.
namespace {
struct Recipe {
  std::wstring name;
  std::vector<std::wstring> leaves;  // item 1 leaves, each named and valued by its text
  std::size_t data;                  // item 16 bytes
};
void Cook(QevmsgBSTR& r, const Recipe& c) {
  r.SetName(c.name.c_str());
  for (std::size_t i = 0; i < c.leaves.size(); ++i) {
    const std::wstring& t = c.leaves[i];
    if (i % 2)
      r.SetItemLeaf(1, t.c_str(), hvx::kWText, t.c_str(), (t.size() + 1) * sizeof(wchar_t));
    else
      r.SetItemLeaf(1, t.c_str(), QevmsgData(t, hvx::kWText));
  }
  std::string bytes(c.data, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  r.SetItemValue(16, hvx::RecordTypeFor(bytes.size()), bytes.data(), bytes.size());
  r.r_data().Assign(hvx::kRecord, std::string(24, '\3').data(), 24);
}
}  // namespace

TEST(HalvexRecord, RecordsInTheirOwnBlockGiveTheSameImages) {
  const Recipe table[] = {
      {L"", {}, 0},
      {L"Tick", {L"Src", L"Dst"}, 5},
      {L"QuoteUpdate", {L"Src", L"Dst", L"Host.Hub.Chart1"}, 24},
      {L"abc", {L"abcdef"}, 25},
      {std::wstring(300, L'N'), {std::wstring(400, L'v'), L"Dst"}, 300},
      {L"Many", {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j", L"k"}, 2000},
      {L"\U0001F600Wide", {L"S\U00010348rc", L"D"}, 70000},
  };
  for (const Recipe& c : table) {
    QevmsgBSTR onStack;
    std::unique_ptr<QevmsgBSTR> inBlock(new QevmsgBSTR);
    Cook(onStack, c);
    Cook(*inBlock, c);
    const std::string want = ImageOf(onStack);
    EXPECT_EQ(ImageOf(*inBlock), want) << "record " << c.leaves.size();
    // rebuilt into a record's block, and again (the block's room is reused) from its own image
    std::unique_ptr<QevmsgBSTR> back(new QevmsgBSTR(static_cast<const void*>(want.data())));
    ASSERT_TRUE(back->IsValid());
    EXPECT_EQ(ImageOf(*back), want);
    for (int i = 0; i < 3; ++i) {
      std::string again = ImageOf(*back);
      ASSERT_TRUE(back->Rebuild(again.data(), again.size()));
      EXPECT_EQ(ImageOf(*back), want);
    }
    // copies of it, on the stack and in blocks, made and assigned
    QevmsgBSTR copy(*inBlock);
    std::unique_ptr<QevmsgBSTR> heapCopy(new QevmsgBSTR(*inBlock));
    std::unique_ptr<QevmsgBSTR> assigned(new QevmsgBSTR);
    Cook(*assigned, table[1]);
    *assigned = *inBlock;
    inBlock.reset();
    EXPECT_EQ(ImageOf(copy), want);
    EXPECT_EQ(ImageOf(*heapCopy), want);
    EXPECT_EQ(ImageOf(*assigned), want);
    EXPECT_TRUE(assigned->AssertValid());
  }
}

// Nodes, values and lists that live in a record's block stay whole when the record goes first,
// when their values are moved out, when they are copied into other trees, and when the record is
// edited past its block's room.
TEST(HalvexRecord, NodesOfARecordsBlockOutliveTheRecord) {
  auto* rec = new QevmsgBSTR;
  rec->SetName(L"LongerThanThree");
  rec->SetItemLeaf(1, L"Src", hvx::kWText, L"Host.Hub.Chart1", 16 * sizeof(wchar_t));
  rec->SetItemLeaf(1, L"Dst", QevmsgData(L"Host.Store", hvx::kWText));
  QevmsgField src = rec->r_item(1).SelectItem(L"Src");
  QevmsgField root = rec->r_root();
  QevmsgField item(rec->r_item(1));
  QevmsgData moved = std::move(rec->r_item(1).SelectItem(L"Dst").r_Data());
  QevmsgField plain;
  plain = rec->r_item(1);  // a copy in a new plain tree
  QevmsgField into(L"Other");
  into.r_Desc().PushBack(rec->r_item(1));
  delete rec;

  EXPECT_STREQ(src.c_wstr(), L"Host.Hub.Chart1");
  EXPECT_STREQ(src.c_name(), L"Src");
  EXPECT_STREQ(root.c_name(), L"LongerThanThree");
  EXPECT_EQ(item.r_Desc().GetCount(), 2u);
  EXPECT_STREQ(moved.c_wstr(), L"Host.Store");
  EXPECT_STREQ(plain.SelectItem(L"Src").c_wstr(), L"Host.Hub.Chart1");
  EXPECT_STREQ(into.SelectItem(L"1").SelectItem(L"Src").c_wstr(), L"Host.Hub.Chart1");
  // the orphaned nodes can still be edited: their values and lists move to the heap
  src.SetData(QevmsgData(std::wstring(100, L'q')));
  item.r_Desc().PushBack(L"Scp", QevmsgData(L"Third"));
  EXPECT_EQ(item.r_Desc().GetCount(), 3u);
  EXPECT_EQ(src.c_wstr(), std::wstring(100, L'q'));
  // the last handle on the root frees the tree (and with it the block): the others go void
  root.Release();
  EXPECT_TRUE(src.IsVoid());
  EXPECT_TRUE(item.IsVoid());

  // Edits far past the block's room: items dropped and made again, names and values renewed.
  std::unique_ptr<QevmsgBSTR> busy(new QevmsgBSTR);
  QevmsgBSTR twin;
  for (int i = 0; i < 200; ++i) {
    std::wstring v = L"Value number " + std::to_wstring(i);
    for (QevmsgBSTR* r : {busy.get(), &twin}) {
      r->SetName((L"Name" + std::to_wstring(i)).c_str());
      if (i % 3 == 0) r->DeleteItem(1);
      r->SetItemLeaf(1, L"Src", hvx::kWText, v.c_str(), (v.size() + 1) * sizeof(wchar_t));
      r->SetItemValue(16, hvx::kRecord, v.data(), v.size() * sizeof(wchar_t));
    }
    ASSERT_EQ(ImageOf(*busy), ImageOf(twin)) << i;
  }
  EXPECT_TRUE(busy->AssertValid());
}

// A node removed from a record but still held is its own (dead) tree: its last handle may go on one
// thread while the record is deleted on another, and the block they share is freed once, after both.
TEST(HalvexRecord, RemovedNodeAndItsRecordFreedOnTwoThreads) {
  constexpr int kRounds = 2000;
  std::vector<QevmsgBSTR*> recs;
  std::vector<QevmsgField> held;
  for (int i = 0; i < kRounds; ++i) {
    auto* r = new QevmsgBSTR;
    r->SetName(L"Removed");
    r->SetItemLeaf(1, L"Src", QevmsgData(L"Host.Hub.Chart1", hvx::kWText));
    r->SetItemLeaf(1, L"Dst", QevmsgData(L"Host.Store", hvx::kWText));
    held.push_back(r->r_item(1).SelectItem(L"Src"));
    EXPECT_EQ(r->r_item(1).Delete(L"Src"), 1);
    recs.push_back(r);
  }
  std::thread records([&] {
    for (QevmsgBSTR* r : recs) delete r;
  });
  std::thread handles([&] {
    for (QevmsgField& h : held) h.Release();
  });
  records.join();
  handles.join();
}

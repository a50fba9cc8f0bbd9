// The properties pane without widgets: schema table, option splitting, option items, value texts,
// dialog clamps, bindings, adders and the edit protocol, over a recording grid and sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvex/halvex.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeertarget.h"
#include "platform/msgsink.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "platform/sync.h"
#include "uihelpers/gdirecords.h"

using namespace zprops;

namespace {

// Records what the model builds.
class FakeGrid : public Grid {
 public:
  // Doubles as the opaque ItemHandle. The parent and children links are raw pointers that own
  // nothing, so they are valid just as long as the entry in items exists.
  struct Item {
    ItemSpec spec;
    Item* parent = nullptr;
    bool inserted = false;
    std::vector<Item*> children;
  };
  ItemHandle Make(const ItemSpec& spec) override {
    // Each item lives behind its own unique_ptr because the vector may move its elements as it
    // grows, while the handles already given out must keep pointing at the same Item.
    items.push_back(std::make_unique<Item>());
    items.back()->spec = spec;
    return items.back().get();
  }
  // A null parent puts the item at the top level. Make never links an item, so inserted tells a
  // made item from a placed one.
  void Insert(ItemHandle parent, ItemHandle item) override {
    auto* it = static_cast<Item*>(item);
    it->inserted = true;
    it->parent = static_cast<Item*>(parent);
    if (it->parent)
      it->parent->children.push_back(it);
    else
      top.push_back(it);
  }
  // Destroys the items themselves, so any Item pointer a test took earlier dangles after the model
  // clears the grid.
  void Clear() override {
    top.clear();
    items.clear();
    ++clears;
  }
  void ExpandAll() override { ++expands; }
  static Item* I(ItemHandle h) { return static_cast<Item*>(h); }

  std::vector<std::unique_ptr<Item>> items;
  std::vector<Item*> top;
  int clears = 0;
  int expands = 0;
};

// A named sink with registrations, like the runtime's: posts reach the targets registered for
// the code.
struct FakeSink {
  struct Post {
    ZypeerTarget* to;
    std::uint32_t code;
    QevmsgField node;  // a copy of the carried node
    std::uint64_t wParam;
  };
  std::uint32_t nextId = 7;
  std::uint32_t createResult = 7;
  // A multimap, so that two targets can be registered for one code at once. Had the model not
  // cancelled the earlier registration, one post would show up twice in posts.
  std::multimap<std::uint32_t, ZypeerTarget*> regs;
  std::vector<Post> posts;
  // Holds create, reg and cancel in call order. Posts go to their own list and closes are just
  // counted, so neither disturbs a comparison of this sequence.
  std::vector<std::string> calls;
  int closed = 0;

  // The callbacks capture this, so the FakeSink must stay in place and outlive the model that
  // holds them.
  SinkOps Ops() {
    SinkOps o;
    o.create = [this](const wchar_t* name) {
      calls.push_back("create");
      EXPECT_STREQ(name, L"ZypropertiesWnd");
      // Read at call time, so a test can set createResult to 0 and have creation fail.
      return createResult;
    };
    o.close = [this](std::uint32_t) { return ++closed; };
    o.reg = [this](std::uint32_t, ZypeerTarget* t, std::uint32_t code) {
      calls.push_back("reg " + std::to_string(code));
      regs.emplace(code, t);
      return 1;
    };
    // Code 0 matches every code and a null target matches every target. The loop moves on through
    // erase's return value, since the erased iterator is no longer valid.
    o.cancel = [this](std::uint32_t, ZypeerTarget* t, std::uint32_t code) {
      calls.push_back("cancel " + std::to_string(code));
      for (auto it = regs.begin(); it != regs.end();)
        if ((code == 0 || it->first == code) && (!t || it->second == t))
          it = regs.erase(it);
        else
          ++it;
      return 1;
    };
    // The target argument is ignored: delivery follows the registrations, one recorded Post for
    // each match. With no match nothing is recorded, yet the call still returns 1.
    o.post = [this](std::uint32_t, std::uint32_t code, ZypeerTarget*, const QevmsgField& f, std::uint64_t w,
                    std::int64_t) {
      auto range = regs.equal_range(code);
      for (auto it = range.first; it != range.second; ++it) posts.push_back(Post{it->second, code, f.Clone(), w});
      return 1;
    };
    return o;
  }
};

GUID G(std::uint32_t n) {
  GUID g;
  g.Data1 = n;
  return g;
}

// Gives test strings the kWText2 type. The write-back test builds its expected text with the same
// type, so a value written as another text type could compare unequal.
QevmsgData Text(const wchar_t* t) { return QevmsgData(t, hvx::kWText2); }

// --- schema ---------------------------------------------------------------------------------------

TEST(PropsSchema, TypTextPicksTheItemKindExactly) {
  struct Row {
    const wchar_t* typ;  // null: no "#Typ"
    Kind kind;
  } rows[] = {
      {L"SPIN", Kind::Spin},     {L"spin", Kind::Plain},      {L"COLOR", Kind::Color},
      {L"FONT", Kind::Font},     {L"FONTcrx", Kind::FontCrx}, {L"fontCRX", Kind::Plain},
      {L"OPTION", Kind::Option}, {L"HEADING", Kind::Heading}, {L"Slider", Kind::Plain},
      {nullptr, Kind::Plain},
  };
  QevmsgField root(L"Settings");
  int n = 0;
  for (const Row& r : rows) {
    // Nodes are pushed in row order, so child i of the group, descendant i of root and rows[i] all
    // describe the same case further down.
    QevmsgField f = root.r_Desc().PushBack(plat::wformat(L"Item%i", n++).c_str(), QevmsgData(std::int32_t(3)));
    if (r.typ) f.r_Attr().DeclareItem(L"#Typ", Text(r.typ));
    if (r.typ && std::wstring(r.typ) == L"SPIN") {
      // The limits sit two levels deep: Min and Max are attributes of the "Spin" attribute, not of
      // the node itself.
      QevmsgField spin = f.r_Attr().DeclareItem(L"Spin");
      spin.r_Attr().DeclareItem(L"Min", QevmsgData(std::int32_t(-5)));
      spin.r_Attr().DeclareItem(L"Max", QevmsgData(std::int32_t(50)));
    }
    if (r.typ && std::wstring(r.typ) == L"HEADING") f.r_Attr().DeclareItem(L"#Lab", Text(L"Section"));
  }
  FakeGrid grid;
  ASSERT_EQ(BuildNodeGroup(grid, root), 1);
  ASSERT_EQ(grid.top.size(), 1u);
  FakeGrid::Item* group = grid.top[0];
  EXPECT_EQ(group->spec.kind, Kind::Group);
  EXPECT_EQ(group->spec.label, L"Settings");
  EXPECT_EQ(group->spec.pos, 0u);
  ASSERT_EQ(group->children.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].typ ? rows[i].typ : L"(none)");
    const ItemSpec& s = group->children[i]->spec;
    EXPECT_EQ(s.kind, rows[i].kind);
    QevmsgField node = root.r_Desc().GetAt(static_cast<std::uint32_t>(i));
    // A heading stands for no editable node, so it carries position 0 and takes its label from
    // "#Lab". The other kinds carry the non-zero position of their node, which edits later use to
    // find it.
    if (s.kind == Kind::Heading) {
      EXPECT_EQ(s.pos, 0u);
      EXPECT_EQ(s.label, L"Section");
      EXPECT_TRUE(group->children[i]->children.empty());
    } else {
      EXPECT_EQ(s.pos, node.GetZypos());
      EXPECT_NE(s.pos, 0u);
    }
  }
  const ItemSpec& spin = group->children[0]->spec;
  // std::get throws if the variant holds another type, so this also checks that the spin value was
  // stored as a 32-bit integer.
  EXPECT_EQ(std::get<std::int32_t>(spin.value), 3);
  EXPECT_EQ(spin.spinMin, -5);
  EXPECT_EQ(spin.spinMax, 50);
}

TEST(PropsSchema, LabelsDescriptionsAndHeadingDescriptionDeclared) {
  QevmsgField root(L"Pane");
  root.r_Attr().DeclareItem(L"#Typ", Text(L"HEADING"));
  root.r_Attr().DeclareItem(L"#Lab", Text(L"Pane settings"));
  QevmsgField a = root.r_Desc().PushBack(L"Width", QevmsgData(std::int32_t(4)));
  a.r_Attr().DeclareItem(L"#Lab", Text(L"Line width"));
  a.r_Attr().DeclareItem(L"#Dsc", Text(L"Pixels"));
  root.r_Desc().PushBack(L"Height", QevmsgData(std::int32_t(5)));
  root.r_Desc().PushBackList();  // lists are skipped
  // The group goes one level down: "Deep" gets a row, but its own descendant does not.
  QevmsgField deep = root.r_Desc().PushBack(L"Deep");
  deep.r_Desc().PushBack(L"NotVisited");

  // Checks the starting state; without it, finding "#Dsc" afterwards would not prove that building
  // declared it.
  ASSERT_FALSE(root.r_Attr().Exists(L"#Dsc"));
  FakeGrid grid;
  BuildNodeGroup(grid, root);
  // Building adds the heading's empty description to the tree.
  ASSERT_TRUE(root.r_Attr().Exists(L"#Dsc"));
  EXPECT_STREQ(QevmsgField(root.r_Attr().SelectObject(L"#Dsc")).c_wstr(), L"");

  FakeGrid::Item* g = grid.top.at(0);
  EXPECT_EQ(g->spec.label, L"Pane settings");
  // Four entries were pushed under the root, but the list is passed over, which leaves three rows.
  ASSERT_EQ(g->children.size(), 3u);
  EXPECT_EQ(g->children[0]->spec.label, L"Line width");
  EXPECT_EQ(g->children[0]->spec.description, L"Pixels");
  // Without "#Lab" the node's name serves as the label, and without "#Dsc" the description is
  // empty.
  EXPECT_EQ(g->children[1]->spec.label, L"Height");
  EXPECT_EQ(g->children[1]->spec.description, L"");
  EXPECT_EQ(g->children[2]->spec.label, L"Deep");
  EXPECT_TRUE(g->children[2]->children.empty());
}

// A node that has a value but no descendants is still shown as a group; its value does not become
// a row.
TEST(PropsSchema, NodeWithoutDescendantsGivesOneEmptyGroup) {
  QevmsgField root(L"Lonely", QevmsgData(std::int32_t(1)));
  FakeGrid grid;
  BuildNodeGroup(grid, root);
  ASSERT_EQ(grid.top.size(), 1u);
  EXPECT_TRUE(grid.top[0]->children.empty());
}

// Both separators count equally, empty pieces are dropped and a repeated option is kept at its
// first place. "|Top||Middle|" cuts into "", Top, "", Middle, "" and leaves Top and Middle.
TEST(PropsSchema, OptionTextIsCutAtSemicolonsAndBars) {
  struct Row {
    const wchar_t* text;
    std::vector<std::wstring> want;
  } rows[] = {
      {L"|Top||Middle|", {L"Top", L"Middle"}},
      {L"Top", {L"Top"}},
      {L"A;B|C", {L"A", L"B", L"C"}},
      {L";;", {}},
      {L"", {}},
      {L"Same;Same|Other", {L"Same", L"Other"}},
  };
  for (const Row& r : rows) EXPECT_EQ(SplitOptions(r.text), r.want) << "text: " << std::string(r.text, r.text + wcslen(r.text));

  QevmsgField root(L"R");
  QevmsgField f = root.r_Desc().PushBack(L"Align", Text(L"Middle"));
  f.r_Attr().DeclareItem(L"#Typ", Text(L"OPTION"));
  // "OPTION" has two roles here: as the value of "#Typ" it picks the item kind, and as an
  // attribute name it holds the list of choices.
  f.r_Attr().DeclareItem(L"OPTION", Text(L"|Top||Middle|"));
  FakeGrid grid;
  BuildNodeGroup(grid, root);
  const ItemSpec& s = grid.top[0]->children.at(0)->spec;
  EXPECT_EQ(s.kind, Kind::Option);
  EXPECT_EQ(s.options, (std::vector<std::wstring>{L"Top", L"Middle"}));
  EXPECT_EQ(std::get<std::wstring>(s.value), L"Middle");
}

// Tests both sides of the size limits: 91 bytes is one short of a 92-byte LOGFONTW, and 107 is one
// short of the 108-byte LOGFONTcrx. Short values are replaced as a whole by the default, not
// partly used.
TEST(PropsSchema, ShortFontValuesShowTheDefaultGuiFont) {
  LOGFONTW stored{};
  stored.lfHeight = -21;
  stored.lfWeight = 700;
  LOGFONT_SetFaceName(stored, L"DejaVu Serif");
  LOGFONTcrx storedcrx{};
  storedcrx.lf = stored;
  storedcrx.marker = kLOGFONTcrxMarker;
  storedcrx.textColor = 0x123456;

  // The 120-byte buffer takes a full 108-byte record and keeps 12 zero bytes behind it, which
  // shows that a value longer than the record is accepted and its tail ignored.
  std::vector<std::uint8_t> bytes91(91), bytes92(92), bytes107(107), bytes120(120);
  std::memcpy(bytes91.data(), &stored, 91);
  std::memcpy(bytes92.data(), &stored, 92);
  std::memcpy(bytes107.data(), &storedcrx, 107);
  std::memcpy(bytes120.data(), &storedcrx, 108);

  QevmsgField root(L"R");
  auto add = [&](const wchar_t* name, const wchar_t* typ, const std::vector<std::uint8_t>& b) {
    QevmsgField f = root.r_Desc().PushBack(name, QevmsgData::Bytes(b.data(), b.size()));
    f.r_Attr().DeclareItem(L"#Typ", Text(typ));
  };
  add(L"F91", L"FONT", bytes91);
  add(L"F92", L"FONT", bytes92);
  add(L"C107", L"FONTcrx", bytes107);
  add(L"C120", L"FONTcrx", bytes120);
  FakeGrid grid;
  BuildNodeGroup(grid, root);
  const auto& c = grid.top[0]->children;
  const LOGFONTW def = DefaultGuiFont();
  EXPECT_EQ(LOGFONT_GetFaceName(def), L"Arial");
  // memcmp covers the unused end of the face name too, so the default font must come out byte for
  // byte the same on each call.
  EXPECT_EQ(std::memcmp(&c[0]->spec.font, &def, sizeof def), 0);
  EXPECT_EQ(std::memcmp(&c[1]->spec.font, &stored, sizeof stored), 0);
  EXPECT_EQ(std::memcmp(&c[2]->spec.fontcrx.lf, &def, sizeof def), 0);
  // The fallback record still gets its marker, while colour, point size and dpi stay zero.
  EXPECT_EQ(c[2]->spec.fontcrx.marker, 3300u);
  EXPECT_EQ(c[2]->spec.fontcrx.textColor, 0u);
  EXPECT_EQ(c[2]->spec.fontcrx.pointSize, 0);
  EXPECT_EQ(c[2]->spec.fontcrx.dpi, 0);
  EXPECT_EQ(std::memcmp(&c[3]->spec.fontcrx, &storedcrx, sizeof storedcrx), 0);
}

// Creating and placing an item are separate steps: the caller must pass the returned handle to
// Insert, or the row never shows in the grid.
TEST(PropsSchema, CreateNodeItemMakesButDoesNotInsert) {
  QevmsgField node(L"Colour", QevmsgData(std::uint32_t(0xFF)));
  node.r_Attr().DeclareItem(L"#Typ", Text(L"COLOR"));
  FakeGrid grid;
  auto* it = FakeGrid::I(CreateNodeItem(grid, node));
  EXPECT_FALSE(it->inserted);
  EXPECT_TRUE(grid.top.empty());
  EXPECT_EQ(it->spec.kind, Kind::Color);
  EXPECT_EQ(it->spec.colour, 0xFFu);
}

// --- option items -----------------------------------------------------------------------------------

TEST(PropsOptions, BitMaskItemKeepsTheBitsNoOptionOwns) {
  BnumOptions b;
  b.AddOptionBMask(L"Top", 128);
  b.AddOptionBMask(L"Middle", 32);
  b.AddOptionBMask(L"Bottom", 64);
  std::wstring sel;
  // 0x41 is 64 + 1: bit 64 selects "Bottom" and bit 1 is kept. Choosing "Top" later therefore
  // gives 128 + 1 = 0x81, so an edit does not lose the foreign bit.
  EXPECT_EQ(b.SetBMask(0x41, &sel), 64u);
  EXPECT_EQ(sel, L"Bottom");
  EXPECT_EQ(b.Kept(), 0x01u);
  EXPECT_EQ(b.GetBMask(L"Bottom"), 0x41u);
  EXPECT_EQ(b.GetBMask(L"Top"), 0x81u);

  sel.clear();
  // 0x60 is 64 + 32, the bits of both "Bottom" and "Middle". It has no bits outside 0xE0, so
  // nothing is kept and the unmatched texts below give 0.
  EXPECT_EQ(b.SetBMask(0x60, &sel), 0u);  // two owned bits: no single option
  EXPECT_TRUE(sel.empty());
  EXPECT_EQ(b.GetBMask(L""), 0u);
  EXPECT_EQ(b.GetBMask(L"Nothing"), 0u);
  // A repeated option text is added once.
  b.AddOptionBMask(L"Top", 128);
  EXPECT_EQ(b.Options().size(), 3u);
}

TEST(PropsOptions, EnumeratedItemFallsBackToAnUnknownValue) {
  // The 9 passed here does not survive as the fallback: once SetBMask(77) finds no option,
  // unmatched text gives 77.
  EnumOptions e(9);
  e.AddOptionEnum(L"Line", 1);
  e.AddOptionEnum(L"Bars", 2);
  e.AddOptionEnum(L"Candles", 2);
  std::wstring sel;
  EXPECT_EQ(e.SetBMask(2, &sel), 2u);
  EXPECT_EQ(sel, L"Bars");  // the first option with the value
  // Two options may share a value. Text to value works for both, but value to text finds the one
  // added first, so 2 reads back as "Bars" even after "Candles" was chosen.
  EXPECT_EQ(e.GetBMask(L"Candles"), 2u);
  EXPECT_EQ(e.GetBMask(L"Line"), 1u);
  // Cleared first because sel still holds "Bars"; otherwise the emptiness check after the failed
  // lookup would mean nothing.
  sel.clear();
  EXPECT_EQ(e.SetBMask(77, &sel), 0u);
  EXPECT_TRUE(sel.empty());
  EXPECT_EQ(e.GetBMask(L""), 77u);
  EXPECT_EQ(e.GetBMask(L"line"), 77u);  // exact comparison
}

// --- texts and clamps -------------------------------------------------------------------------------

TEST(PropsTexts, BrushAndPenTexts) {
  struct B {
    std::uint32_t style, enabled, opacity;
    const wchar_t* want;
  } brushes[] = {
      {2, 0, 128, L"(Disabled)Hatched(128u)"}, {0, 1, 255, L"Solid(255u)"},   {1, 1, 10, L"Hollow(10u)"},
      {3, 1, 40, L"Pattern(40u)"},             {5, 1, 0, L"DibPattern(0u)"}, {4, 1, 7, L"Unknown(7u)"},
  };
  for (const B& b : brushes) {
    LOGBRUSHcrx r{};
    r.lb.lbStyle = b.style;
    r.enabled = b.enabled;
    r.opacity = b.opacity;
    EXPECT_EQ(FormatBrush(r), b.want);
  }
  struct P {
    std::uint32_t style;
    std::int32_t width;
    const wchar_t* want;
  } pens[] = {
      {1, 1, L"1-Dash"},      {0, 3, L"3-Solid"},        {2, 12, L"12-Dot"},
      {3, 2, L"2-DashDot"},   {4, 1, L"1-DashDotDot"},   {9, 0, L"0-Unknown"},
  };
  for (const P& p : pens) {
    LOGPEN r{};
    r.lopnStyle = p.style;
    r.lopnWidth.x = p.width;
    EXPECT_EQ(FormatPen(r), p.want);
  }
  // All bits set is treated as no colour and drawn as 0, while plain white, 0x00FFFFFF, passes
  // through unchanged.
  EXPECT_EQ(SwatchColour(0xFFFFFFFFu), 0u);
  EXPECT_EQ(SwatchColour(0x00FFFFFFu), 0x00FFFFFFu);
}

// Both limits are inclusive: with 10 to 255, 9 becomes 10, 10 stays, and 256 becomes 255.
TEST(PropsTexts, DialogClampsAndButtonTables) {
  struct C {
    long long v;
    int lo, hi, want;
  } clamps[] = {{5, 10, 255, 10}, {9, 10, 255, 10}, {10, 10, 255, 10}, {300, 10, 255, 255}, {256, 10, 255, 255},
                {0, 1, 20, 1},    {21, 1, 20, 20},  {0, 1, 80, 1},     {81, 1, 80, 80},     {7, 1, 20, 7}};
  for (const C& c : clamps) EXPECT_EQ(ClampInt(c.v, c.lo, c.hi), c.want) << c.v;

  // Style and hatch codes round-trip through their buttons; unknown codes pick the first button.
  for (std::uint32_t style : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(BrushStyleOfButton(BrushStyleButton(style)), style);
  // Opening and confirming a dialog on an unknown code changes it: style 7 lands on the first
  // button and comes back as 5, just as hatch 99 below comes back as 3.
  EXPECT_EQ(BrushStyleOfButton(BrushStyleButton(7)), 5u);
  for (std::uint64_t h = 0; h < 6; ++h) EXPECT_EQ(BrushHatchOfButton(BrushHatchButton(h)), h);
  // Button order differs from hatch order, so an index must go through the tables and not be used
  // as a hatch code.
  EXPECT_EQ(BrushHatchButton(0), 4);  // "Horizontal"
  EXPECT_EQ(BrushHatchOfButton(BrushHatchButton(99)), 3u);
}

// --- adders and edit protocol ---------------------------------------------------------------------------

struct ModelFixture : ::testing::Test {
  FakeGrid grid;
  FakeSink sink;
  std::unique_ptr<PropsModel> model = std::make_unique<PropsModel>(grid, sink.Ops());
  QevmsgField owner{L"Owner"};
  plat::MessageSink window;

  // Sets the kind to Plain, so it suits plain items; edits of other kinds fill in their own
  // EditValue.
  EditValue IntEdit(std::int32_t v) {
    EditValue e;
    e.kind = Kind::Plain;
    e.value = v;
    return e;
  }
};

// With a window binding the pane edits the owner's node directly and the message carries just its
// position, so the owner reads the new value from its own tree. That requires the write to come
// before the post.
TEST_F(ModelFixture, WindowBindingPostsPositionAfterTheOwnerNodeHoldsTheValue) {
  QevmsgField width = owner.r_Desc().PushBack(L"Width", QevmsgData(std::int32_t(2)));
  model->BindWindow(G(1), window.handle(), 0x80A5);
  auto* item = FakeGrid::I(model->AddValue(Kind::Plain, nullptr, width, L"Width", L"", nullptr));
  EXPECT_EQ(item->spec.pos, width.GetZypos());  // denotes the owner's own node
  model->OnPropertyChanged(item->spec.pos, IntEdit(9));
  EXPECT_EQ(width.c_int(), 9);
  MSG m;
  ASSERT_TRUE(window.Get(m));
  EXPECT_EQ(m.message, 0x80A5u);
  EXPECT_EQ(static_cast<std::uint64_t>(m.wParam), width.GetZypos());
  EXPECT_EQ(m.lParam, 0);
  // The queue is empty after one Get, so one edit posts exactly one message.
  EXPECT_FALSE(window.Get(m));
  EXPECT_TRUE(sink.posts.empty());

  // Window message 0 posts nothing.
  model->BindWindow(G(2), window.handle(), 0);
  item = FakeGrid::I(model->AddValue(Kind::Plain, nullptr, width, L"Width", L"", nullptr));
  model->OnPropertyChanged(item->spec.pos, IntEdit(3));
  EXPECT_EQ(width.c_int(), 3);
  EXPECT_FALSE(window.Get(m));
}

// With a target binding the pane edits a copy. The owner's node stays at 1, and the new value 4
// reaches the owner just through the node carried by the post, together with the extra attributes
// given to AddValue.
TEST_F(ModelFixture, TargetBindingSendsTheCopyWithItsAttributesAndLeavesTheOwnerAlone) {
  ZypeerTarget target;
  QevmsgField pen = owner.r_Desc().PushBack(L"PenLine", QevmsgData(std::int32_t(1)));
  model->BindTarget(&target, G(5), 3057);
  // The order matters: the sink must exist before anything is registered, and cancelling the code
  // before registering it drops whoever held it earlier.
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"create", "cancel 3057", "reg 3057"}));
  QevmsgField extra(L"x");
  extra.r_Attr().DeclareItem(L"Series", Text(L"MA20"));
  auto* item = FakeGrid::I(model->AddValue(Kind::Plain, nullptr, pen, L"Pen", L"", &extra.r_Attr()));
  EXPECT_NE(item->spec.pos, pen.GetZypos());  // the pane's copy
  model->OnPropertyChanged(item->spec.pos, IntEdit(4));
  EXPECT_EQ(pen.c_int(), 1);
  ASSERT_EQ(sink.posts.size(), 1u);
  const FakeSink::Post& p = sink.posts[0];
  EXPECT_EQ(p.to, &target);
  EXPECT_EQ(p.code, 3057u);
  // The position is that of the pane's copy, so the owner cannot use it to look up a node in its
  // own tree.
  EXPECT_EQ(p.wParam, item->spec.pos);
  EXPECT_STREQ(p.node.c_name(), L"PenLine");
  EXPECT_EQ(p.node.c_int(), 4);
  EXPECT_STREQ(QevmsgField(p.node.r_Attr().SelectObject(L"Series")).c_wstr(), L"MA20");
}

// FakeSink posts to each registration of a code, so a single post proves that binding the second
// target removed the first.
TEST_F(ModelFixture, OnlyTheLastOwnerOfAMessageIdIsTold) {
  ZypeerTarget first, second;
  QevmsgField v = owner.r_Desc().PushBack(L"V", QevmsgData(std::int32_t(1)));
  model->BindTarget(&first, G(1), 3057);
  model->BindTarget(&second, G(2), 3057);
  auto* item = FakeGrid::I(model->AddValue(Kind::Plain, nullptr, v, L"V", L"", nullptr));
  model->OnPropertyChanged(item->spec.pos, IntEdit(2));
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].to, &second);
  EXPECT_EQ(sink.calls.front(), "create");
  // The sink is made on the first bind and reused on the second.
  EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "create"), 1);
}

// Attach replaces the target binding as a whole: target, message code, registration and GUID all
// go. From then on edits write into the attached tree and are announced to the given window.
TEST_F(ModelFixture, AttachingATreeEndsTheTargetBinding) {
  ZypeerTarget former;
  model->BindTarget(&former, G(1), 3057);
  QevmsgField tree(L"Explorer");
  QevmsgField item = tree.r_Desc().PushBack(L"Name", Text(L"old"));
  model->Attach(&tree, window.handle(), 0x80A7);
  EXPECT_EQ(model->Target(), nullptr);
  EXPECT_EQ(model->SinkMessage(), 0u);
  EXPECT_TRUE(sink.regs.empty());
  EXPECT_FALSE(SameGuid(model->Guid(), G(1)));

  // Attach has already built the grid: the tree is the top group, and its descendants are the rows
  // with the positions of the real nodes.
  FakeGrid::Item* row = grid.top.at(0)->children.at(0);
  EXPECT_EQ(row->spec.pos, item.GetZypos());
  EditValue e;
  e.kind = Kind::Plain;
  e.value = std::wstring(L"new");
  model->OnPropertyChanged(row->spec.pos, e);
  EXPECT_STREQ(item.c_wstr(), L"new");
  EXPECT_TRUE(sink.posts.empty());  // the former target hears nothing
  MSG m;
  ASSERT_TRUE(window.Get(m));
  EXPECT_EQ(m.message, 0x80A7u);
  EXPECT_EQ(static_cast<std::uint64_t>(m.wParam), item.GetZypos());
}

TEST_F(ModelFixture, HeadingsInfoRowsAndStalePositions) {
  model->BindWindow(G(1), window.handle(), 0x80A5);
  auto* heading = FakeGrid::I(model->AddHeading(nullptr, L"Lines", L"Line settings"));
  EXPECT_EQ(heading->spec.pos, 0u);
  auto* info = FakeGrid::I(model->AddInfo(heading, L"v1.2", L"Version", L""));
  EXPECT_EQ(info->spec.kind, Kind::Info);
  EXPECT_EQ(info->parent, heading);
  // The heading and the info row together cause one expansion.
  EXPECT_EQ(grid.expands, 1);
  // Position 0 denotes no node, so this edit is dropped without a message even though a window is
  // bound.
  model->OnPropertyChanged(0, IntEdit(1));
  MSG m;
  EXPECT_FALSE(window.Get(m));

  // A node removed after it was shown: class items write nothing but still tell the owner;
  // plain items whose write fails tell nobody.
  QevmsgField colour = owner.r_Desc().PushBack(L"Colour", QevmsgData(std::uint32_t(5)));
  QevmsgField plain = owner.r_Desc().PushBack(L"Plain", QevmsgData(std::int32_t(5)));
  auto* ci = FakeGrid::I(model->AddValue(Kind::Color, heading, colour, L"Colour", L"", nullptr));
  auto* pi = FakeGrid::I(model->AddValue(Kind::Plain, heading, plain, L"Plain", L"", nullptr));
  // The positions are taken before Truncate removes the nodes. The grid rows remain, which is how
  // an edit can arrive for a position that no longer resolves.
  const std::uint64_t cpos = ci->spec.pos, ppos = pi->spec.pos;
  owner.Truncate(0);
  EditValue ce;
  ce.kind = Kind::Color;
  ce.word = 0xABCDEF;
  model->OnPropertyChanged(cpos, ce);
  ASSERT_TRUE(window.Get(m));
  EXPECT_EQ(static_cast<std::uint64_t>(m.wParam), cpos);
  model->OnPropertyChanged(ppos, IntEdit(1));
  EXPECT_FALSE(window.Get(m));
  // The failed lookups and writes must not leave a pending event behind, where later code could
  // mistake it for its own error.
  EXPECT_EQ(Zypevent::PeekZypevent(), nullptr);
}

// Each kind reads a different field of EditValue: records come from bytes, colours and numeric
// choices from word, CSV and URL from text. The stored value must match in type and content.
TEST_F(ModelFixture, EveryClassItemWritesItsValueBack) {
  model->BindWindow(G(1), window.handle(), 0x80A5);
  LOGPENcrx pen{};
  pen.lp.lopnWidth.x = 3;
  pen.opacity = 200;
  LOGBRUSHcrx brush{};
  brush.opacity = 99;
  LOGPEN plainPen{};
  plainPen.lopnStyle = 2;
  LOGFONTcrx font = DefaultGuiFontcrx();
  font.textColor = 0x0000FF;
  LOGFONTW lf = DefaultGuiFont();

  struct Row {
    Kind kind;
    EditValue edit;
    QevmsgData expect;
  };
  auto bytes = [](const auto& rec) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&rec);
    return std::vector<std::uint8_t>(b, b + sizeof rec);
  };
  std::vector<Row> rows;
  // Edit and expectation are made from the same record, so the comparison demands a byte-exact
  // write with no field adjusted on the way.
  auto rec = [&](Kind k, const auto& r) {
    EditValue e;
    e.kind = k;
    e.bytes = bytes(r);
    rows.push_back({k, e, QevmsgData::Bytes(&r, sizeof r)});
  };
  rec(Kind::PenCrx, pen);
  rec(Kind::Pen, plainPen);
  rec(Kind::Brush, brush);
  rec(Kind::FontCrx, font);
  rec(Kind::Font, lf);
  for (Kind k : {Kind::Color, Kind::Enum, Kind::Bnum}) {
    EditValue e;
    e.kind = k;
    e.word = 0x81;
    rows.push_back({k, e, QevmsgData(std::uint32_t(0x81))});
  }
  for (Kind k : {Kind::CSV, Kind::URL}) {
    EditValue e;
    e.kind = k;
    e.text = L"https://example.org/a";
    rows.push_back({k, e, QevmsgData(L"https://example.org/a", hvx::kWText2)});
  }
  int n = 0;
  for (const Row& r : rows) {
    // Every node starts as the integer 0, so a write has to replace the value's type as well as
    // its content to pass.
    QevmsgField node = owner.r_Desc().PushBack(plat::wformat(L"N%i", n++).c_str(), QevmsgData(std::int32_t(0)));
    auto* item = FakeGrid::I(model->AddValue(r.kind, nullptr, node, L"L", L"", nullptr));
    model->OnPropertyChanged(item->spec.pos, r.edit);
    EXPECT_TRUE(node.c_data() == r.expect) << "kind " << static_cast<int>(r.kind);
  }
}

// The old form is six 32-bit words, 24 bytes, and is turned into the 32-byte record as soon as the
// item is added, with no edit made. With a window binding the owner's own node changes, not a
// copy.
TEST_F(ModelFixture, OldBrushValueIsWidenedInTheOwnerTreeFirst) {
  std::uint32_t words[6] = {2, 0x00FF00, 4, 128, 1, 0xDEADBEEF};
  QevmsgField b = owner.r_Desc().PushBack(L"Brush", QevmsgData::Bytes(words, sizeof words));
  model->BindWindow(G(1), window.handle(), 0x80A5);
  auto* item = FakeGrid::I(model->AddValue(Kind::Brush, nullptr, b, L"Brush", L"", nullptr));
  // Asserted rather than expected, because the memcpy below reads 32 bytes from this value.
  ASSERT_EQ(b.c_data().c_size(), 32u);
  LOGBRUSHcrx r;
  std::memcpy(&r, b.c_data().data(), 32);
  EXPECT_EQ(r.lb.lbStyle, 2u);
  EXPECT_EQ(r.lb.lbColor, 0x00FF00u);
  EXPECT_EQ(r.lb.lbHatch, 4u);
  EXPECT_EQ(r.opacity, 128u);
  EXPECT_EQ(r.enabled, 1u);
  EXPECT_EQ(r.reserved, 0xDEADBEEFull);
  EXPECT_TRUE(item->spec.hasRecord);
  // The item must show the widened record, not the old bytes, so the widening has to happen before
  // the spec is filled.
  EXPECT_EQ(std::memcmp(&item->spec.brush, &r, 32), 0);
}

// The text "42" is converted to the integer 42 for display. Text that is no number raises an error
// instead of showing 0 or the minimum.
TEST_F(ModelFixture, SpinTakesNumbersWrittenAsTextAndRefusesOtherText) {
  QevmsgField n = owner.r_Desc().PushBack(L"Periods", Text(L"42"));
  auto* item = FakeGrid::I(model->AddValue(Kind::Spin, nullptr, n, L"Periods", L"", nullptr, 2, 200));
  EXPECT_EQ(std::get<std::int32_t>(item->spec.value), 42);
  EXPECT_EQ(item->spec.spinMin, 2);
  EXPECT_EQ(item->spec.spinMax, 200);
  QevmsgField bad = owner.r_Desc().PushBack(L"Bad", Text(L"forty"));
  try {
    model->AddValue(Kind::Spin, nullptr, bad, L"Bad", L"", nullptr, 0, 9);
    FAIL() << "no error";
  } catch (Zypevent* ev) {
    EXPECT_EQ(ev->GetClass(), Zypevent::kError);
    ev->Cancel(false);
  }
}

TEST_F(ModelFixture, DateItemShowsDayMonthYear) {
  QevmsgField d = owner.r_Desc().PushBack(L"Start", QevmsgData::Date(plat::OleDateTime(2024, 3, 7)));
  auto* item = FakeGrid::I(model->AddValue(Kind::Date, nullptr, d, L"Start", L"", nullptr));
  // Day and month are padded to two digits and the parts are separated by spaces, so 7 March 2024
  // reads "07 03 2024".
  EXPECT_EQ(std::get<std::wstring>(item->spec.value), L"07 03 2024");
}

// Attaching a ZypmsgMgr, unlike a plain field, also makes it the model's store. An option edit
// carries the chosen text itself, and that text becomes the node's value.
TEST_F(ModelFixture, OptionEditsOfAStoreNodeGoThroughTheStore) {
  ZypmsgMgr store(L"Root");
  QevmsgField align = store.r_Desc().PushBack(L"Align", Text(L"Top"));
  align.r_Attr().DeclareItem(L"#Typ", Text(L"OPTION"));
  align.r_Attr().DeclareItem(L"OPTION", Text(L"Top;Bottom"));
  model->Attach(&store, window.handle(), 0x80A6);
  EXPECT_EQ(model->Store(), &store);
  FakeGrid::Item* row = grid.top.at(0)->children.at(0);
  EditValue e;
  e.kind = Kind::Option;
  e.hasOptions = true;
  e.value = std::wstring(L"Bottom");
  model->OnPropertyChanged(row->spec.pos, e);
  EXPECT_STREQ(align.c_wstr(), L"Bottom");
}

// Attributes come first and descendants after them, each under its own position. An attribute is
// described by "Dsc" without the hash sign, while a descendant takes its label from "#Lab".
TEST_F(ModelFixture, TreeViewerListsVisibleAttributesAndDescendants) {
  QevmsgField node(L"Series", QevmsgData(std::int32_t(5)));
  QevmsgField a = node.r_Attr().DeclareItem(L"Kind", Text(L"MA"));
  a.r_Attr().DeclareItem(L"Dsc", Text(L"Indicator kind"));
  QevmsgField hidden = node.r_Attr().DeclareItem(L"Secret", Text(L"x"));
  // Changes the attribute's access so the viewer passes it over; that leaves one attribute and one
  // descendant, hence two children.
  hidden.SetAccess(1, 0);
  QevmsgField c = node.r_Desc().PushBack(L"Length", QevmsgData(std::int32_t(20)));
  c.r_Attr().DeclareItem(L"#Lab", Text(L"Period length"));
  auto* g = FakeGrid::I(model->AddTreeView(&node, nullptr));
  // The group label joins the node's name and value; a node with neither, as below, gets a fixed
  // heading text.
  EXPECT_EQ(g->spec.label, L"Series - 5");
  ASSERT_EQ(g->children.size(), 2u);
  EXPECT_EQ(g->children[0]->spec.label, L"Kind");
  EXPECT_EQ(g->children[0]->spec.description, L"Indicator kind");
  EXPECT_EQ(g->children[0]->spec.pos, a.GetZypos());
  EXPECT_EQ(g->children[1]->spec.label, L"Period length");
  EXPECT_FALSE(model->Store());  // the viewer sets no store

  QevmsgField empty(L"");
  EXPECT_EQ(FakeGrid::I(model->AddTreeView(&empty, nullptr))->spec.label, L"Hierarchy Heading");
}

TEST_F(ModelFixture, EmptyingDetachingAndFailedSinkCreation) {
  model->BindWindow(G(3), window.handle(), 0x80A5);
  QevmsgField v = owner.r_Desc().PushBack(L"V", QevmsgData(std::int32_t(1)));
  model->AddValue(Kind::Plain, nullptr, v, L"V", L"", nullptr);
  // The pane's own tree gains an entry here although the item itself denotes the owner's node;
  // Empty must clear that entry too.
  EXPECT_EQ(model->OwnTree().r_Desc().GetCount(), 1u);

  plat::MessageSink other;
  // Detach acts for the bound window alone, so one that has since lost the pane to another owner
  // cannot end the newer binding.
  EXPECT_FALSE(model->Detach(other.handle()));  // not the bound window
  EXPECT_EQ(model->Window(), window.handle());
  model->Empty();
  EXPECT_FALSE(SameGuid(model->Guid(), G(3)));
  EXPECT_EQ(model->Window(), nullptr);
  EXPECT_TRUE(grid.top.empty());
  EXPECT_EQ(model->OwnTree().r_Desc().GetCount(), 0u);

  // A sink that cannot be made: the pending event is thrown, the grid is already empty.
  FakeGrid g2;
  FakeSink bad;
  bad.createResult = 0;
  PropsModel m2(g2, bad.Ops());
  // Puts a row in the grid beforehand, so that finding it empty at the end proves the failed bind
  // had already cleared it.
  g2.Insert(nullptr, g2.Make(ItemSpec{}));
  // Leaves an event pending, as a failing runtime call would. BindTarget must throw this very
  // event, which the message text confirms.
  Zypevent::MakeEvent(Zypevent::kError)->Message(L"no hub")->SetLast();
  ZypeerTarget t;
  try {
    m2.BindTarget(&t, G(1), 3057);
    FAIL() << "no error";
  } catch (Zypevent* ev) {
    EXPECT_EQ(ev->GetMessage(0), L"no hub");
    ev->Cancel(false);
  }
  EXPECT_TRUE(g2.top.empty());
}

// --- the runtime's named sink ---------------------------------------------------------------------

// An owner that keeps the nodes its sink notices carry.
class SinkOwner : public ZypeerTarget {
 public:
  int On_ZypeerSnc(unsigned int, unsigned short code, std::uint64_t w, std::int64_t, void* item,
                   ZYP_SNKHANDLERINFO*) override {
    auto* z = static_cast<Zypmsg*>(item);
    // The node is cloned so that it can be inspected after the callback returns. A notice without
    // a message or field is recorded with an empty node instead of being dropped.
    seen.push_back({code, w, z && z->field ? z->field->Clone() : QevmsgField()});
    return 1;
  }
  struct Notice {
    unsigned code;
    std::uint64_t wParam;
    QevmsgField node;
  };
  std::vector<Notice> seen;
};

TEST(PropsRuntime, TargetBindingReachesTheOwnerThroughTheNamedSink) {
  // Clears whatever runtime state an earlier test left, then starts afresh. The hub must exist
  // before the model binds, since the named sink is made through the runtime.
  CleanupZypmsg();
  StartupZypmsg(64);
  SinkOwner hub, owner, former;
  CreateZypmsgHub(L"Props.Hub", &hub, 15, 1);
  {
    // The inner block ends the model's life, and with it its use of the sink, before the hub is
    // closed and the runtime cleaned up.
    FakeGrid grid;
    PropsModel model(grid);  // the runtime's sinks
    QevmsgField tree(L"Owner");
    QevmsgField n = tree.r_Desc().PushBack(L"Extent", QevmsgData(std::int32_t(40)));
    model.BindTarget(&former, G(1), 3057);
    model.BindTarget(&owner, G(2), 3057);
    QevmsgField extra(L"x");
    extra.r_Attr().DeclareItem(L"Axis", Text(L"Y1"));
    auto* item = FakeGrid::I(model.AddValue(Kind::Spin, nullptr, n, L"Extent", L"", &extra.r_Attr(), 0, 100));
    EditValue e;
    e.kind = Kind::Spin;
    e.value = std::int32_t(55);
    model.OnPropertyChanged(item->spec.pos, e);
    // Delivery is asynchronous, so the loop below pumps until a notice arrives or 10000 ms have
    // passed; on a timeout the size check after it fails instead of the test hanging.
    const std::uint64_t end = plat::tick_ms() + 10000;
    std::uint32_t sig = 0;
    while (owner.seen.empty() && plat::tick_ms() < end) PumpZypmsg(5, sig);
    ASSERT_EQ(owner.seen.size(), 1u);
    EXPECT_TRUE(former.seen.empty());
    EXPECT_EQ(owner.seen[0].code, 3057u);
    EXPECT_EQ(owner.seen[0].wParam, item->spec.pos);
    EXPECT_STREQ(owner.seen[0].node.c_name(), L"Extent");
    EXPECT_EQ(owner.seen[0].node.c_int(), 55);
    EXPECT_STREQ(QevmsgField(owner.seen[0].node.r_Attr().SelectObject(L"Axis")).c_wstr(), L"Y1");
    // The owner's node still holds 40 while the notice carries 55: through the real sink, too, the
    // edit touches just the pane's copy.
    EXPECT_EQ(n.c_int(), 40);
  }
  CloseZypmsgHub();
  CleanupZypmsg();
}

}  // namespace

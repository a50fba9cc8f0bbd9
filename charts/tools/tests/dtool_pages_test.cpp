// Across the eight kinds: stored records of the older layouts, the current one and a short one;
// the property pages as the pane receives them (recorded).
#include <cstring>
#include <string>
#include <vector>

#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"
#include "charts/tools/tests/dtool_fixture.h"

using namespace dtool;

namespace {

// Counts warnings for as long as it lives by taking over the process-wide text sink. The sink
// holds this object's address, so the object must stay where it was constructed.
struct WarningCount {
  WarningCount() {
    // The lambda captures nothing, so that it converts to a plain function pointer; it reaches the
    // counter through the user pointer. Other event classes are dropped, and the former sink does
    // not see them meanwhile.
    prev = Zypevent::SetTextSink(
        [](int cls, const wchar_t*, void* user) {
          if (cls == Zypevent::kWarning) ++static_cast<WarningCount*>(user)->count;
        },
        this, &prevUser);
  }
  // Puts back the former sink together with its user pointer; otherwise later events would write
  // to a counter that no longer exists.
  ~WarningCount() { Zypevent::SetTextSink(prev, prevUser); }
  int count = 0;
  ZypeventTextSink prev = nullptr;
  void* prevUser = nullptr;
};

// Copies the stored value out byte by byte, so that a snapshot taken before an operation can be
// compared with one taken after it.
std::vector<unsigned char> Bytes(const QevmsgField& f) {
  const QevmsgData& d = f.c_data();
  const auto* p = static_cast<const unsigned char*>(d.data());
  return std::vector<unsigned char>(p, p + d.c_size());
}

// Builds a record in the current layout: size at offset 0, version at 4, doubles from 8, zeros to
// the end. The doubles must fit: 8 + 8 * count may not exceed size. Six doubles fill a 56-byte
// record exactly (8 + 48), while a single one leaves bytes 16 to 55 zero.
std::vector<unsigned char> Record(std::int32_t size, const std::vector<double>& at8) {
  std::vector<unsigned char> r(static_cast<std::size_t>(size), 0);
  const std::int32_t head[2] = {size, kViewVersion};
  std::memcpy(r.data(), head, sizeof head);
  std::memcpy(r.data() + 8, at8.data(), at8.size() * sizeof(double));
  return r;
}

// What a page renders, in order: "combo:", "group:<label>", "item:<caption>|<key>|<attr>".
struct Recorder : PageSink {
  // One string per callback in the order received, so a single vector comparison covers both
  // content and sequence.
  std::vector<std::wstring> calls;
  void Combo(const wchar_t* t) override { calls.push_back(std::wstring(L"combo:") + t); }
  // Returns a non-null handle, so a group opened inside this one is logged as "group:", while one
  // opened with a null parent is logged as "top:".
  void* Group(void* parent, const wchar_t* label, const wchar_t*) override {
    calls.push_back(std::wstring(parent ? L"group:" : L"top:") + label);
    return this;
  }
  // Logs the key under which the value is stored, or "(missing)" for a void node, so a caption
  // wired to an absent item shows up in the comparison.
  void Item(void*, const PageRow& row, QevmsgField& node, QevmsgAttr* attrs,
            const std::vector<std::pair<const wchar_t*, std::uint32_t>>& options) override {
    std::wstring s = std::wstring(L"item:") + row.caption + L"|" + (node.IsVoid() ? L"(missing)" : node.c_name());
    // With attributes passed, their names follow the key, as in "Height|PBarHeight|$TrendPBar";
    // without them the entry ends at the key, as in "Draw Pen|PenDraw".
    if (attrs) {
      QevmsgCurs a(*attrs);
      for (bool more = a.Goto(0); more; more = a.Next()) s += std::wstring(L"|") + QevmsgField(a).c_name();
    }
    // Only the number of options is logged, and only for mask rows.
    if (row.kind == PageItem::BMask) s += L"|options:" + std::to_wstring(options.size());
    calls.push_back(s);
  }
};

}  // namespace

// Stores one older record per kind, loads them all through one tools container, and expects each
// to be rewritten in the current layout under the same key.
TEST_F(ToolTest, OlderViewRecordsOfEveryKindConvertOnce) {
  const double d1 = BarDate(220), d2 = BarDate(260), last = BarDate(299);
  struct Row {
    const wchar_t* tag;
    const wchar_t* attr;
    const wchar_t* key;  // as stored (read without regard to case)
    std::vector<double> old;
    std::int32_t size;
    // The Tag row is the one whose values change: its two dates d1 - 5 and d1 + 5 become the
    // single date d1 halfway between, so five doubles turn into four. The other rows keep their
    // doubles in order and gain the header in front of them.
    std::vector<double> want;  // the current record's doubles from offset 8
  } rows[] = {
      {L"FibiFans[0]", L"$FibiFans", L"Fibview", {d1, 40, d2, 44}, 80, {d1, 40, d2, 44}},
      {L"FibiHorz[0]", L"$FibiHorz", L"FibiHorz", {d1}, 56, {d1}},
      {L"Fibonacci[0]", L"$Fibonacci", L"FibView", {d1, last, 40, d1, last, 44}, 56, {d1, last, 40, d1, last, 44}},
      {L"PBar[0]", L"$TrendPBar", L"PBarView", {d1, d2, 41, 1, 2, 3, 4, 5}, 72, {d1, d2, 41, 1, 2, 3, 4, 5}},
      {L"SRBar[0]", L"$TrendSRBar", L"SRBarview", {d1, d2, 42, 0, 0, 0, 0, 7}, 72, {d1, d2, 42, 0, 0, 0, 0, 7}},
      {L"Tag[0]", L"$DToolTag", L"TagView", {d1 - 5, d1 + 5, 41, d2, 39}, 64, {d1, 41, d2, 39}},
      {L"Notes[0]", L"$DToolNotes", L"NotesView", {0, 0, 0, d1, 40, d2, 42, 0, 0, 9}, 88, {0, 0, 0, d1, 40, d2, 42, 0, 0, 9}},
      {L"Circle[0]", L"$TrendCircle", L"ShapeView", {d2, 43, 0, 0, 6, 0, 1}, 64, {d2, 43, 0, 0, 6, 0, 1}},
  };
  for (const Row& r : rows) {
    // An older record is the bare doubles with no size or version in front, so its length is 8
    // bytes per value: 32 for the fans, 8 for the horizontal tool.
    const auto* p = reinterpret_cast<const unsigned char*>(r.old.data());
    Stored(r.tag, r.attr).DeclareItem(r.key, QevmsgData(p, static_cast<std::uint32_t>(r.old.size() * 8), hvx::kRecord));
  }
  // A current record stays as it is; a short one cannot be read and starts empty.
  const std::vector<unsigned char> current = Record(72, {d1, d2, 40.5});
  Stored(L"PBar[1]", L"$TrendPBar").DeclareItem(L"PBarview", QevmsgData(current.data(), 72, hvx::kRecord));
  // 16 bytes match neither the 40 of the older Tag record above nor the 64 of the current one.
  const double shortRec[2] = {d1, d2};
  Stored(L"Tag[1]", L"$DToolTag").DeclareItem(L"TagView", QevmsgData(shortRec, sizeof shortRec, hvx::kRecord));
  // A mask stored beside the unreadable record; the reset is expected to remove it along with the
  // points.
  Stored(L"Tag[1]", L"$DToolTag").DeclareItem(L"TagBMask", QevmsgData(std::uint32_t(3)));

  // Must be in place before the tools are loaded, or a warning raised while their records are read
  // would be missed.
  WarningCount warnings;
  // Declared, not yet drawn (a paint would hold the dates within the series).
  dtools = new GraphFormDTools(L"DTools");
  dtools->CreateGridProps(&pane->ctrl, pane->chart);
  form->AttachDTools(dtools, L"Period", L"Price");
  // Gives up the test's own reference. The pointer is still used below, which relies on the form
  // keeping the container alive.
  dtools->Release();
  for (const Row& r : rows) {
    // Narrows the tag character by character for the trace, which is enough because the tags are
    // plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(r.tag, r.tag + std::wcslen(r.tag)));
    auto* t = dynamic_cast<GraphDTool*>(dtools->SelectItem(r.tag));
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(t->TagState() & kStateConverted);
    // Compares the whole record, so the header and the zero tail count as well as the points.
    EXPECT_EQ(Record(r.size, r.want), Bytes(t->r_Props().SelectObject(r.key)));
  }
  auto* circle = dynamic_cast<GraphDToolCircle*>(dtools->SelectItem(L"Circle[0]"));
  ASSERT_NE(nullptr, circle);
  // The circle's attribute is renamed on load: it was stored as $TrendCircle and must now be found
  // only as $DToolCircle.
  EXPECT_TRUE(circle->r_Props().r_Attr().Exists(L"$DToolCircle"));
  EXPECT_FALSE(circle->r_Props().r_Attr().Exists(L"$TrendCircle"));
  auto* kept = dynamic_cast<GraphDTool*>(dtools->SelectItem(L"PBar[1]"));
  // A record already in the current layout must not be flagged as converted, and its bytes must
  // match what was stored.
  EXPECT_FALSE(kept->TagState() & kStateConverted);
  EXPECT_EQ(current, Bytes(kept->r_Props().SelectObject(L"PBarview")));
  auto* reset = dynamic_cast<GraphDToolTag*>(dtools->SelectItem(L"Tag[1]"));
  std::vector<unsigned char> empty(64, 0);
  // Writes the 32-bit size through its lowest byte, which holds on a little-endian machine. The
  // version at offset 4 stays zero, unlike in what Record builds.
  empty[0] = 64;  // the size alone: an empty record
  EXPECT_EQ(empty, Bytes(reset->r_Props().SelectObject(L"TagView")));
  EXPECT_FALSE(reset->TagState() & kStateConverted);
  EXPECT_EQ(0.0, reset->View().X);
  EXPECT_FALSE(reset->r_Props().Exists(L"TagBMask"));
  // One warning in total over the ten stored records, eight of which were converted.
  EXPECT_EQ(1, warnings.count);
}

TEST_F(ToolTest, PagesOfTheEightKinds) {
  Attach();
  // The order matters: each tool is compared with the entry of the same index in want.
  GraphDToolPaged* tools[] = {
      Placed<GraphDToolFibiFans>(L"FibiFans[0]", Mid()), Placed<GraphDToolFibiHorz>(L"FibiHorz[0]", Mid()),
      Placed<GraphDToolFibiVert>(L"Fibonacci[0]", Mid()), Placed<GraphDToolPBar>(L"PBar[0]", Mid()),
      Placed<GraphDToolSRBar>(L"SRBar[0]", Mid()),        Placed<GraphDToolTag>(L"Tag[0]", Mid()),
      Placed<GraphDToolNotes>(L"Notes[0]", Mid()),        Placed<GraphDToolCircle>(L"Circle[0]", Mid()),
      Placed<GraphDToolEllipse>(L"Ellipse[0]", Mid()),    Placed<GraphDToolBlock>(L"Block[0]", Mid())};
  // Circle, ellipse and block are expected to open their groups with a null parent, hence "top:"
  // where the others have "group:". The fans and the two other Fibonacci tools pass no attributes,
  // so their items have just caption and key.
  const std::vector<std::vector<std::wstring>> want = {
      {L"combo:Fibonacci Fans Drawing Tool", L"group:Cosmetics", L"item:Draw Pen|PenDraw", L"item:Edit Pen|PenEdit",
       L"item:Fibonacci Pen|PenFibs", L"item:Labelling Font|FontFibs", L"item:Orphan Tools Brush|OrphanBar", L"group:Context"},
      {L"combo:Horizontal Fibonacci Drawing Tool", L"group:Cosmetics", L"item:Draw Pen|PenDraw", L"item:Edit Pen|PenEdit",
       L"item:Zones pen|PenFibs", L"item:Labelling Font|FontFibs", L"item:Orphan Tools Brush|OrphanBar", L"group:Context"},
      {L"combo:Vertical Fibonacci Drawing Tool", L"group:Cosmetics", L"item:Draw Pen|PenDraw", L"item:Edit Pen|PenEdit",
       L"item:Retracements Pen|PenFibs", L"item:Labelling Font|FontFibs", L"item:Orphan Tools Brush|OrphanBar",
       L"group:Context"},
      {L"combo:Period Bar Drawing Tool", L"group:Cosmetics", L"group:Content", L"item:Height|PBarHeight|$TrendPBar",
       L"item:Draw Pen|PenDraw|$TrendPBar", L"item:Edit Pen|PenEdit|$TrendPBar", L"item:Fill Brush|BrushPBar|$TrendPBar",
       L"item:Text Font|FontPBar|$TrendPBar", L"item:Upper Text|PBarText1|$TrendPBar",
       L"item:Lower Text|PBarText2|$TrendPBar", L"item:Label Offsets|PBarBMask|$TrendPBar|options:3",
       L"item:Reference URL|URL|$TrendPBar", L"group:Context"},
      {L"combo:Support-Resistance Bar Drawing Tool", L"group:Cosmetics", L"item:Height|SRBarHeight|$TrendSRBar",
       L"item:Draw Pen|PenDraw|$TrendSRBar", L"item:Edit Pen|PenEdit|$TrendSRBar",
       L"item:Fill Brush|BrushSRBar|$TrendSRBar", L"item:Orphan Tools Brush|OrphanBar|$TrendSRBar",
       L"item:Text Font|FontSRBar|$TrendSRBar", L"item:Label Text|SRBarText|$TrendSRBar",
       L"item:Label Offset|SRBarBMask|$TrendSRBar|options:3", L"group:Context"},
      {L"combo:Tag Drawing Tool", L"group:Cosmetics", L"group:Content", L"item:Height|TagHeight|$DToolTag",
       L"item:Draw Pen|PenDraw", L"item:Edit Pen|PenEdit", L"item:Fill Brush|BrushTag|$DToolTag",
       L"item:Orphan Tools Brush|OrphanBar|$DToolTag", L"item:Text Font|FontTag|$DToolTag",
       L"item:Content|TagText|$DToolTag", L"item:Reference URL|URL|$DToolTag", L"group:Context"},
      {L"combo:Notes Drawing Tool", L"group:Cosmetics", L"group:Content", L"item:Height|NotesHeight|$DToolNotes",
       L"item:Draw Pen|PenDraw", L"item:Edit Pen|PenEdit", L"item:Fill Brush|BrushNotes|$DToolNotes",
       L"item:Orphan Tools Brush|OrphanBar|$DToolNotes", L"item:Text Font|FontNotes|$DToolNotes",
       L"item:Text|NotesText|$DToolNotes", L"item:Reference URL|URL|$DToolNotes", L"group:Context"},
      {L"combo:Circle Drawing Tool", L"top:Cosmetics", L"item:Radius|ShapeRadius|$DToolShape",
       L"item:Draw Pen|PenDraw|$DToolShape", L"item:Edit Pen|PenEdit|$DToolShape",
       L"item:Fill Brush|BrushShape|$DToolShape", L"item:Orphan Tools Brush|OrphanBar|$DToolShape",
       L"item:Text Font|FontShape|$DToolShape", L"item:Circle Text|ShapeText1|$DToolShape",
       L"item:Reference URL|URL|$DToolShape", L"top:Context"},
      {L"combo:Ellipse Drawing Tool", L"top:Cosmetics", L"item:Height|ShapeHeight|$DToolShape",
       L"item:Width|ShapeWidth|$DToolShape", L"item:Draw Pen|PenDraw|$DToolShape", L"item:Edit Pen|PenEdit|$DToolShape",
       L"item:Fill Brush|BrushShape|$DToolShape", L"item:Orphan Tools Brush|OrphanBar|$DToolShape",
       L"item:Text Font|FontShape|$DToolShape", L"item:Ellipse Text|ShapeText1|$DToolShape",
       L"item:Reference URL|URL|$DToolShape"},
      {L"combo:Block Drawing Tool", L"top:Cosmetics", L"item:Height|ShapeHeight|$DToolShape",
       L"item:Width|ShapeWidth|$DToolShape", L"item:Draw Pen|PenDraw|$DToolShape", L"item:Edit Pen|PenEdit|$DToolShape",
       L"item:Fill Brush|BrushShape|$DToolShape", L"item:Orphan Tools Brush|OrphanBar|$DToolShape",
       L"item:Text Font|FontShape|$DToolShape", L"item:Block Text|ShapeText1|$DToolShape",
       L"item:Reference URL|URL|$DToolShape"},
  };
  // Guards the indexing below: both lists must have the same length, ten, before one index is used
  // for both.
  ASSERT_EQ(std::size(tools), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    Recorder rec;
    // Only the address serves, as a non-null parent; the recorder tests it and never reads through
    // it. A new recorder per tool keeps the logs apart.
    int parent = 0;
    tools[i]->RenderPageTo(rec, &parent);
    EXPECT_EQ(want[i], rec.calls) << i;
  }
}

TEST_F(ToolTest, ToolsWithoutTheirSeriesAnswerNothingAndKeepTheirPoints) {
  const double d1 = BarDate(220);
  // The dates lie a million days either side of a bar, so holding them within a series would
  // visibly change the stored bytes.
  const double rec[10] = {d1 - 1e6, d1 + 1e6, 40, 41, 42, 43, 44, 45, 46, 47};  // dates a series would hold in
  const struct {
    const wchar_t* tag;
    const wchar_t* attr;
    const wchar_t* key;
    std::uint32_t size;
  } rows[] = {{L"FibiFans[0]", L"$FibiFans", L"Fibview", 80},   {L"FibiHorz[0]", L"$FibiHorz", L"FibiHorz", 56},
              {L"Fibonacci[0]", L"$Fibonacci", L"Fibview", 56}, {L"PBar[0]", L"$TrendPBar", L"PBarview", 72},
              {L"SRBar[0]", L"$TrendSRBar", L"SRBarview", 72},  {L"Tag[0]", L"$DToolTag", L"TagView", 64},
              {L"Notes[0]", L"$DToolNotes", L"NotesView", 88},  {L"Block[0]", L"$DToolBlock", L"Shapeview", 64}};
  for (const auto& r : rows) {
    std::vector<unsigned char> bytes(r.size, 0);
    const std::int32_t head[2] = {static_cast<std::int32_t>(r.size), kViewVersion};
    std::memcpy(bytes.data(), head, sizeof head);
    // Copies as many doubles as the record has room for after its 8-byte header: 48 bytes or six
    // values for size 56, all ten for size 88.
    std::memcpy(bytes.data() + 8, rec, std::min<std::size_t>(r.size - 8, sizeof rec));
    QevmsgField item = Stored(r.tag, r.attr, L"Missing");
    item.DeclareItem(r.key, QevmsgData(bytes.data(), r.size, hvx::kRecord));
    QevmsgField(item.SelectObject(L"TrendItem")).DeclareItem(L"TagState", QevmsgData(std::uint32_t(12)));
  }
  // Comes after every record is stored, so that the tools are created from them.
  Attach();
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.tag, r.tag + std::wcslen(r.tag)));
    auto* t = dynamic_cast<GraphDTool*>(dtools->SelectItem(r.tag));
    ASSERT_NE(nullptr, t);
    // Taken after attaching, so the comparison below covers the effect of the recalculations
    // alone.
    const auto before = Bytes(t->r_Props().SelectObject(r.key));
    // Each of the units 1 to 5 must return 0; the bytes are compared once after all five, so a
    // change made by any of them and left in place is caught.
    for (int unit = 1; unit <= 5; ++unit) EXPECT_EQ(0, t->RecalcDSetPUnits(unit));
    EXPECT_EQ(before, Bytes(t->r_Props().SelectObject(r.key)));
  }
}

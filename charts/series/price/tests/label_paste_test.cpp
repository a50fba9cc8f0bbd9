// Copy and paste between the price-family labels: what the Paste command offers is what lands.
#include <gtest/gtest.h>

#include <string>

#include "charts/model/graphstatics.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphlabelohlc.h"

namespace {

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }

// The label is made without a series, so only its settings tree is in play. The caller owns the
// returned reference and must Release it.
GraphLabel* MakeLabel(bool index, const wchar_t* tag, QevmsgField& parent) {
  // Both branches are cast to the base because the conditional operator needs one common type.
  GraphLabel* l = index ? static_cast<GraphLabel*>(new GraphLabelIndex(nullptr, tag))
                        : static_cast<GraphLabel*>(new GraphLabelOHLC(nullptr, tag));
  l->CreateGridProps(nullptr, parent);
  return l;
}

QevmsgField Item(GraphLabel* l, const wchar_t* style, const wchar_t* name) {
  const QevmsgField node = l->r_GridProps().SelectObject(style);
  return QevmsgField(node.SelectObject(name));
}

// What the label's Copy command leaves behind.
QevmsgField CopyOf(GraphLabel* l, const wchar_t* tag) {
  // The three shared fields are filled together, since OnUpdateObjectPaste is handed no tree and
  // has to judge by what was copied last.
  QevmsgField tree = GraphObject::CopyTree(L"GraphLabel", tag, l->r_GridProps());
  auto& st = zcharts::Statics();
  st.lastCopiedKind = L"GraphLabel";
  st.lastCopiedType = tag;
  st.lastCopiedTree = tree;
  return tree;
}

}  // namespace

// Each case uses one flag for both halves of the rule: where the paste is offered the colour must
// arrive, and where it is not the target must keep its 0.
TEST(LabelPaste, OfferedExactlyWhenSomethingLands) {
  struct Case {
    const char* what;
    bool fromIndex;
    const wchar_t* fromTag;
    bool toIndex;
    const wchar_t* toTag;
    const wchar_t* style;  // where the copied colour is looked for
    bool lands;
  };
  const Case cases[] = {
      {"price label to price label", false, L"OHLCv", false, L"OHLCv", L"Candles", true},
      {"comparison label to the same comparison", false, L"MSFT", false, L"MSFT", L"Lines", true},
      {"index label to index label", true, L"SPX", true, L"SPX", L"Lines", true},
      {"price label to a comparison label", false, L"OHLCv", false, L"MSFT", L"Candles", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QevmsgField parentA(L"SeriesA"), parentB(L"SeriesB");
    GraphLabel* from = MakeLabel(c.fromIndex, c.fromTag, parentA);
    GraphLabel* to = MakeLabel(c.toIndex, c.toTag, parentB);
    // Confirms that the source has the item under this style before it is written, so a wrong
    // style name in a case stops the test here.
    ASSERT_TRUE(Item(from, c.style, L"ColorUp").IsField());
    Item(from, c.style, L"ColorUp").SetData(U32(0x123456));
    QevmsgField copied = CopyOf(from, c.fromTag);
    const bool offered = to->OnUpdateObjectPaste(nullptr) != 0;
    EXPECT_EQ(c.lands, offered);
    if (offered) to->PasteGridProps(copied, 0);
    // Read from the target's own tree after the paste, and also when nothing was offered.
    EXPECT_EQ(c.lands ? 0x123456u : 0u, Item(to, c.style, L"ColorUp").c_data().c_uint());
    from->Release();
    to->Release();
  }
  // A tree of the right kind and tag that holds nothing of the label's is not offered, and
  // pasting it changes nothing.
  QevmsgField parent(L"Series");
  // The kind and the tag match here, so only the content can rule the paste out: neither PenSignal
  // nor Periods belongs to this label.
  GraphLabel* label = MakeLabel(false, L"OHLCv", parent);
  QevmsgField foreign(L"GraphLabel", QevmsgData(L"OHLCv", hvx::kWText2));
  foreign.DeclareItem(L"PenSignal", U32(7));
  foreign.DeclareItem(L"Periods", U32(9));
  auto& st = zcharts::Statics();
  st.lastCopiedKind = L"GraphLabel";
  st.lastCopiedType = L"OHLCv";
  st.lastCopiedTree = foreign;
  EXPECT_EQ(0, label->OnUpdateObjectPaste(nullptr));
  label->PasteGridProps(foreign, 0);
  EXPECT_EQ(0u, Item(label, L"Candles", L"ColorUp").c_data().c_uint());
  // An older copy that holds the tag's node itself still lands.
  QevmsgField older(L"GraphLabel", QevmsgData(L"OHLCv", hvx::kWText2));
  // This tree has one more level: tag node, style node, colour. The paste has to step through the
  // tag node to reach Steps.
  older.DeclareItem(L"OHLCv").DeclareItem(L"Steps").DeclareItem(L"ColorDown", U32(0xABCDEF));
  // Only the tree is exchanged; the kind and type set above still apply.
  st.lastCopiedTree = older;
  EXPECT_EQ(1, label->OnUpdateObjectPaste(nullptr));
  label->PasteGridProps(older, 0);
  EXPECT_EQ(0xABCDEFu, Item(label, L"Steps", L"ColorDown").c_data().c_uint());
  label->Release();
  // The copied state is shared beyond this test, so it is emptied to keep a later test from being
  // offered this tree.
  st.lastCopiedKind.clear();
  st.lastCopiedType.clear();
  st.lastCopiedTree.Release();
}

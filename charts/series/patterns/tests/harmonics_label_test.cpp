// The harmonics label: its keys and their renames, the legend, menu 4072 and its commands, page
// edits and pastes, each of which asks the series to search again.
#include "charts/model/axismenus.h"
#include "charts/series/patterns/tests/harmonics_fixture.h"
#include "platform/canvas.h"
#include "uihelpers/gdirecords.h"

using namespace harmonicstest;

namespace {

std::vector<std::wstring> Legend(GraphLabelHarmonics* l) { return l->LegendLines(); }

// Records what the label's update handler sets for one command id. The -1 in check and radio means
// "never set", so a case can tell an untouched state from one set to 0.
struct Ui : AxisCmdUI {
  explicit Ui(UINT id) : m_id(id) {}
  UINT Id() const override { return m_id; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int on) override { check = on; }
  void SetRadio(bool on) override { radio = on ? 1 : 0; }
  void SetText(const std::wstring&) override {}
  UINT m_id;
  bool enabled = true;
  int check = -1, radio = -1;
};

}  // namespace

// The old item is stored before any bar is added, because the label comes with the first pass and
// takes its values from the tree then. Each old key must either move to its new name with its
// value or go.
TEST(HarmonicsLabel, KeysDefaultsAndOldNames) {
  Rig r;
  // An older label item: "Harmonics" for the bullish kinds, "BrushBox", two dropped triggers.
  QevmsgField own = r.chart.SelectItem(L"Harmonics").SelectItem(L"Harmonics-A");
  QevmsgField old = own.DeclareItem(L"Harmonics-A", QevmsgData(L"", hvx::kWText2));
  // Bit 0 switches the direction on and bits 1 and 2 select Gartley and Butterfly, so 0x7 differs
  // from the default of 0x7FF and shows that the old value was carried over.
  std::uint32_t kinds = 0x7;
  old.DeclareItem(L"Harmonics", QevmsgData(kinds));
  old.DeclareItem(L"BullishXApc", QevmsgData(3.0));
  old.DeclareItem(L"BearishXApc", QevmsgData(3.0));
  LOGBRUSHcrx brush{};
  brush.lb.lbColor = 0x123456;
  old.DeclareItem(L"BrushBox", QevmsgData::Bytes(&brush, sizeof brush));
  r.Add(Gartley());
  r.Recalc();
  GraphLabelHarmonics* l = r.Label();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(0x7u, l->BullMask());
  // The old item holds no bearish mask, so the default applies: the direction bit and all ten bits
  // above it.
  EXPECT_EQ(0x7FFu, l->BearMask());
  EXPECT_FALSE(old.Exists(L"Harmonics"));
  EXPECT_FALSE(old.Exists(L"BullishXApc"));
  EXPECT_FALSE(old.Exists(L"BearishXApc"));
  EXPECT_FALSE(old.Exists(L"BrushBox"));
  EXPECT_EQ(0x123456u, l->BrushBull().lb.lbColor);
  // Colours are COLORREF values, 0x00BBGGRR: the bearish brush has its default red, while the
  // bullish one took the old BrushBox colour.
  EXPECT_EQ(0x0000FFu, l->BrushBear().lb.lbColor);
  // 15 is 1 + 2 + 4 + 8: the switches of commands 33691 to 33693 and Absolute. Percentage would be
  // 16.
  EXPECT_EQ(15u, l->Options());
  EXPECT_DOUBLE_EQ(7.5, l->TriggerPc());
  EXPECT_DOUBLE_EQ(5.0, l->BullTolPc());
  EXPECT_EQ(0x00FF00u, l->PenBull().lopnColor);
  EXPECT_EQ(1, l->PenBull().lopnWidth.x);
  EXPECT_EQ(8, l->FontBox().pointSize);
  EXPECT_EQ(400, l->FontBox().lf.lfWeight);
  EXPECT_EQ(1u, l->ZigZagLinePen().lopnStyle);
  EXPECT_EQ(2, l->ZigZagLinePen().lopnWidth.x);
  // Keys that the old item lacked must be declared as well, not only the renamed ones.
  for (const wchar_t* key : {L"HToolBullish", L"HToolBearish", L"ZigZagXApc", L"BullishOSpc", L"BearishOSpc",
                             L"ZigZagOptions", L"PenBull", L"PenBear", L"FontBox", L"BrushBull", L"BrushBear"})
    EXPECT_TRUE(old.Exists(key)) << plat::to_utf8(key);
  EXPECT_EQ(1, l->IsOverlay());
}

// The tag's suffix decides the order: none gives 24020, A 24021 and B 24022, whatever the case of
// the tag. The same suffix picks the one label switch that stays in the menu.
TEST(HarmonicsLabel, OrderAndMenuKeepOnlyTheLabelsOwnSwitch) {
  Rig a(L"Harmonics-A"), b(L"harmonics-b"), plain(L"Harmonics");
  for (Rig* r : {&a, &b, &plain}) {
    r->Add(Gartley());
    r->Recalc();
  }
  EXPECT_EQ(24021, a.Label()->GetOrder());
  EXPECT_EQ(24022, b.Label()->GetOrder());
  EXPECT_EQ(24020, plain.Label()->GetOrder());
  // Collects the label switches left in the menu, commands 33655 to 33657. Harmonics-A may keep
  // only 33655, Harmonics-B only 33656, and a tag without a suffix none.
  auto switches = [](GraphLabelHarmonics* l) {
    std::vector<UINT> out;
    for (const LabelMenuItem& it : l->ContextMenu())
      if (it.command >= 33655 && it.command <= 33657) out.push_back(it.command);
    return out;
  };
  EXPECT_EQ(std::vector<UINT>{33656}, switches(b.Label()));
  EXPECT_EQ(std::vector<UINT>{33655}, switches(a.Label()));
  EXPECT_TRUE(switches(plain.Label()).empty());
  std::vector<std::wstring> texts;
  int popups = 0;
  for (const LabelMenuItem& it : b.Label()->ContextMenu()) {
    // Entries may have a null text, and building a wstring from a null pointer is undefined, so
    // these are skipped.
    if (it.text) texts.push_back(it.text);
    popups += it.text && (it.command == 1 || it.command == 2);
  }
  EXPECT_EQ(2, popups);
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-B", L"Bullish", L"Bearish", L"Limit High", L"ZigZag Line",
                                       L"Limit Low", L"Absolute", L"Percentage", L"Copy", L"Paste", L"Properties"}),
            texts);
}

// The steps build on each other: a row gives the masks and options after its command, starting
// from what the row before left. Inserting or moving a row changes the expected values of those
// below it.
TEST(HarmonicsLabel, MenuCommandsChangeTheMasksAndOptionsAndSearchAgain) {
  Rig r;
  r.Add(Gartley());
  r.Recalc();
  GraphLabelHarmonics* l = r.Label();
  ASSERT_NE(nullptr, r.Item(0)->pattern);
  struct Step {
    UINT command;
    // Bullish kind k has command 33660 + k and bearish kind k has 33675 + k, each for mask bit k.
    // So 33661 turns 0x601 into 0x603, and 33683 turns 0x600 into 0x700.
    std::uint32_t bull, bear, options;
    bool searches;
  } steps[] = {
      {33674, 0x601, 0x7FF, 15, true},   // bullish De-Select All keeps enable, 9 and 10
      {33661, 0x603, 0x7FF, 15, true},   // Gartley back
      {33669, 0x603, 0x7FF, 15, false},  // HaS: nothing
      {33684, 0x603, 0x7FF, 15, false},
      {33690, 0x603, 0x7FE, 15, true},   // bearish Enable off
      {33688, 0x603, 0x7FE, 15, true},   // Select All leaves Enable as it is
      {33689, 0x603, 0x600, 15, true},
      {33683, 0x603, 0x700, 15, true},   // bearish Pattern5-0
      {33675, 0x602, 0x700, 15, true},   // bullish Enable off
      {33673, 0x7FE, 0x700, 15, true},
      {33691, 0x7FE, 0x700, 14, true},   // Limit High off
      {33692, 0x7FE, 0x700, 12, true},
      {33693, 0x7FE, 0x700, 8, true},
      {33695, 0x7FE, 0x700, 16, true},   // Percentage after Absolute
      {33694, 0x7FE, 0x700, 8, true},
      {33695, 0x7FE, 0x700, 16, true},
      {33670, 0x7FE, 0x700, 16, false},  // unused
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    GraphsvrDSeriesobHarmonic* before = r.Item(0)->pattern;
    // The reference keeps the old object alive through the new search. Without it a new pattern
    // could be allocated at the same address, and the comparison below would take it for the old
    // one.
    if (before) before->AddRef();
    // The bit must be set beforehand, or finding it clear after the command would prove nothing.
    ASSERT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
    l->OnLabelContextRange(s.command);
    EXPECT_EQ(s.bull, l->BullMask());
    EXPECT_EQ(s.bear, l->BearMask());
    EXPECT_EQ(s.options, l->Options());
    // A change clears negate bit 2 and the layout it asks for searched again.
    if (s.searches) {
      // Unlike Rig::Recalc, no mask is set here, so only the command can have asked for the
      // search. Bar 0 may end up with a new object or with none, as after De-Select All, where no
      // kind that can be fitted is left.
      r.s->RecalcDSet();
      EXPECT_TRUE(before == nullptr || before != r.Item(0)->pattern);
    } else {
      EXPECT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
      EXPECT_EQ(before, r.Item(0)->pattern);
    }
    if (before) before->Release();
    // Completes the pass when the bit is still clear, since the next step asserts that it is set.
    if (!(r.s->GetNegateMask() & SERIES_RECALC_DATA)) r.Recalc();
  }
  // Bullish Enable off: no bullish patterns even with every kind selected.
  EXPECT_EQ(nullptr, r.Item(0)->pattern);
}

TEST(HarmonicsLabel, LegendAndMenuStates) {
  Rig r;
  r.Add(Gartley());
  r.Recalc();
  GraphLabelHarmonics* l = r.Label();
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-A  XA(7.5%)", L"Bullish(5.0)", L"Bearish(5.0)"}), Legend(l));
  l->OnLabelContextRange(33674);  // bullish De-Select All
  // The bullish mask is now 0x601, with the direction still on. The line goes all the same, so
  // bits 9 and 10 do not count as selected kinds; a line needs the direction bit and a kind that
  // can be fitted.
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-A  XA(7.5%)", L"Bearish(5.0)"}), Legend(l));
  l->SetBearMask(0x7FE);
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-A  XA(7.5%)"}), Legend(l));
  l->SetBullMask(0x7FE);  // kinds without the direction
  l->SetBearMask(0x7FF);
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-A  XA(7.5%)", L"Bearish(5.0)"}), Legend(l));
  l->SetBullMask(0x7FF);
  l->SetBearMask(0x7FF);
  l->SetTriggerPc(12.25);
  l->SetBullTolPc(3);
  // 12.25 is exact in binary, so rounding to one decimal meets a true tie, and the expected text
  // has the even digit.
  EXPECT_EQ(L"Harmonics-A  XA(12.2%)", Legend(l)[0]);
  EXPECT_EQ(L"Bullish(3.0)", Legend(l)[1]);

  // States: kinds checked by their bit and enabled by the direction's; options; HaS never.
  l->SetBullMask(0x5);  // enable, Butterfly
  // 0x9 is 1 + 8: Limit High and Absolute on, the switches of 33692 and 33693 off.
  l->SetOptions(0x9);
  struct Case {
    UINT id;
    bool enabled;
    int check, radio;
  } cases[] = {
      {33661, true, 0, -1},  {33662, true, 1, -1},  {33669, false, 0, -1}, {33675, true, 1, -1},
      {33673, true, 0, -1},  {33674, true, 0, -1},  {33676, true, 1, -1},  {33684, false, 0, -1},
      {33691, true, 1, -1},  {33692, true, 0, -1},  {33693, true, 0, -1},  {33694, true, -1, 1},
      {33695, true, -1, 0},  {33670, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Ui ui(c.id);
    l->OnUpdateLabelContextRange(ui);
    EXPECT_EQ(c.enabled, ui.enabled);
    EXPECT_EQ(c.check, ui.check);
    EXPECT_EQ(c.radio, ui.radio);
  }
  l->SetBullMask(0x4);  // direction off: its kinds greyed, Enable still offered
  Ui kind(33662), enable(33675);
  l->OnUpdateLabelContextRange(kind);
  l->OnUpdateLabelContextRange(enable);
  EXPECT_FALSE(kind.enabled);
  EXPECT_EQ(1, kind.check);
  EXPECT_TRUE(enable.enabled);
  EXPECT_EQ(0, enable.check);

  // Drawn: the lines stacked from the label's corner, the rectangle around them.
  plat::ImageCanvas c(400, 200);
  c.fillSolidRect({0, 0, 400, 200}, RGB(255, 255, 255));
  plat::Graphics gr(c);
  l->SetBullMask(0x7FF);
  // An empty rectangle gives only the corner; DoDraw must grow it to the text. It is reset before
  // the second draw because the first has already enlarged it.
  l->SetObjectRect(CRect(10, 10, 10, 10));
  l->SetBearMask(0x7FE);
  l->DoDraw(&c, gr);
  // With the bearish direction off there are two lines, the title and the bullish one.
  const int twoLines = l->GetObjectRect().Height();
  l->SetBearMask(0x7FF);
  l->SetObjectRect(CRect(10, 10, 10, 10));
  l->DoDraw(&c, gr);
  const CRect rect = l->GetObjectRect();
  EXPECT_GT(rect.Width(), 60);
  EXPECT_EQ(10, rect.top);
  // Three lines against two: a height of 20 for two should become 30. The slack of 2 pixels takes
  // up rounding.
  EXPECT_NEAR(twoLines * 3 / 2, rect.Height(), 2);
  int ink = 0;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) ink += c.pixel(x, y) != RGB(255, 255, 255);
  EXPECT_GT(ink, 50);
}

TEST(HarmonicsLabel, PageEditsAndPastesClearTheNegateBit) {
  Rig r;
  r.Add(Gartley());
  r.Recalc();
  GraphLabelHarmonics* l = r.Label();
  // A page item carries the label's marker.
  QevmsgField item(L"ZigZagXApc");
  item.SetData(QevmsgData(9.5));
  item.r_Attr().DeclareItem(L"$LabelHarmonics", QevmsgData(L"", hvx::kWText2));
  ASSERT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
  EXPECT_EQ(1, l->UpdateGridProps(item, 0));
  EXPECT_DOUBLE_EQ(9.5, l->TriggerPc());
  EXPECT_EQ(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
  // Sets the negate bit again, so the pastes below start from a finished pass.
  r.Recalc();

  // Paste: a copy of a harmonics label is taken; another label's is printed and changes nothing.
  QevmsgField copy(L"GraphLabel");
  copy.SetData(QevmsgData(L"Harmonics-B", hvx::kWText2));
  std::uint32_t kinds = 0x3;
  copy.DeclareItem(L"HToolBullish", QevmsgData(kinds));
  copy.DeclareItem(L"ZigZagXApc", QevmsgData(4.0));
  // The clone has the same keys and differs only in the label it names, so nothing but that name
  // can be the reason for turning it down.
  QevmsgField other = copy.Clone();
  other.SetData(QevmsgData(L"Reversals-A", hvx::kWText2));
  testing::internal::CaptureStdout();
  l->PasteGridProps(other, 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(0x7FFu, l->BullMask());
  EXPECT_DOUBLE_EQ(9.5, l->TriggerPc());
  EXPECT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
  // Here the value begins like a harmonics label, but the field itself is not a GraphLabel, and
  // that alone must be enough to refuse it.
  QevmsgField stranger(L"GraphDTools");
  stranger.SetData(QevmsgData(L"Harmonics", hvx::kWText2));
  l->PasteGridProps(stranger, 1);
  EXPECT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);

  l->PasteGridProps(copy, 1);
  // The copy came from Harmonics-B and is taken by Harmonics-A: the suffix need not match.
  EXPECT_EQ(0x3u, l->BullMask());
  EXPECT_DOUBLE_EQ(4.0, l->TriggerPc());
  EXPECT_EQ(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
}

// Advisor label: per-unit shade masks, the cosmetics shared by the chart stack, the legend line,
// page and menu.
#include <cstdio>
#include <cstring>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/storedrecord.h"
#include "charts/series/price/graphdseriesqva.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"

using plat::iequals;

namespace {

// Manages which market-state shades an advisor label shows for each period unit, and the brushes,
// pens and fonts they are drawn with. The look is stored under the root's global node and so is
// shared, while the masks stay under the label's own node. A mask has one bit per shade from bit 0
// and one per period row from bit 9. Menu commands flip bits in the mask of the current unit, and
// the legend spells that mask out. Page edits carry a marker attribute by which UpdateGridProps
// knows them.
constexpr const wchar_t* kMarkerQva = L"$LabelQVA";
// The position in this list is the shade's index everywhere: in the names and colours below, in
// m_shade, in the page's captions and as the bit number in the mask. The lists must be reordered
// together.
constexpr const wchar_t* kShadeKeys[kShadeTypes] = {L"BrushBullish", L"BrushOBought", L"BrushSell",
                                                     L"BrushBearish", L"BrushOSold",   L"BrushBuy"};
constexpr const wchar_t* kShadeNames[kShadeTypes] = {L"Bullish", L"OBought", L"Sell", L"Bearish", L"OSold", L"Buy"};

LOGBRUSHcrx Shade(COLORREF c) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = c;
  b.lb.lbHatch = 3;
  b.opacity = 20;
  return b;
}

// Values are in COLORREF order with red in the low byte, so 0x3399FF is an orange with red FF,
// green 99 and blue 33.
constexpr COLORREF kShadeColours[kShadeTypes] = {0x00FF00, 0x0000FF, 0x0000FF, 0x3399FF, 0xCC0099, 0x00C000};

LOGFONTcrx TagFontDefault() {
  LOGFONTcrx f;
  std::memset(&f, 0, sizeof f);
  // A negative height asks for a character height of 16 units, not a cell height.
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  // The u prefix gives 16-bit characters whatever the width of wchar_t. The copy includes the
  // terminator: six characters, 12 bytes.
  const char16_t face[] = u"Arial";
  std::memcpy(f.lf.lfFaceName, face, sizeof face);
  f.marker = 3300;
  f.textColor = 0;
  f.pointSize = 8;
  return f;
}

// The zeroed record already means a solid black pen, so only the width has to be set.
LOGPEN BlackPen() {
  LOGPEN p;
  std::memset(&p, 0, sizeof p);
  p.lopnWidth.x = 1;
  return p;
}

QVAoptions DefaultOptions() {
  QVAoptions o{};
  // Units 1 to 5 start with all six shades on and only their own period row set. Unit 1 gets 0x3F
  // | 0x200 = 0x23F and unit 5 gets 0x3F | 0x2000 = 0x203F. The other entries stay 0.
  for (int u = 1; u <= 5; ++u) o.mask[u] = 0x3Fu | (1u << (8 + u));
  return o;
}

}  // namespace

// Entry and buy-model brushes start from the buy colour, exit and sell-model brushes from the sell
// colour. CreateGridProps later offers these values when it declares the stored items.
GraphLabelQVA::GraphLabelQVA(GraphDSeriesQVA* series)
    : GraphLabel(series, L"QVA", nullptr),
      m_options(DefaultOptions()),
      m_penTag(BlackPen()),
      m_fontTag(TagFontDefault()),
      m_brushEntry(Shade(kShadeColours[SBTYPE_Buy])),
      m_brushExit(Shade(kShadeColours[SBTYPE_Sell])),
      m_penModel(BlackPen()),
      m_fontModel(TagFontDefault()),
      m_brushModelBuy(Shade(kShadeColours[SBTYPE_Buy])),
      m_brushModelSell(Shade(kShadeColours[SBTYPE_Sell])) {
  for (int t = 0; t < kShadeTypes; ++t) m_shade[static_cast<std::size_t>(t)] = Shade(kShadeColours[t]);
  m_nOrder = 30000;
}

GraphLabelQVA::~GraphLabelQVA() = default;

void GraphLabelQVA::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  if (!m_nodeQVA.IsField()) m_nodeQVA.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeQVA);
  // Without a root object or a usable global node the shared look is not bound, but the label's
  // own masks still are, further down.
  if (GraphObject* r = root ? root->GetRootObject() : nullptr) {
    QevmsgField& globals = r->r_GridPropsGlobal();
    if (!globals.IsVoid()) {
      // The rename has to come before the declaration. Otherwise a new node would be declared
      // under the new name and the settings stored under the former name would not be picked up.
      QevmsgRefactor_Rename(globals, L"GraphLabelCTA", L"GraphLabelQVA");
      QevmsgField g = globals.DeclareItem(L"GraphLabelQVA", QevmsgData(L"", hvx::kWText2));
      // Stored brushes win: a user's edit must survive the next declaration (a tab opening).
      for (int t = 0; t < kShadeTypes; ++t)
        m_shade[static_cast<std::size_t>(t)].Bind(g.DeclareItem(kShadeKeys[t], m_shade[static_cast<std::size_t>(t)]));
      m_penTag.Bind(g.DeclareItem(L"PenTag", m_penTag));
      LOGFONTcrx tagFont = m_fontTag.Get();
      m_fontTag.Bind(LOGFONTcrxDeclareItem(g, L"FontTag", tagFont));
      // The older key is taken over only if no BrushEntry exists, so a brush already stored under
      // the new key is kept. This must run before BrushEntry is declared, as the test could not
      // succeed afterwards.
      if (g.Exists(L"BrushTag") && !g.Exists(L"BrushEntry")) QevmsgRefactor_Rename(g, L"BrushTag", L"BrushEntry");
      m_brushEntry.Bind(g.DeclareItem(L"BrushEntry", m_brushEntry));
      m_brushExit.Bind(g.DeclareItem(L"BrushExit", m_brushExit));
      m_penModel.Bind(g.DeclareItem(L"PenModel", m_penModel));
      LOGFONTcrx modelFont = m_fontModel.Get();
      m_fontModel.Bind(LOGFONTcrxDeclareItem(g, L"FontModel", modelFont));
      m_brushModelBuy.Bind(g.DeclareItem(L"BrushModelBuy", m_brushModelBuy));
      m_brushModelSell.Bind(g.DeclareItem(L"BrushModelSell", m_brushModelSell));
    }
  }
  QevmsgRefactor_DataType(m_nodeQVA, L"QVAoptions", m_options);
  // The masks go under the label's own node, so two labels can show different shades while sharing
  // the brushes.
  m_options.Bind(m_nodeQVA.DeclareItem(L"QVAoptions", m_options));
}

std::uint32_t GraphLabelQVA::GetMask(int unit) const {
  // Units outside 0 to 7 read as an empty mask, which means no shade and no row.
  if (unit < 0 || unit > 7) return 0;
  return m_options.Get().mask[unit];
}

void GraphLabelQVA::SetMask(int unit, std::uint32_t mask) {
  if (unit < 0 || unit > 7) return;
  // The masks are stored as one record, so the whole record is copied, changed in one entry and
  // set again. The other units keep their masks.
  QVAoptions o = m_options.Get();
  o.mask[unit] = mask;
  m_options.Set(o);
}

int GraphLabelQVA::CurrentUnit() const {
  const GraphDSeriesQVA* s = Series();
  // The 0 for a missing series is outside the range 1 to 5 that the menu handler accepts.
  return s ? s->PeriodUnits() : 0;
}

// Lists the names of the set shade bits, then one place per period row. Unit 2 with its starting
// mask 0x43F gives "Bullish,OBought,Sell,Bearish,OSold,Buy", two spaces and "*Q***" inside the
// brackets.
std::wstring GraphLabelQVA::LegendText() const {
  const std::uint32_t m = GetMask(CurrentUnit());
  std::wstring text = L"QVA\u2020 (";
  bool first = true;
  for (int t = 0; t < kShadeTypes; ++t) {
    if (!(m & (1u << t))) continue;
    if (!first) text += L",";
    text += kShadeNames[t];
    first = false;
  }
  text += L"  ";
  const wchar_t letters[] = L"YQMWD";
  // Row r is bit 8 + r. A cleared row shows a star, so the letters keep their places.
  for (int r = 1; r <= 5; ++r) text += (m & (1u << (8 + r))) ? letters[r - 1] : L'*';
  text += L")";
  return text;
}

void GraphLabelQVA::DoDraw(CDC* dc, plat::Graphics& gr) {
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  // The text starts at the right edge, so that edge is first reset to the left one; after drawing,
  // the rectangle is grown to the measured text.
  m_rect.right = m_rect.left;
  m_strDisplay = LegendText();
  DoDraw_String(gr, m_strDisplay, CPoint{m_rect.right, m_rect.top}, font, COLORREF2ARGB(GetLabelFont().textColor));
  const CRect box = GDIp_MeasureString(gr, m_strDisplay, font);
  m_rect.right += box.Width();
  m_rect.bottom = m_rect.top + box.Height();
}

int GraphLabelQVA::UpdateGridProps(const QevmsgField& item, DWORD code) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(kMarkerQva)) return GraphLabel::UpdateGridProps(item, code);
  const wchar_t* name = f.c_name();
  const QevmsgData& d = item.c_data();
  // The second argument serves only to name the record type; its value is not used. A holder
  // already bound to the edited item is left alone.
  auto take = [&](auto& holder, auto type) {
    using T = decltype(type);
    if (!holder.Item().IsSame(item)) holder.Set(RecordOf<T>(d));
  };
  bool hit = true;
  int shade = -1;
  // The shade keys are searched first and yield an index into m_shade; -1 means that the name
  // belongs to one of the single settings or to none.
  for (int t = 0; t < kShadeTypes; ++t)
    if (iequals(name, kShadeKeys[t])) shade = t;
  if (shade >= 0)
    take(m_shade[static_cast<std::size_t>(shade)], LOGBRUSHcrx{});
  else if (iequals(name, L"PenTag"))
    take(m_penTag, LOGPEN{});
  else if (iequals(name, L"FontTag"))
    take(m_fontTag, LOGFONTcrx{});
  else if (iequals(name, L"BrushEntry"))
    take(m_brushEntry, LOGBRUSHcrx{});
  else if (iequals(name, L"BrushExit"))
    take(m_brushExit, LOGBRUSHcrx{});
  else if (iequals(name, L"PenModel"))
    take(m_penModel, LOGPEN{});
  else if (iequals(name, L"FontModel"))
    take(m_fontModel, LOGFONTcrx{});
  else if (iequals(name, L"BrushModelBuy"))
    take(m_brushModelBuy, LOGBRUSHcrx{});
  else if (iequals(name, L"BrushModelSell"))
    take(m_brushModelSell, LOGBRUSHcrx{});
  else
    hit = false;
  // A marked item with an unknown name returns 0 and is not passed to the base class.
  if (!hit) return 0;
  // The repaint is requested even if take copied nothing, since an edit of the bound item itself
  // also changes the look.
  InvalidateParentWnd();
  return 1;
}

void GraphLabelQVA::PasteGridProps(QevmsgField& tree, int flag) {
  if (!iequals(tree.c_name(), L"GraphLabel")) return;
  // The kind is checked before anything is copied, so a label of another type leaves all the
  // brushes, pens and fonts as they are.
  if (!iequals(tree.c_wstr(), L"QVA")) {
    std::fwprintf(stdout, L"GraphLabelQVA: not an advisor label: %ls=%ls\n", tree.c_name(), tree.c_wstr());
    return;
  }
  auto copy = [&](const wchar_t* key, auto& holder, auto type) {
    using T = decltype(type);
    const QevmsgField from = tree.SelectObject(key);
    // A key absent from the pasted tree leaves its holder unchanged, so a partial tree changes
    // only what it contains. The masks are not among the keys copied here.
    if (from.IsField()) holder.Set(RecordOf<T>(from.c_data()));
  };
  for (int t = 0; t < kShadeTypes; ++t) copy(kShadeKeys[t], m_shade[static_cast<std::size_t>(t)], LOGBRUSHcrx{});
  copy(L"BrushEntry", m_brushEntry, LOGBRUSHcrx{});
  copy(L"BrushExit", m_brushExit, LOGBRUSHcrx{});
  copy(L"FontTag", m_fontTag, LOGFONTcrx{});
  copy(L"PenTag", m_penTag, LOGPEN{});
  copy(L"BrushModelBuy", m_brushModelBuy, LOGBRUSHcrx{});
  copy(L"BrushModelSell", m_brushModelSell, LOGBRUSHcrx{});
  copy(L"FontModel", m_fontModel, LOGFONTcrx{});
  copy(L"PenModel", m_penModel, LOGPEN{});
  GraphLabel::PasteGridProps(tree, flag);
}

std::span<const LabelMenuItem> GraphLabelQVA::ContextMenu() {
  // BitOfCommand turns a command into a bit by subtraction, so the shade ids must be consecutive
  // in shade order and the period ids consecutive from year to day.
  static const LabelMenuItem kMenu[] = {
      {L"Bullish Momentum", 33501, 1}, {L"Overbought", 33502, 1}, {L"Sell", 33503, 1},
      {L"Bearish Momentum", 33504, 1}, {L"Oversold", 33505, 1},   {L"Buy", 33506, 1},
      {nullptr, 0, 0},                 {L"Year", 33510, 1},       {L"Quarter", 33511, 1},
      {L"Month", 33512, 1},            {L"Week", 33513, 1},       {L"Day", 33514, 1},
      {nullptr, 0, 0},                 {L"Properties", 32991, 0},
  };
  return kMenu;
}

namespace {
// Shade commands map to bits 0 to 5 and period commands to bits from 9 up: the third shade gives
// 2, and a command two above ID_QVA_YEAR gives 2 + 9 = 11. The lower bounds are tested before the
// subtraction because it is unsigned. Any other command gives -1, which callers must reject before
// shifting.
int BitOfCommand(UINT command) {
  if (command >= ID_QVA_BULLISH && command < ID_QVA_BULLISH + kShadeTypes) return static_cast<int>(command - ID_QVA_BULLISH);
  if (command >= ID_QVA_YEAR && command <= ID_QVA_DAY) return static_cast<int>(command - ID_QVA_YEAR) + 9;
  return -1;
}
}  // namespace

void GraphLabelQVA::OnLabelContextRange(UINT command) {
  const int bit = BitOfCommand(command);
  const int u = CurrentUnit();
  if (bit < 0 || u < 1 || u > 5) return;
  // Exclusive or flips just the one bit: 0x23F with bit 0 becomes 0x23E, and a second click
  // restores it.
  SetMask(u, GetMask(u) ^ (1u << bit));
  InvalidateRootWnd();
}

bool GraphLabelQVA::OnUpdateLabelContextRange(UINT command, bool& checked) const {
  checked = false;
  const int bit = BitOfCommand(command);
  if (bit < 0) return false;
  const int u = CurrentUnit();
  checked = (GetMask(u) & (1u << bit)) != 0;
  // Bit 9 needs unit 1, bit 10 unit 2, and so on. On unit 3 the rows for bits 9 to 11 return true
  // and those for bits 12 and 13 false, though checked is filled in for them too.
  if (bit >= 9) return u >= bit - 8;  // a row only on charts of its unit or finer
  return true;
}

CMFCPropertyGridProperty* GraphLabelQVA::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                            CMFCPropertyGridProperty* parent) {
  if (!pane) return parent;
  pane->SetComboTag(L"QVA Label");
  CMFCPropertyGridProperty* refs = pane->AddGroup_HEADING(
      parent, L"QVA - Vantelo Advisor", L"Python scripted Vantelo Advisor (QVA) shading and cosmetic parameters");
  LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, L"QVA");
  if (refs) refs->SetExpanded(false);
  QevmsgField marker(L"attrs");
  // Every item added below with attrs carries this marker; without it UpdateGridProps would pass
  // the edit to the base class.
  marker.r_Attr().DeclareItem(kMarkerQva, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* shades = pane->AddGroup_HEADING(
      parent, L"Cosmetics - Shades",
      L"Vantelo Advisor (QVA) market state shading cosmetics\nMay be applied via CStack for all Charts and/or "
      L"DSeriesQVA for individual Charts");
  // The entries follow the shade index, as the loop below pairs items[t] with m_shade[t].
  struct ShadeItem {
    const wchar_t *caption, *lead, *type;
  } items[kShadeTypes] = {
      {L"Bullish Shades Brush", L"Common chart stack Brush used for bullish shade zones, all period units\n",
       L"SBTYPE_Bullish"},
      {L"Over Bought Brush", L"Common chart stack brush used for over bought zones, all period units\n",
       L"SBTYPE_OBought"},
      {L"Sell Brush", L"Common chart stack brush used for sell zones, all period units\n", L"SBTYPE_Sell"},
      {L"Bearish Shades Brush", L"Common chart stack Brush used for bearish shade zones, all period units\n",
       L"SBTYPE_Bearish"},
      {L"Over Sold Brush", L"Common chart stack brush used for over sold zones, all period units\n", L"SBTYPE_OSold"},
      {L"Buy Brush", L"Common chart stack brush used for buy zones, all period units", L"SBTYPE_Buy"},
  };
  for (int t = 0; t < kShadeTypes; ++t) {
    const ShadeItem& s = items[t];
    // The format takes the lead text once and the type name three times, so the four arguments
    // must stay in this order.
    const std::wstring desc = plat::wformat(
        L"%sCStack. and DSeriesQVA.\nPYCB_ShadeBarClear(PUnits_*) & \nPYCB_ShadeBarMask(PUnits_*,1<<%s) "
        L"&\nPYCB_ShadeBarUpdate(PUnits_*,nBofSet,%s,iValue) &\niValue=PYCB_ShadeBarSelect(PUnits_*,nBofSet,%s)",
        s.lead, s.type, s.type, s.type);
    pane->AddItem_BRUSHcrx(shades, m_shade[static_cast<std::size_t>(t)].Item(), s.caption, desc.c_str(), attrs);
  }
  CMFCPropertyGridProperty* tags =
      pane->AddGroup_HEADING(parent, L"Cosmetics - Tags", L"Vantelo Advisor (QVA) Tag cosmetics");
  pane->AddItem_PEN(tags, m_penTag.Item(), L"Tag Pen", L"Pen used to generate tag", attrs);
  pane->AddItem_FONTcrx(tags, m_fontTag.Item(), L"Text Font", L"Font used to generate tag text", attrs);
  pane->AddItem_BRUSHcrx(tags, m_brushEntry.Item(), L"Entry Brush", L"Brush used to fill the entry tags", attrs);
  pane->AddItem_BRUSHcrx(tags, m_brushExit.Item(), L"Exit Brush", L"Brush used to fill the exit tags", attrs);
  CMFCPropertyGridProperty* model =
      pane->AddGroup_HEADING(parent, L"Cosmetics - Modelling", L"Vantelo Advisor (QVA) Modelling cosmetics");
  pane->AddItem_PEN(model, m_penModel.Item(), L"Model Pen", L"Pen used to generate model tag", attrs);
  pane->AddItem_FONTcrx(model, m_fontModel.Item(), L"Model Font", L"Font used to generate model text", attrs);
  pane->AddItem_BRUSHcrx(model, m_brushModelBuy.Item(), L"Buy Brush", L"Brush used to fill the model buy tags", attrs);
  pane->AddItem_BRUSHcrx(model, m_brushModelSell.Item(), L"Sell Brush", L"Brush used to fill the model sell tags",
                         attrs);
  LatchWithZypropsWnd_Common(pane, parent);
  return parent;
}

/*
 * Paints the two-line header strip of a chart stack and keeps its fonts and cosmetics editable,
 * storable and pasteable. Create binds the window events and subscribes to the stack's sink; the
 * notice handlers then store the new bar or advisor path in members and invalidate, and the next
 * paint reads those members into an off-screen buffer. The mode picks between a price header and a
 * scanner header. A font change, whether pasted or made in the property list, goes through
 * RecalcLayout, which asks the stack for a new strip height when the fonts need one. Handlers move
 * to the user-interface thread before they touch shared members.
 */
#include "charts/controls/graphlegend.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <tuple>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/axismenus.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/backbuffer_wx.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"

namespace {

constexpr short kLegendFormOrder = -127;
constexpr int kDpi = 96;

// Works on a copy of the record, so the caller's font stays as it was. The height is negative,
// which in a LOGFONT means character height rather than cell height. It is points * 96 / 72, and
// the added 36 is half the divisor, so the division rounds to nearest: 8 points give (768 + 36) /
// 72 = 11, stored as -11.
LOGFONTcrx WithWeightAndPoints(LOGFONTcrx f, int weight, int points) {
  f.lf.lfWeight = weight;
  f.pointSize = points;
  f.lf.lfHeight = -static_cast<std::int32_t>((points * kDpi + 36) / 72);
  f.dpi = kDpi;
  return f;
}


}  // namespace

// The five fonts and two colours that one layout or paint pass needs, built afresh from the two
// font records, so a changed record takes effect at the next pass without any cache to clear.
struct GraphLegend::Fonts {
  plat::FontHandle boldTitle, smallTitle, smallerTitle, details, boldDetails;
  plat::ARGB title = 0, detail = 0;
  explicit Fonts(const LOGFONTcrx& t, const LOGFONTcrx& d) {
    // The floor of 8 is applied before the title's smaller sizes are taken off. A 12 point title
    // gives 12, 10 and 8; a 5 point one is raised to 8 and gives 8, 6 and 4, so no size reaches
    // zero.
    const int ts = std::max(8, t.pointSize), ds = std::max(8, d.pointSize);
    boldTitle = plat::Font::fromRecord(WithWeightAndPoints(t, 700, ts), kDpi);
    smallTitle = plat::Font::fromRecord(WithWeightAndPoints(t, 400, ts - 2), kDpi);
    smallerTitle = plat::Font::fromRecord(WithWeightAndPoints(t, 400, ts - 4), kDpi);
    details = plat::Font::fromRecord(WithWeightAndPoints(d, 400, ds), kDpi);
    boldDetails = plat::Font::fromRecord(WithWeightAndPoints(d, 700, ds), kDpi);
    title = plat::COLORREF2ARGB(t.textColor);
    detail = plat::COLORREF2ARGB(d.textColor);
  }
};

// CSTK_BAR and CSTK_EADVISOR come from the stack's sink and need the registration done in Create.
// CSTK_PROPERTIES is the code OnLegendProperties hands to the property list.
BEGIN_ZYPEER_MSGMAP(GraphLegend)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(GraphLegend)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(GraphLegend)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(GraphLegend)
    ZYP_ON_SNC_FIELD(CSTK_BAR, On_ZypmsgChartNotn)
    ZYP_ON_SNC_FIELD(CSTK_EADVISOR, On_ZypmsgChartEAdvisor)
    ZYP_ON_SNC_FIELD(CSTK_PROPERTIES, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

GraphLegend::GraphLegend(std::int32_t m) : legendProps(L"Legend"), mode(m) {
  m_pParentWnd = this;
  // Fonts and margins get their defaults here, before anything can lay out or draw with them.
  RenderLegendSafe();
  propsGuid = zprops::NewGuid();
  m_strUniqueTag = L"Legend";
  SetTargetName(L"Legend");
  legendForm = new GraphForm(L"Legend", sizeRect);
  // The form keeps its own copy of the period unit. It has to be set wherever periodUnit changes,
  // as On_ZypmsgChartNotn also does.
  legendForm->m_ePUnits = static_cast<decltype(legendForm->m_ePUnits)>(periodUnit);
  legendForm->SetWnd(this);
  RegisterTarget(legendForm, kLegendFormOrder);
}

// The property list and the default pane let go of this object first. The form is then taken out
// of the target before its reference is released, so the target never holds a released form, and
// the member is already null while Release runs.
GraphLegend::~GraphLegend() {
  m_props.Release();
  if (HWND h = GetSafeHwnd()) CZypropertiesWnd::DetachDefaultWnd(h);
  if (legendForm) {
    RemoveTarget(legendForm);
    std::exchange(legendForm, nullptr)->Release();
  }
}

void GraphLegend::RenderLegendSafe() {
  titleFont = DefaultTitleFont();
  detailsFont = DefaultDetailsFont();
  leftMargin = rightMargin = topMargin = bottomMargin = 0;
}

LOGFONTcrx GraphLegend::DefaultTitleFont() {
  LOGFONTcrx f{};
  const char16_t face[] = u"Arial";
  // std::end lies past the terminator, so the copied face name is closed by its own zero.
  std::copy(std::begin(face), std::end(face), f.lf.lfFaceName);
  // This height is not the one drawn with: Fonts recomputes it from pointSize, so 12 points come
  // out as -16. To change the size, change pointSize.
  f.lf.lfHeight = -24;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  f.marker = 3300;
  f.pointSize = 12;
  f.dpi = kDpi;
  return f;
}

LOGFONTcrx GraphLegend::DefaultDetailsFont() {
  LOGFONTcrx f = DefaultTitleFont();
  f.pointSize = 8;
  // Left at 0 because the height is derived from pointSize when Fonts is built.
  f.lf.lfHeight = 0;
  return f;
}

// Builds the five default fonts and draws a sample with each into a throwaway strip, so that each
// has been used once. Returns the height of the two text lines, the same sum RecalcLayout
// compares.
int GraphLegend::LoadDefaultFonts() {
  const Fonts f(DefaultTitleFont(), DefaultDetailsFont());
  plat::BackBuffer strip(400, 40, kDpi);
  plat::Graphics g(strip);
  for (const plat::FontHandle* font : {&f.boldTitle, &f.smallTitle, &f.smallerTitle, &f.details, &f.boldDetails})
    g.drawString(L"Ref Date: 0123456789 LBPeriods Units OHLCvsDSet's Folder", *font, plat::PointF{0, 0}, f.detail);
  return f.boldTitle->metrics().cellHeight + f.boldDetails->metrics().cellHeight;
}

// Returns 0 when there is no parent or the window could not be made. The sink registration and the
// layout at the end run in either case, so the legend can receive notices without a window.
int GraphLegend::Create(long style, const RECT& rect, wxWindow* parent, int id) {
  int made = 0;
  if (parent) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    made = wxWindow::Create(parent, id, wxPoint(rect.left, rect.top),
                            wxSize(rect.right - rect.left, rect.bottom - rect.top), style, "LegendCtrl");
    if (made) {
      Bind(wxEVT_PAINT, &GraphLegend::OnPaintEvent, this);
      Bind(wxEVT_SIZE, &GraphLegend::OnSizeEvent, this);
      // Erasing is swallowed because OnPaintEvent fills the whole client area from its buffer; a
      // separate erase would flicker.
      Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
      Bind(wxEVT_CONTEXT_MENU, &GraphLegend::OnContextMenuEvent, this);
      Bind(wxEVT_LEFT_UP, &GraphLegend::OnLeftUpEvent, this);
      Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnObjectCopy(); }, CommandWxId(LEGEND_CMD_COPY));
      Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnObjectPaste(); }, CommandWxId(LEGEND_CMD_PASTE));
      Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnLegendProperties(); }, CommandWxId(LEGEND_CMD_PROPERTIES));
      Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& u) { u.Enable(true); }, CommandWxId(LEGEND_CMD_COPY));
      Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& u) { u.Enable(true); }, CommandWxId(LEGEND_CMD_PROPERTIES));
      // Paste alone depends on state: it is enabled by what was last copied, and its label changes
      // to name that.
      Bind(
          wxEVT_UPDATE_UI,
          [this](wxUpdateUIEvent& u) {
            std::wstring text;
            u.Enable(OnUpdateObjectPaste(&text));
            if (!text.empty()) u.SetText(wxString(text));
          },
          CommandWxId(LEGEND_CMD_PASTE));
    } else if (Zypevent* ev = Zypevent::MakeEvent(1)) {
      ev->Cancel(true);
    }
  }
  // The bar is reset before the registrations below, so that a bar arriving once they are made is
  // not wiped.
  bar = SOHLCvSummary{};
  RegisterCStackCtrlSink(1);
  if (std::uint32_t sink = GetCStackSink()) {
    RegisterWithTargetSink(sink, CSTK_BAR);
    RegisterWithTargetSink(sink, CSTK_EADVISOR);
  }
  // Comes after the sink is registered, because a changed height is posted to that sink.
  RecalcLayout(0, 1);
  return made;
}

// Only stores the values; they take effect at the next paint, so a caller that wants them seen at
// once also calls Invalidate.
void GraphLegend::SetMargins(int left, int top, int right, int bottom) {
  leftMargin = left;
  topMargin = top;
  rightMargin = right;
  bottomMargin = bottom;
}

// The HWND is this object's own address, not a native window handle, and must not be passed to
// platform window calls. It is null until the native window exists, which is how callers tell
// whether there is a window.
HWND GraphLegend::GetSafeHwnd() const {
  return GetHandle() ? reinterpret_cast<HWND>(const_cast<GraphLegend*>(this)) : nullptr;
}

// Does nothing before the window exists, so notice handlers may call it at any time. The
// background is not erased, since the paint covers it.
void GraphLegend::Invalidate(BOOL) {
  if (GetHandle()) Refresh(false);
}

// Returns 0 when the handler may carry on in the current context. Otherwise the call is handed to
// the user-interface thread, and a non-zero result is what the handler must return at once, before
// it touches any member.
int GraphLegend::SwapToUi() {
  if (ZypeerTarget::ZypeerContext(GetZypmsgUiThread())) return 0;
  return ZypeerContextSwap(GetZypmsgUiThread());
}

// --- layout ---------------------------------------------------------------------------------------

int GraphLegend::RecalcLayout(DWORD mask, int flag) {
  plat::MeasureCanvas mc(kDpi);
  const Fonts f(titleFont, detailsFont);
  // The strip holds two lines, and the tallest font of each, the bold one, sets the height.
  const int height = f.boldTitle->metrics().cellHeight + f.boldDetails->metrics().cellHeight;
  if (height != referenceHeight) {
    // The tab answers with a new height for the strip; the request names no chart control.
    QevmsgField tree(L"ChartCtrl");
    tree.DeclareItem(L"RecalcLayout");
    if (std::uint32_t sink = GetCStackSink()) PostZypeerSnc(sink, CSTK_REQUEST, tree, 0, GetHandle() ? GetId() : 0);
  }
  // Stored after the comparison, so later calls with unchanged fonts post no further request.
  referenceHeight = height;
  return GraphObject::RecalcLayout(mask, flag);
}

// --- drawing --------------------------------------------------------------------------------------

std::wstring GraphLegend::FormatBarDate(double date, std::uint32_t unit) {
  plat::DateParts p;
  // A date that cannot be split into parts gives an empty text, not an error.
  if (!plat::ole_to_parts(date, p)) return L"";
  static const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                           L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  wchar_t buf[64];
  // For 14 May 2021, units 0 and 1 give "2021", unit 2 gives "Q2-2021" since (5 + 2) / 3 = 2, and
  // unit 3 gives "May-2021". Any other unit, week and day included, gives "14-May-2021".
  switch (unit) {
    case 0:
    case 1: std::swprintf(buf, 64, L"%d", p.year); break;
    case 2: std::swprintf(buf, 64, L"Q%i-%i", (p.month + 2) / 3, p.year); break;
    case 3: std::swprintf(buf, 64, L"%ls-%d", kMonths[p.month - 1], p.year); break;
    default: std::swprintf(buf, 64, L"%02d-%ls-%d", p.day, kMonths[p.month - 1], p.year); break;
  }
  return buf;
}

void GraphLegend::DoDraw(CDC* dc, plat::Graphics& gr) {
  // The list describes the latest paint only; each text drawn below adds its entry.
  pieces.clear();
  // The stack's outer brush, when switched on, is the strip's background.
  if (const LOGBRUSHcrx outer = legendForm ? legendForm->GetOuterBrushRecord() : LOGBRUSHcrx{}; outer.enabled) {
    const CRect r = GetObjectRect();
    gr.fillRectangle(plat::GpBrush::fromRecord(outer), r.left, r.top, r.Width(), r.Height());
  }
  switch (mode) {
    case LEGEND_OHLCV:
    case LEGEND_OHLCV2: DoDraw_OHLCvs(dc, gr); break;
    case LEGEND_SCAN: DoDraw_Scan(dc, gr); break;
    // An unknown mode falls back to the price header, which is drawn from the next paint on.
    default: mode = LEGEND_OHLCV; break;
  }
}

namespace {

// Draws texts left to right or right to left on one line and records where each went.
struct LineWriter {
  plat::Graphics& gr;
  std::vector<GraphLegend::Piece>& out;
  // Returns the right edge of the measured box, which is where the next text of the line starts.
  // The recorded edges are cut to whole pixels, while the returned position keeps its fraction, so
  // rounding does not add up along the line.
  float Left(float x, float y, const std::wstring& t, const plat::FontHandle& f, plat::ARGB c) {
    const plat::RectF box = gr.measureString(t, f);
    gr.drawString(t, f, plat::PointF{x, y}, c);
    out.push_back(GraphLegend::Piece{t, static_cast<int>(x), static_cast<int>(x + box.width), static_cast<int>(y),
                                     static_cast<int>(y + box.height)});
    return x + box.width;
  }
  // Here x is the right edge, and the result is the left edge of what was drawn, so a line is
  // built from the margin inwards, last text first. With x = 400 and a width of 50.5 the text
  // starts at 349.5, is recorded as 349 to 400, and 349.5 is returned.
  float Right(float x, float y, const std::wstring& t, const plat::FontHandle& f, plat::ARGB c) {
    const plat::RectF box = gr.measureString(t, f);
    gr.drawString(t, f, plat::PointF{x - box.width, y}, c);
    out.push_back(GraphLegend::Piece{t, static_cast<int>(x - box.width), static_cast<int>(x), static_cast<int>(y),
                                     static_cast<int>(y + box.height)});
    return x - box.width;
  }
  float Width(const std::wstring& t, const plat::FontHandle& f) { return gr.measureString(t, f).width; }
  float Height(const std::wstring& t, const plat::FontHandle& f) { return gr.measureString(t, f).height; }
};

// Room kept between the left and the right texts of a header line.
constexpr float kHeaderGap = 8;

// A notice stands out from the bar's values: dark red.
constexpr plat::ARGB kNoticeColour = 0xFFB00000;

// Splits at either kind of slash, so "a\\b/c.py" gives "c.py". A path without a slash comes back
// whole, and one that ends in a slash gives an empty text.
std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The first line is laid out from both ends, the left side having priority. The second line holds
// either the notice or the bar's date and values.
void GraphLegend::DoDraw_OHLCvs(CDC* dc, plat::Graphics& gr) {
  const Fonts f(titleFont, detailsFont);
  const CRect client = GetObjectRect();
  LineWriter w{gr, pieces};
  // First line, centred on the code.
  const std::wstring head = ratioMode ? code + L":" + code2 : code;
  const float top = static_cast<float>(topMargin);
  const float boxH = w.Height(head, f.boldTitle);
  // Smaller texts are centred in the height of the bold code, one pixel lower. With a code 20 high
  // and a text 12 high, the text starts 5 below the top margin.
  auto centred = [&](const std::wstring& t, const plat::FontHandle& font) {
    return (boxH - w.Height(t, font)) / 2 + top + 1;
  };
  float x = w.Left(static_cast<float>(leftMargin), top, head, f.boldTitle, f.title);
  std::wstring name = ratioMode ? L"[" + stockName : stockName;
  // a name too long for a narrow header is shortened, its end marked
  const float nameRoom = static_cast<float>(client.right - rightMargin) - x - w.Width(exchange, f.details);
  // The width tested includes the mark and its space, so the shortened name still fits once they
  // are added. If nothing fits, the mark alone remains. Ratio headers are not shortened.
  if (!ratioMode && !name.empty() && w.Width(name, f.smallTitle) > nameRoom) {
    while (!name.empty() && w.Width(name + L"\u2026 ", f.smallTitle) > nameRoom) name.pop_back();
    name += L"\u2026 ";
  }
  x = w.Left(x, centred(name, f.smallTitle), name, f.smallTitle, f.title);
  const float exW = gr.measureStringWidth(exchange, f.details);
  x = w.Left(x, centred(exchange, f.details), exchange, f.details, f.title);
  if (ratioMode) {
    // The two exW terms cancel, leaving a move of 2 minus an average letter's width, which draws
    // the bracket closer to the exchange. Four letters 30 wide give 2 - 30 / 5, so x moves back by
    // 4. The added 1 also keeps the divisor above zero for an empty exchange.
    x = x - exW + exW + 2 - exW / (exchange.size() + 1);
    const std::wstring mid = L"] : [" + stockName2;
    x = w.Left(x, centred(mid, f.smallTitle), mid, f.smallTitle, f.title);
    const float ex2W = gr.measureStringWidth(exchange2, f.details);
    x = w.Left(x, centred(exchange2, f.details), exchange2, f.details, f.title);
    x = x - ex2W + ex2W + 2 - ex2W / (exchange2.size() + 1);
    w.Left(x, centred(L"]", f.smallTitle), L"]", f.smallTitle, f.title);
  }
  // the right side of the first line only where it clears the stock's name
  const float firstEnd = x + kHeaderGap;
  float rx = static_cast<float>(client.right - rightMargin);
  if (!stamp.empty()) {
    const std::wstring t = L"\u00A9 " + stamp;
    // rx moves only when the stamp is drawn. If the stamp does not fit, the advisor below is still
    // tried from the margin itself.
    if (rx - w.Width(t, f.smallerTitle) >= firstEnd) rx = w.Right(rx, centred(t, f.smallerTitle), t, f.smallerTitle, f.title);
  }
  if (!advisorPath.empty()) {
    const std::wstring t = FileNameOf(advisorPath) + L"  ";
    // Both widths are tested together, so the label and the file name appear together or not at
    // all.
    if (rx - w.Width(t, f.details) - w.Width(L"REDezavaz:", f.boldDetails) >= firstEnd) {
      rx = w.Right(rx, centred(t, f.details), t, f.details, f.title);
      w.Right(rx, centred(L"REDezavaz:", f.boldDetails), L"REDezavaz:", f.boldDetails, f.title);
    }
  }
  // Second line, bottom-aligned.
  const float bottom = static_cast<float>(client.bottom - 2);
  auto base = [&](const std::wstring& t, const plat::FontHandle& font) { return bottom - w.Height(t, font); };
  // A notice takes over the whole second line; neither date nor values are drawn beside it.
  if (!notice.empty()) {
    w.Left(static_cast<float>(leftMargin), base(notice, f.boldDetails), notice, f.boldDetails, kNoticeColour);
    (void)dc;
    return;
  }
  // no bar yet (or no prices at all): no date of 1899 and no zeros
  if (!(bar.date > 0)) return;
  const std::wstring date = FormatBarDate(bar.date, periodUnit);
  // The bar's values right-aligned, as texts with their fonts; a narrow header takes the shorter
  // forms in turn until they clear the date: one-letter labels, no currency, no volume.
  struct Text {
    std::wstring text;
    bool bold;
  };
  // Builds the list in drawing order, from the right margin inwards, so each number comes before
  // its label and Close before Open. Read on screen it runs currency, Open, High, Low, Close,
  // Volume.
  auto values = [&](bool shortLabels, bool withCurrency, bool withVolume) {
    std::vector<Text> out;  // right to left
    wchar_t buf[64];
    if (withVolume) {
      std::swprintf(buf, 64, L"%.0f", bar.volume);
      out.push_back({CString_FormatwithCommas(buf), false});
      out.push_back({shortLabels ? L"V " : L"Volume ", true});
    }
    const std::tuple<const wchar_t*, const wchar_t*, double> pairs[] = {
        {L"Close ", L"C ", bar.close}, {L"Low ", L"L ", bar.low}, {L"High ", L"H ", bar.high}, {L"Open ", L"O ", bar.open}};
    for (const auto& [label, letter, value] : pairs) {
      // A negative price marks a value to leave out, label and all; zero is still shown.
      if (value < 0) continue;
      std::swprintf(buf, 64, shortLabels ? L"%.2f " : L"%.2f  ", value);
      out.push_back({buf, false});
      out.push_back({shortLabels ? letter : label, true});
    }
    if (withCurrency && !currency.empty()) out.push_back({currency + L"  ", true});
    return out;
  };
  // Adds up widths measured text by text, as LineWriter::Right advances, so the sum matches the
  // room the drawing takes.
  auto width = [&](const std::vector<Text>& texts) {
    float sum = 0;
    for (const Text& t : texts) sum += w.Width(t.text, t.bold ? f.boldDetails : f.details);
    return sum;
  };
  const float right = static_cast<float>(client.right - rightMargin);
  const float dateEnd = static_cast<float>(leftMargin) + w.Width(date, f.details) + kHeaderGap;
  std::vector<Text> texts;
  // Stops at the first form that fits. With right = 500 and dateEnd = 90 there is room for 410: a
  // full form of 450 fails and a one-letter form of 380 is taken, currency and volume kept. If
  // none fits, texts keeps the shortest form and the date gives way.
  for (const auto& [shortLabels, withCurrency, withVolume] :
       {std::tuple{false, true, true}, std::tuple{true, true, true}, std::tuple{true, false, true}, std::tuple{true, false, false}}) {
    texts = values(shortLabels, withCurrency, withVolume);
    if (right - width(texts) >= dateEnd) break;
  }
  // the date only where it clears them
  if (right - width(texts) >= dateEnd)
    w.Left(static_cast<float>(leftMargin), base(date, f.details), date, f.details, f.detail);
  // Starts again at the margin, because the first line has moved rx.
  rx = right;
  for (const Text& t : texts) {
    const plat::FontHandle& font = t.bold ? f.boldDetails : f.details;
    rx = w.Right(rx, base(t.text, font), t.text, font, f.detail);
  }
  (void)dc;
}

void GraphLegend::DoDraw_Scan(CDC* dc, plat::Graphics& gr) {
  const Fonts f(titleFont, detailsFont);
  const CRect client = GetObjectRect();
  LineWriter w{gr, pieces};
  // An empty code is measured as "X", so the line keeps its height and the other texts stay
  // centred on it.
  const float mid = topMargin + w.Height(code.empty() ? L"X" : code, f.boldTitle) / 2;
  auto on = [&](const std::wstring& t, const plat::FontHandle& font) { return mid - w.Height(t, font) / 2; };
  float x = w.Left(static_cast<float>(leftMargin), on(code, f.boldTitle), code, f.boldTitle, f.title);
  w.Left(x, on(description, f.details), description, f.details, f.title);
  float rx = static_cast<float>(client.right - rightMargin);
  if (!stamp.empty()) {
    const std::wstring t = L"\u00A9 " + stamp;
    rx = w.Right(rx, on(t, f.smallerTitle), t, f.smallerTitle, f.title);
  }
  const std::wstring script = scanScript + L"  ";
  rx = w.Right(rx, on(script, f.smallerTitle), script, f.smallerTitle, f.title);
  w.Right(rx, on(L"VIVivorar: ", f.smallerTitle), L"VIVivorar: ", f.smallerTitle, f.title);

  const float bottom = static_cast<float>(client.bottom - 2);
  auto base = [&](const std::wstring& t, const plat::FontHandle& font) { return bottom - w.Height(t, font); };
  std::wstring date;
  // A reference date of zero or less stands for today. The unit 5 asks for the full day form
  // whatever the scan's period is. Without a valid date the label is drawn with nothing after it.
  if (refDateValid) date = FormatBarDate(refDate > 0 ? refDate : plat::ole_today(), 5);
  static const wchar_t* const kUnits[] = {L"PUnits?", L"Year", L"Quarter", L"Month", L"Week", L"Day"};
  wchar_t lb[32];
  std::swprintf(lb, 32, L"%i", lookBackPeriods);
  // The range test keeps periodUnit from indexing outside kUnits: 3 shows "Month", while 0 or 9
  // shows the first entry.
  const std::pair<std::wstring, bool> items[] = {
      {L"Ref Date: ", true}, {date + L"  ", false}, {L"LBPeriods: ", true}, {std::wstring(lb) + L"  ", false},
      {L"Units: ", true},    {periodUnit >= 1 && periodUnit <= 5 ? kUnits[periodUnit] : kUnits[0], false}};
  x = static_cast<float>(leftMargin);
  for (const auto& [t, bold] : items) {
    const plat::FontHandle& font = bold ? f.boldDetails : f.details;
    x = w.Left(x, base(t, font), t, font, f.detail);
  }
  rx = static_cast<float>(client.right - rightMargin);
  // Drawn before its label because the line is built from the right.
  rx = w.Right(rx, base(dataSetFolder, f.details), dataSetFolder, f.details, f.detail);
  w.Right(rx, base(L"OHLCvsDSet's Folder: ", f.boldDetails), L"OHLCvsDSet's Folder: ", f.boldDetails, f.detail);
  (void)dc;
}

void GraphLegend::OnPaintEvent(wxPaintEvent&) {
  // The paint DC is made before any early return: wxWidgets requires one in every paint handler,
  // and on Windows an unvalidated area would be painted again and again.
  wxPaintDC dc(this);
  if (!IsVisualsEoD()) return;
  const wxSize sz = GetClientSize();
  // A window without area gets no buffer.
  if (sz.x < 1 || sz.y < 1) return;
  plat::BackBuffer buffer(sz.x, sz.y, kDpi);
  buffer.fillSolidRect({0, 0, sz.x, sz.y}, RGB(255, 255, 255));
  plat::Graphics gr(buffer);
  gr.setSmoothingMode(4);
  // No exception may leave the paint handler. After one, the buffer is still copied out with
  // whatever was drawn up to then.
  try {
    DoDraw(&buffer, gr);
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (...) {
    if (Zypevent* ev = Zypevent::MakeEvent(1)) ev->Cancel(true);
  }
  plat::BlitBackBuffer(dc, buffer, {0, 0, sz.x, sz.y});
}

void GraphLegend::OnSizeEvent(wxSizeEvent& e) {
  e.Skip();
  const wxSize sz = GetClientSize();
  // The object's rectangle starts at 0, 0, so the drawing code can use it directly as client
  // coordinates.
  SetObjectRect(CRect(0, 0, sz.x, sz.y));
}

// --- notices ----------------------------------------------------------------------------------------

int GraphLegend::On_ZypmsgChartNotn(QevmsgField* record, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  if (!record) return 1;
  SOHLCvSummary got;
  // Decoded into a local first, so a record that cannot be read leaves the last good bar on
  // screen.
  if (!SOHLCvSummaryFromField(*record, got)) return 1;
  bar = got;
  periodUnit = static_cast<std::uint32_t>(got.nPUnits);
  if (legendForm) legendForm->m_ePUnits = static_cast<decltype(legendForm->m_ePUnits)>(periodUnit);
  Invalidate();
  return 1;
}

int GraphLegend::On_ZypmsgChartEAdvisor(QevmsgField* tree, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  // Cleared first: a notice without text means no advisor, and its name leaves the header.
  advisorPath.clear();
  if (tree && tree->c_wstr()) advisorPath = tree->c_wstr();
  Invalidate();
  return 1;
}

// --- copy and paste ---------------------------------------------------------------------------------

QevmsgField GraphLegend::CopyTree() const {
  // The name "Chart" and the value "Legend" are what PasteGridProps checks before it applies a
  // tree, so both sides must change together. Fonts travel as raw records and are accepted only at
  // exactly their own size.
  QevmsgField tree(L"Chart", QevmsgData(L"Legend", hvx::kWText2));
  tree.DeclareItem(L"TitleFont", QevmsgData(&titleFont, sizeof titleFont, hvx::kRecord), 1);
  tree.DeclareItem(L"DetailsFont", QevmsgData(&detailsFont, sizeof detailsFont, hvx::kRecord), 1);
  if (legendForm) {
    const LOGBRUSHcrx inner = legendForm->GetInnerBrushRecord(), outer = legendForm->GetOuterBrushRecord();
    const LOGPENcrx pen = legendForm->GetFramePenRecord();
    tree.DeclareItem(L"IBGBrush", QevmsgData(&inner, sizeof inner, hvx::kRecord));
    tree.DeclareItem(L"OBGBrush", QevmsgData(&outer, sizeof outer, hvx::kRecord));
    tree.DeclareItem(L"PenForm", QevmsgData(&pen, sizeof pen, hvx::kRecord));
  }
  return tree;
}

void GraphLegend::PasteGridProps(QevmsgField& tree, int flag) {
  if (std::wcscmp(tree.c_name(), L"Chart") != 0) return;
  if (tree.c_data().c_wcscmp(L"Legend") != 0) {
    std::wprintf(L"%ls\n", tree.ToText().c_str());  // another pane's tree: shown, not applied
    return;
  }
  // A missing item or one of another size leaves the current font untouched, so a partial tree
  // changes only what it carries.
  auto take = [&](const wchar_t* name, LOGFONTcrx& into) {
    const QevmsgField item = tree.SelectItem(name);
    if (item.IsVoid() || item.c_data().c_size() != sizeof(LOGFONTcrx)) return;
    std::memcpy(&into, item.c_data().c_vBlob(), sizeof into);
  };
  take(L"TitleFont", titleFont);
  take(L"DetailsFont", detailsFont);
  // The stored copies are brought up to date before layout and repaint, so properties and screen
  // agree.
  StoreFonts();
  if (legendForm) legendForm->PasteGridProps(tree, flag);
  RecalcLayout(0, 1);
  Invalidate();
  GraphObject::PasteGridProps(tree, flag);
}

void GraphLegend::StoreFonts() {
  // Until CreateGridProps has seated legendProps under a parent there is nowhere to store, and the
  // fonts live in the members alone.
  if (!legendProps.IsField() || !legendProps.HasParent()) return;
  legendProps.DeclareItem(L"TitleFont", QevmsgData(&titleFont, sizeof titleFont, hvx::kRecord), 1);
  legendProps.DeclareItem(L"DetailsFont", QevmsgData(&detailsFont, sizeof detailsFont, hvx::kRecord), 1);
}

namespace {

// A stored font record of the right size replaces the held one; anything else is left alone.
bool ReadFont(const QevmsgField& item, LOGFONTcrx& into) {
  if (item.IsVoid() || item.c_data().c_size() != sizeof(LOGFONTcrx)) return false;
  std::memcpy(&into, item.c_data().c_vBlob(), sizeof into);
  return true;
}

}  // namespace

void GraphLegend::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated once; later calls keep the node already in place rather than move to another.
  if (!legendProps.IsField() || !legendProps.HasParent()) legendProps.Seat(node.DeclareItem(L"Legend"));
  QevmsgField own(legendProps);
  GraphObject::CreateGridProps(parent, own);
  QevmsgRefactor_Delete(legendProps, L"PenTest");
  // Stored fonts win over the defaults; a missing or damaged one is written from the defaults.
  for (auto [name, font] : {std::pair{L"TitleFont", &titleFont}, std::pair{L"DetailsFont", &detailsFont}}) {
    // ReadFont fills the member as a side effect of the test. Only when the item is missing or
    // unreadable is the member's current font written out.
    if (!legendProps.Exists(name) || !ReadFont(legendProps.SelectItem(name), *font))
      legendProps.DeclareItem(name, QevmsgData(font, sizeof *font, hvx::kRecord), 1);
  }
  if (legendForm) legendForm->CreateGridProps(this, legendProps);
}

CMFCPropertyGridProperty* GraphLegend::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  pane->SetComboTag(L"Chart Legend");
  CMFCPropertyGridProperty* legend = pane->AddGroup_HEADING(parent, L"Legend", L"Legend cosmetic settings");
  // Stores the held fonts first, so the items picked up below show what is drawn now.
  StoreFonts();
  if (legendProps.IsField()) {
    QevmsgField title = legendProps.SelectItem(L"TitleFont");
    QevmsgField details = legendProps.SelectItem(L"DetailsFont");
    pane->AddItem_FONTcrx(legend, title, L"Label Font", L"Font to be used for labelling of Legend content");
    pane->AddItem_FONTcrx(legend, details, L"Details Font", L"Font to be used for detailing");
  }
  CMFCPropertyGridProperty* stack =
      pane->AddGroup_HEADING(parent, L"Chart Stack Cosmetics", L"Common chart stack cosmetic parameters");
  GraphObject* root = GetRootObject();
  if (root && root->r_GridPropsGlobal().IsField() && root->r_GridPropsGlobal().Exists(L"GraphForm")) {
    // These rows edit the root's shared GraphForm node, not the legend's own properties, which is
    // why they sit in a group of their own and carry the sync attribute.
    QevmsgField cosmetics = root->r_GridPropsGlobal().SelectItem(L"GraphForm");
    QevmsgField sync(L"Attributes");
    sync.r_Attr().DeclareItem(L"SyncProps", QevmsgData(std::int32_t(0)));
    struct Row {
      const wchar_t* name;
      const wchar_t* label;
      const wchar_t* description;
    };
    static constexpr Row kRows[] = {
        {L"IBGBrush", L"Inner Background Brush",
         L"Brush used to paint all inner chart backgrounds.  Common to all charts within a given chart stack"},
        {L"OBGBrush", L"Outer Background Brush",
         L"Brush used to paint all outer chart backgrounds.  Common to all charts within a given chart stack"},
        {L"PenForm", L"Form boundary pen",
         L"Pen used to draw all outer chart boundaries.  Common to all charts within a given chart stack"}};
    for (const Row& r : kRows) {
      if (!cosmetics.Exists(r.name)) continue;
      QevmsgField item = cosmetics.SelectItem(r.name);
      // The first letter of the name picks the editor: P for a pen, anything else for a brush. A
      // new row has to fit that rule.
      if (r.name[0] == L'P')
        pane->AddItem_PENcrx(stack, item, r.label, r.description, &sync.r_Attr());
      else
        pane->AddItem_BRUSHcrx(stack, item, r.label, r.description, &sync.r_Attr());
    }
  }
  return legend;
}

void GraphLegend::OnLegendProperties() {
  // The previous list is released before a new one is made under the same propsGuid, by which
  // On_ZypmsgProperties recognises its own list.
  m_props.Release();
  CZypropertiesWnd* pane = m_props.CreatePropList(this, propsGuid, CSTK_PROPERTIES);
  if (!pane) return;
  LatchWithZypropsWnd(pane, nullptr);
  pane->OnExpandAllProperties();
}

// Returns 0 when no pane is open or the form does not accept the item, and 1 otherwise. A null
// item changes no setting but still lays out and repaints.
int GraphLegend::On_ZypmsgProperties(QevmsgField* item, std::uint64_t, std::int64_t) {
  if (int s = SwapToUi()) return s;
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  if (!pane) return 0;
  if (!zprops::SameGuid(pane->GetGuid(), propsGuid)) return 1;  // another object's list
  if (item) {
    if (std::wcscmp(item->c_name(), L"TitleFont") == 0) {
      ReadFont(*item, titleFont);
    } else if (std::wcscmp(item->c_name(), L"DetailsFont") == 0) {
      ReadFont(*item, detailsFont);
    } else if (!legendForm || !legendForm->UpdateGridProps(*item, 1)) {
      return 0;
    }
  }
  RecalcLayout(0, 1);
  Invalidate();
  return 1;
}

void GraphLegend::OnObjectCopy() {
  QevmsgField tree = CopyTree();
  Copy2Clipboard(L"Chart", L"Legend", tree);
}

bool GraphLegend::OnUpdateObjectPaste(std::wstring* text) const {
  const std::wstring& kind = LastCopiedKind();
  const std::wstring& type = LastCopiedType();
  // The label names whatever was last copied, even when it cannot be pasted here; only the result
  // decides whether the command is enabled.
  if (text && !type.empty()) *text = PasteText(PasteForm::Legend, kind, type);
  return kind == L"Chart" && type == L"Legend";
}

void GraphLegend::OnObjectPaste() {
  std::unique_ptr<wxBusyCursor> wait;
  // The busy cursor needs a running application object; without one the paste goes on without it.
  if (wxTheApp) wait = std::make_unique<wxBusyCursor>();
  QevmsgField tree;
  if (!Clipboard2Paste(L"Chart", tree)) return;
  PasteGridProps(tree, 0);
}

// The caller owns the menu; OnContextMenuEvent holds it in a unique_ptr until the popup has
// closed.
wxMenu* GraphLegend::MakeLegendMenu() {
  auto* menu = new wxMenu;
  menu->Append(CommandWxId(LEGEND_CMD_COPY), "Copy");
  menu->Append(CommandWxId(LEGEND_CMD_PASTE), "Paste");
  menu->AppendSeparator();
  menu->Append(CommandWxId(LEGEND_CMD_PROPERTIES), "Properties");
  return menu;
}

void GraphLegend::OnContextMenuEvent(wxContextMenuEvent& e) {
  SetFocus();
  if (e.GetPosition() == wxDefaultPosition) return;  // from the keyboard: the focus only
  std::unique_ptr<wxMenu> menu(MakeLegendMenu());
  // Runs the update handlers bound in Create, so the Paste label and state are current before the
  // menu shows.
  menu->UpdateUI(this);
  PopupMenu(menu.get(), ScreenToClient(e.GetPosition()));
}

void GraphLegend::OnLeftUpEvent(wxMouseEvent& e) {
  // A click fills the list only when a property pane is already open, so the pane follows the
  // object clicked; it never opens one.
  if (CZypropertiesWnd::GetDefaultWnd()) OnLegendProperties();
  e.Skip();
}

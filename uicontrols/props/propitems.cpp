/*
 * Builds the property grid items that edit brushes, pens, fonts, colours, texts and option sets,
 * and turns an edited item back into a value for its owner. Make creates an item from an ItemSpec
 * and notes its kind in m_info; Insert puts it into the grid, or parks it in m_pending until its
 * parent is there; EditOf later finds the item behind a change and fills an EditValue by kind.
 * Dialog items hold a typed value in m_current beside the variant the grid sees, and the two must
 * be updated together.
 */
#include "uicontrols/props/propitems.h"

#include <cmath>
#include <cstring>

#include <wx/dc.h>
#include <wx/fontdlg.h>
#include <wx/propgrid/editors.h>
#include <wx/settings.h>

#include "uicontrols/props/propdialogs.h"
#include "uihelpers/gdirecords.h"

namespace {

// Records travel through the grid's variant as hex text, so a changed record is a changed value.
template <class T>
wxString ToHex(const T& rec) {
  // Two digits per byte, high half first, so 0x1f becomes "1f". The whole memory image is written,
  // padding included, so T has to be a plain record without pointers to owned data.
  static const char digits[] = "0123456789abcdef";
  const auto* b = reinterpret_cast<const unsigned char*>(&rec);
  wxString s;
  s.reserve(sizeof(T) * 2);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// Refuses null, other variant types and any length but two digits per byte. A bad digit is noticed
// only when reached, after earlier bytes of rec were written, so a false result doesn't promise an
// untouched rec.
template <class T>
bool FromHex(const wxVariant& v, T& rec) {
  if (v.IsNull() || v.GetType() != "string") return false;
  const wxString s = v.GetString();
  if (s.length() != sizeof(T) * 2) return false;
  auto* b = reinterpret_cast<unsigned char*>(&rec);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    unsigned long x = 0;
    if (!s.Mid(i * 2, 2).ToULong(&x, 16)) return false;
    b[i] = static_cast<unsigned char>(x);
  }
  return true;
}

// The bytes are the record as it lies in memory, so whoever reads them needs the same struct
// layout.
template <class T>
std::vector<std::uint8_t> BytesOf(const T& rec) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&rec);
  return std::vector<std::uint8_t>(b, b + sizeof(T));
}

int ScreenDpi() {
  // Takes the stored resolution, then a measured one, then 96. The result is above zero, which the
  // division in ZypFontFromLOGFONT relies on.
  int dpi = LOGFONTcrxScreenDPI();
  if (dpi < 1) dpi = LOGFONTcrxMeasureScreenDPI();
  return dpi > 0 ? dpi : 96;
}

void PaintSwatch(wxDC& dc, const wxRect& rect, std::uint32_t colour) {
  wxRect r = rect;
  // Shrinking by one and then shifting by one leaves two pixels free at the left and top and none
  // at the right and bottom: 20x10 at (0,0) becomes 18x8 at (2,2).
  r.Deflate(1);
  r.Offset(1, 1);
  dc.SetBrush(wxBrush(ZypColourToWx(colour)));
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(r);
}

}  // namespace

// Red is in the lowest byte, then green and blue; the top byte is ignored. ZypColourFromWx is the
// reverse.
wxColour ZypColourToWx(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
namespace {

// The colour list with the item's "Other..." and "Default" buttons beside it.
class ZypColourButtonsEditor : public wxPGChoiceEditor {
 public:
  wxString GetName() const override { return "ZypColourButtons"; }
  wxPGWindowList CreateControls(wxPropertyGrid* grid, wxPGProperty* property, const wxPoint& pos,
                                const wxSize& size) const override {
    // The buttons come first because GetPrimarySize tells how much width they leave for the choice
    // list.
    auto* buttons = new wxPGMultiButton(grid, size);
    // The order of these Add calls fixes the indices that OnEvent asks for: 0 is Other, 1 is
    // Default.
    buttons->Add(CMFCPropertyGridColorProperty::kOtherLabel);
    buttons->Add(CMFCPropertyGridColorProperty::kDefaultLabel);
    wxPGWindowList list = wxPGChoiceEditor::CreateControls(grid, property, pos, buttons->GetPrimarySize());
    buttons->Finalize(grid, pos);
    list.SetSecondary(buttons);
    return list;
  }
  bool OnEvent(wxPropertyGrid* grid, wxPGProperty* property, wxWindow* ctrl, wxEvent& event) const override {
    // Only clicks on the two buttons are handled here; everything else, such as picking from the
    // list, goes to the choice editor. The result tells the grid whether the value changed.
    auto* colour = dynamic_cast<CMFCPropertyGridColorProperty*>(property);
    if (colour && event.GetEventType() == wxEVT_BUTTON) {
      auto* buttons = dynamic_cast<wxPGMultiButton*>(grid->GetEditorControlSecondary());
      if (buttons && event.GetId() == buttons->GetButtonId(0)) return colour->OnOther(grid);
      if (buttons && event.GetId() == buttons->GetButtonId(1)) return colour->OnDefault(grid);
    }
    return wxPGChoiceEditor::OnEvent(grid, property, ctrl, event);
  }
};

}  // namespace

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const wxString& label, const wxString& name,
                                                             const wxColour& value)
    : wxColourProperty(label, name, value) {}

const wxPGEditor* CMFCPropertyGridColorProperty::DoGetEditorClass() const {
  // Registered on first use and shared by all items of this class, so the registration happens
  // once.
  static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new ZypColourButtonsEditor());
  return editor;
}

wxColour CMFCPropertyGridColorProperty::AutomaticColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE); }

bool CMFCPropertyGridColorProperty::Take(wxPropertyGrid* grid, const wxColour& colour) {
  wxVariant v;
  v << colour;
  // A selected item has an open editor, so the value goes through the grid's event handling, which
  // reports the change as a user edit. Any other item is set directly.
  if (grid && grid->GetSelection() == this) {
    SetValueInEvent(v);
  } else {
    SetValue(v);
  }
  return true;
}

bool CMFCPropertyGridColorProperty::OnOther(wxPropertyGrid* grid) {
  std::uint32_t c = ZypColourFromWx(GetVal().m_colour);
  // False after a cancelled chooser tells the grid that nothing changed.
  if (!ZypChooseColour(grid, c)) return false;
  return Take(grid, ZypColourToWx(c));
}

bool CMFCPropertyGridColorProperty::OnDefault(wxPropertyGrid* grid) { return Take(grid, AutomaticColour()); }

std::uint32_t ZypColourFromWx(const wxColour& c) {
  // An invalid colour becomes 0, which is black, and transparency is dropped. Red 255, green 128,
  // blue 0 gives 0x0080FF.
  if (!c.IsOk()) return 0;
  return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
         (static_cast<std::uint32_t>(c.Blue()) << 16);
}

wxFont ZypFontFromLOGFONT(const LOGFONTW& lf) {
  double pt = 9;
  // Pixels to points: a height of -16 at 96 dpi gives 16 * 72 / 96 = 12 points. The sign is
  // dropped, and height 0 falls back to 9 points.
  if (lf.lfHeight != 0) pt = std::abs(lf.lfHeight) * 72.0 / ScreenDpi();
  wxFontInfo info(pt);
  const std::wstring face = LOGFONT_GetFaceName(lf);
  if (!face.empty()) info.FaceName(face);
  info.Italic(lf.lfItalic != 0).Underlined(lf.lfUnderline != 0).Strikethrough(lf.lfStrikeOut != 0);
  wxFont f(info);
  // A weight of 0 leaves the font's default. Others are held to 1 to 1000, the range
  // SetNumericWeight accepts.
  if (lf.lfWeight > 0) f.SetNumericWeight(std::min(1000, std::max(1, static_cast<int>(lf.lfWeight))));
  return f;
}

LOGFONTW ZypLOGFONTFromFont(const wxFont& f) {
  LOGFONTW lf{};
  if (!f.IsOk()) return lf;
  // Negative by the LOGFONT convention for character height. Rounding to whole pixels loses a
  // little: 10 points at 96 dpi is 13.33, stored as -13, which reads back as 9.75 points.
  lf.lfHeight = -static_cast<std::int32_t>(std::lround(f.GetFractionalPointSize() * ScreenDpi() / 72.0));
  lf.lfWeight = f.GetNumericWeight();
  lf.lfItalic = f.GetStyle() != wxFONTSTYLE_NORMAL;
  lf.lfUnderline = f.GetUnderlined();
  lf.lfStrikeOut = f.GetStrikethrough();
  lf.lfCharSet = 1;
  LOGFONT_SetFaceName(lf, f.GetFaceName().ToStdWstring().c_str());
  return lf;
}

// --- button items ------------------------------------------------------------------------------

CZypButtonProperty::CZypButtonProperty(const wxString& label, const wchar_t* description, std::uint64_t data,
                                       bool swatch)
    : wxEditorDialogProperty(label, wxPG_LABEL), m_hasSwatch(swatch) {
  if (description) SetHelpString(wxString(description));
  // The client pointer carries a number, not an address; EditOf gets it back through ZypItemPos.
  SetClientData(reinterpret_cast<void*>(data));
  // The flag makes the grid ask OnMeasureImage and OnCustomPaint for a picture beside the value.
  if (swatch) SetFlag(wxPG_PROP_CUSTOMIMAGE);
}

wxSize CZypButtonProperty::OnMeasureImage(int) const { return m_hasSwatch ? wxPG_DEFAULT_IMAGE_SIZE : wxSize(0, 0); }

void CZypButtonProperty::OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData&) {
  if (m_hasSwatch) PaintSwatch(dc, rect, zprops::SwatchColour(m_swatch, m_fallback));
}

bool CZypButtonProperty::DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) {
  // RunDialog has already put the new value into m_current when it returns true, so Token gives
  // the new text. Returning true makes the grid store it and send its change event.
  if (!RunDialog(pg)) return false;
  if (IsValueChanged()) {
    value = Token();
    return true;
  }
  // Back to the initial value: shown, but nobody is told.
  SetValue(Token());
  return false;
}

CMFCPropertyGridBrushProperty::CMFCPropertyGridBrushProperty(const wxString& label, const LOGBRUSHcrx* value,
                                                             unsigned long flags, const wchar_t* description,
                                                             std::uint64_t data, int)
    : CZypButtonProperty(label, description, data, true), m_flags(flags) {
  // Both copies start equal, so the item counts as unchanged; without a value both keep their
  // defaults.
  if (value) m_current = m_initial = *value;
  m_swatch = m_current.lb.lbColor;
  // Set here and not in the base constructor, because Token is overridden in this class and reads
  // m_current, which doesn't exist yet while the base is built.
  SetValue(Token());
}
wxString CMFCPropertyGridBrushProperty::ValueToString(wxVariant& value, int) const {
  // Starting from m_current means that a variant FromHex refuses outright still shows the present
  // record.
  LOGBRUSHcrx b = m_current;
  FromHex(value, b);
  return wxString(zprops::FormatBrush(b));
}
// Compared with the value the item was made with, not with the last edit, so editing back to the
// start counts as unchanged.
bool CMFCPropertyGridBrushProperty::IsValueChanged() const { return std::memcmp(&m_current, &m_initial, sizeof m_current) != 0; }
// Record, swatch and variant are reset together; leaving one out would show a colour or text that
// no longer fits the record.
void CMFCPropertyGridBrushProperty::ResetOriginalValue() {
  m_current = m_initial;
  m_swatch = m_current.lb.lbColor;
  SetValue(Token());
}
bool CMFCPropertyGridBrushProperty::RunDialog(wxWindow* parent) {
  CBrushDialog dlg(&m_current, m_flags, parent);
  // Cancel returns before anything is copied, so m_current and the swatch stay as they were.
  if (dlg.DoModal() != wxID_OK) return false;
  m_current = *dlg.GetCurrentBrush();
  m_swatch = static_cast<std::uint32_t>(dlg.GetColor());
  return true;
}
wxString CMFCPropertyGridBrushProperty::Token() const { return ToHex(m_current); }

CMFCPropertyGridPenProperty::CMFCPropertyGridPenProperty(const wxString& label, const LOGPEN* value,
                                                         unsigned long flags, const wchar_t* description,
                                                         std::uint64_t data, int)
    : CZypButtonProperty(label, description, data, true), m_flags(flags) {
  // The pen follows the brush item's pattern: equal copies, then the swatch from the pen's colour,
  // then the variant from the record.
  if (value) m_current = m_initial = *value;
  m_swatch = m_current.lopnColor;
  SetValue(Token());
}
wxString CMFCPropertyGridPenProperty::ValueToString(wxVariant& value, int) const {
  // As for the brush, the current pen is the fallback for a variant of the wrong type or length.
  LOGPEN p = m_current;
  FromHex(value, p);
  return wxString(zprops::FormatPen(p));
}
bool CMFCPropertyGridPenProperty::IsValueChanged() const { return std::memcmp(&m_current, &m_initial, sizeof m_current) != 0; }
void CMFCPropertyGridPenProperty::ResetOriginalValue() {
  m_current = m_initial;
  m_swatch = m_current.lopnColor;
  SetValue(Token());
}
bool CMFCPropertyGridPenProperty::RunDialog(wxWindow* parent) {
  CPenDialog dlg(&m_current, m_flags, nullptr, parent);
  if (dlg.DoModal() != wxID_OK) return false;
  // The dialog is a local object, so its record has to be copied out before it goes away.
  m_current = *dlg.GetCurrentPen();
  m_swatch = dlg.GetColor();
  return true;
}
wxString CMFCPropertyGridPenProperty::Token() const { return ToHex(m_current); }

CMFCPropertyGridPencrxProperty::CMFCPropertyGridPencrxProperty(const wxString& label, const LOGPENcrx* value,
                                                               unsigned long flags, const wchar_t* description,
                                                               std::uint64_t data, int)
    : CZypButtonProperty(label, description, data, true), m_flags(flags) {
  if (value) m_current = m_initial = *value;
  // The plain pen is nested in this record as lp, and the swatch and the shown text come from that
  // part alone.
  m_swatch = m_current.lp.lopnColor;
  SetValue(Token());
}
wxString CMFCPropertyGridPencrxProperty::ValueToString(wxVariant& value, int) const {
  LOGPENcrx p = m_current;
  FromHex(value, p);
  return wxString(zprops::FormatPen(p.lp));
}
// The whole record is compared, so a change outside lp counts as an edit even though the shown
// text stays the same.
bool CMFCPropertyGridPencrxProperty::IsValueChanged() const { return std::memcmp(&m_current, &m_initial, sizeof m_current) != 0; }
void CMFCPropertyGridPencrxProperty::ResetOriginalValue() {
  m_current = m_initial;
  m_swatch = m_current.lp.lopnColor;
  SetValue(Token());
}
bool CMFCPropertyGridPencrxProperty::RunDialog(wxWindow* parent) {
  CPencrxDialog dlg(&m_current, m_flags, nullptr, parent);
  if (dlg.DoModal() != wxID_OK) return false;
  m_current = *dlg.GetCurrentPen();
  m_swatch = dlg.GetColor();
  return true;
}
wxString CMFCPropertyGridPencrxProperty::Token() const { return ToHex(m_current); }

CZypTextProperty::CZypTextProperty(const wxString& label, const wchar_t* value, const wchar_t* description,
                                   std::uint64_t data, bool csv)
    : CZypButtonProperty(label, description, data, false),
      m_current(value ? value : L""),
      m_initial(m_current),
      m_csv(csv) {
  // For these items the variant holds text for display, not a hex record, so ValueToString can
  // return it as it is.
  SetValue(Token());
}
wxString CZypTextProperty::ValueToString(wxVariant& value, int) const {
  return value.GetType() == "string" ? value.GetString() : wxString(m_current);
}
bool CZypTextProperty::RunDialog(wxWindow* parent) {
  // The dialogs limit their text to 255 characters, so after OK a longer starting value comes back
  // cut.
  if (m_csv) {
    CSVDialog dlg(m_current.c_str(), parent);
    if (dlg.DoModal() != wxID_OK) return false;
    m_current = dlg.m_text;
  } else {
    CURLDialog dlg(m_current.c_str(), parent);
    if (dlg.DoModal() != wxID_OK) return false;
    m_current = dlg.m_text;
  }
  return true;
}

// --- font record -------------------------------------------------------------------------------

wxString CZypFontProperty::ValueToString(wxVariant& value, int argFlags) const {
  // These flags ask for text that the grid may parse back or build into a larger value, so the
  // standard format is kept. The friendlier form below, such as "Sans 12 pt Bold", is for display
  // only.
  if (argFlags & (wxPG_FULL_VALUE | wxPG_EDITABLE_VALUE | wxPG_COMPOSITE_FRAGMENT))
    return wxFontProperty::ValueToString(value, argFlags);
  wxFont f;
  f << value;
  // A variant without a usable font is left to the base class, before anything asks the font for
  // its face.
  if (!f.IsOk()) return wxFontProperty::ValueToString(value, argFlags);
  wxString text = f.GetFaceName() + wxString::Format(" %d pt", f.GetPointSize());
  if (f.GetWeight() >= wxFONTWEIGHT_BOLD) text += " Bold";
  if (f.GetStyle() != wxFONTSTYLE_NORMAL) text += " Italic";
  if (f.GetUnderlined()) text += " Underlined";
  return text;
}

CMFCPropertyGridFontcrxProperty::CMFCPropertyGridFontcrxProperty(const wxString& label, const LOGFONTcrx& value,
                                                                 unsigned long flags, const wchar_t* description,
                                                                 std::uint64_t data, std::uint32_t colour)
    : CZypFontProperty(label, wxPG_LABEL, ZypFontFromLOGFONT(value.lf)),
      m_current(value),
      m_initial(value),
      m_colour(colour),
      m_flags(flags) {
  if (description) SetHelpString(wxString(description));
  SetClientData(reinterpret_cast<void*>(data));
  SetFlag(wxPG_PROP_CUSTOMIMAGE);
}

wxSize CMFCPropertyGridFontcrxProperty::OnMeasureImage(int) const { return wxPG_DEFAULT_IMAGE_SIZE; }

void CMFCPropertyGridFontcrxProperty::OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData&) {
  PaintSwatch(dc, rect, zprops::SwatchColour(m_colour, 0));
}

bool CMFCPropertyGridFontcrxProperty::IsValueChanged() const {
  // Editing the font's child rows changes the variant but not m_current, so the shown font is
  // converted first. The text colour lives outside the font and is compared separately, and the
  // last test catches differences in the rest of the stored record.
  LOGFONTcrx now = m_current;
  wxFont f;
  f << GetValue();
  now.lf = ZypLOGFONTFromFont(f);
  return std::memcmp(&now.lf, &m_initial.lf, sizeof now.lf) != 0 || m_colour != m_current.textColor ||
         std::memcmp(&m_current, &m_initial, sizeof m_current) != 0;
}

void CMFCPropertyGridFontcrxProperty::ResetOriginalValue() {
  m_current = m_initial;
  // The colour isn't part of the font variant, so it has to be put back by hand.
  m_colour = m_initial.textColor;
  wxVariant v;
  v << ZypFontFromLOGFONT(m_initial.lf);
  SetValue(v);
}

const LOGFONTcrx& CMFCPropertyGridFontcrxProperty::ComposeLOGFONTcrx() {
  // Brings m_current up to date from the variant and m_colour before returning it, so callers must
  // come through here to see the latest edit. The colour is stored last, after LOGFONTcrxGlobalise
  // has worked on the record. The reference points into the item.
  wxFont f;
  f << GetValue();
  m_current.lf = ZypLOGFONTFromFont(f);
  LOGFONTcrxGlobalise(m_current, nullptr);
  m_current.textColor = m_colour;
  return m_current;
}

bool CMFCPropertyGridFontcrxProperty::DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) {
  wxFontData data;
  wxFont f;
  f << value;
  data.SetInitialFont(f);
  data.SetColour(ZypColourToWx(m_colour));
  data.EnableEffects(true);
  wxFontDialog dlg(pg, data);
  if (dlg.ShowModal() != wxID_OK) return false;
  // Font and colour go back by different ways: the font through value, which the grid stores, and
  // the colour into m_colour. m_current follows only when ComposeLOGFONTcrx runs.
  m_colour = ZypColourFromWx(dlg.GetFontData().GetColour());
  value << dlg.GetFontData().GetChosenFont();
  return true;
}

// --- option items -----------------------------------------------------------------------------

namespace {

// The enum and bit-mask items keep their options in a table of their own; these keep the wx choice
// list and the shown value in step with it.
template <class Options, class AddFn>
void AddShownOption(wxEnumProperty& item, Options& options, const wchar_t* text, AddFn add) {
  // The table may decline an option, so its size is compared before and after. Only an accepted
  // option gets a choice, numbered by its place in the table: the third gets 2. This keeps both
  // lists aligned.
  const std::size_t before = options.Options().size();
  add();
  if (options.Options().size() > before) item.AddChoice(wxString(text ? text : L""), static_cast<int>(before));
}

// The table decides which label fits the bits, and the loop turns that label into the choice
// index. With no label the shown choice stays as it is; the table's result is returned in either
// case.
template <class Options>
std::uint32_t ShowBMask(wxEnumProperty& item, Options& options, std::uint32_t bits) {
  std::wstring sel;
  const std::uint32_t r = options.SetBMask(bits, &sel);
  const auto& o = options.Options();
  for (std::size_t i = 0; i < o.size(); ++i)
    if (!sel.empty() && o[i].first == sel) {
      item.SetValue(wxVariant(static_cast<long>(i)));
      break;
    }
  return r;
}

template <class Options>
std::uint32_t ShownBMask(const wxEnumProperty& item, const Options& options) {
  // An item showing nothing asks the table with an empty text, so the answer for "no choice" is
  // the table's to decide.
  const std::wstring shown = item.IsValueUnspecified() ? std::wstring() : item.GetValueAsString().ToStdWstring();
  return options.GetBMask(shown);
}

}  // namespace

CMFCPropertyGridEnumProperty::CMFCPropertyGridEnumProperty(const wxString& label, int fallback, unsigned long,
                                                           const wchar_t* description, std::uint64_t data,
                                                           unsigned long)
    : wxEnumProperty(label, wxPG_LABEL), m_options(static_cast<std::uint32_t>(fallback)) {
  if (description) SetHelpString(wxString(description));
  SetClientData(reinterpret_cast<void*>(data));
  // Options are added only after construction, so nothing can be shown until SetBMask finds a
  // matching label.
  SetValueToUnspecified();
}

// Returns 0 even if the table declined the option.
int CMFCPropertyGridEnumProperty::AddOptionEnum(const wchar_t* text, unsigned long value) {
  AddShownOption(*this, m_options, text, [&] { m_options.AddOptionEnum(text, static_cast<std::uint32_t>(value)); });
  return 0;
}

unsigned long CMFCPropertyGridEnumProperty::SetBMask(unsigned long value) {
  return ShowBMask(*this, m_options, static_cast<std::uint32_t>(value));
}

unsigned long CMFCPropertyGridEnumProperty::GetBMask() const { return ShownBMask(*this, m_options); }

CMFCPropertyGridBnumProperty::CMFCPropertyGridBnumProperty(const wxString& label, int, unsigned long,
                                                           const wchar_t* description, std::uint64_t data,
                                                           unsigned long)
    : wxEnumProperty(label, wxPG_LABEL) {
  if (description) SetHelpString(wxString(description));
  SetClientData(reinterpret_cast<void*>(data));
  SetValueToUnspecified();
}

// Works like AddOptionEnum, but the value enters the table as a bit mask.
int CMFCPropertyGridBnumProperty::AddOptionBMask(const wchar_t* text, unsigned long mask) {
  AddShownOption(*this, m_options, text, [&] { m_options.AddOptionBMask(text, static_cast<std::uint32_t>(mask)); });
  return 0;
}

unsigned long CMFCPropertyGridBnumProperty::SetBMask(unsigned long bits) {
  return ShowBMask(*this, m_options, static_cast<std::uint32_t>(bits));
}

unsigned long CMFCPropertyGridBnumProperty::GetBMask() const { return ShownBMask(*this, m_options); }

// --- the grid -------------------------------------------------------------------------------------

zprops::ItemHandle CZypPropGrid::Make(const zprops::ItemSpec& s) {
  using zprops::Kind;
  const wxString label(s.label);
  // Points into s, so it is good only during this call; the item constructors copy it into the
  // help string.
  const wchar_t* desc = s.description.c_str();
  wxPGProperty* p = nullptr;
  // The case numbers are the positions of the types in QevmsgVariant: 1 bool, 2 signed, 3
  // unsigned, 4 double, 5 text, 6 bytes. If the variant's order changed, std::get would throw or
  // fail to compile here. An empty value becomes an empty text item.
  auto plain = [&](const QevmsgVariant& v) -> wxPGProperty* {
    switch (v.index()) {
      case 1: return new wxBoolProperty(label, wxPG_LABEL, std::get<bool>(v));
      case 2: return new wxIntProperty(label, wxPG_LABEL, std::get<std::int32_t>(v));
      case 3: return new wxUIntProperty(label, wxPG_LABEL, static_cast<unsigned long>(std::get<std::uint32_t>(v)));
      case 4: return new wxFloatProperty(label, wxPG_LABEL, std::get<double>(v));
      case 5: return new wxStringProperty(label, wxPG_LABEL, wxString(std::get<std::wstring>(v)));
      case 6: {
        wxString hex;
        for (std::uint8_t b : std::get<std::vector<std::uint8_t>>(v)) hex += wxString::Format("%02x", b);
        auto* sp = new wxStringProperty(label, wxPG_LABEL, hex);
        // Bytes are shown as hex, so 0a and ff read "0aff". EditOf has no way to turn that text
        // back into bytes, hence read-only.
        sp->ChangeFlag(wxPG_PROP_READONLY, true);
        return sp;
      }
      default: return new wxStringProperty(label, wxPG_LABEL, wxEmptyString);
    }
  };
  switch (s.kind) {
    case Kind::Group:
    case Kind::Heading: p = new wxPropertyCategory(label, wxPG_LABEL); break;
    case Kind::Info:
      p = new wxStringProperty(label, wxPG_LABEL,
                               std::holds_alternative<std::wstring>(s.value) ? wxString(std::get<std::wstring>(s.value))
                                                                             : wxString());
      break;
    case Kind::Spin: {
      // wxPGEditor_SpinCtrl isn't usable until the additional editors are registered. The static
      // initialiser does this once, before the first spin item needs it.
      static const bool registered = (wxPropertyGrid::RegisterAdditionalEditors(), true);
      (void)registered;
      p = new wxIntProperty(label, wxPG_LABEL, std::holds_alternative<std::int32_t>(s.value) ? std::get<std::int32_t>(s.value) : 0);
      p->SetEditor(wxPGEditor_SpinCtrl);
      p->SetAttribute(wxPG_ATTR_MIN, static_cast<long>(s.spinMin));
      p->SetAttribute(wxPG_ATTR_MAX, static_cast<long>(s.spinMax));
      break;
    }
    case Kind::Option: {
      auto* e = new wxEnumProperty(label, wxPG_LABEL);
      const std::wstring cur = std::holds_alternative<std::wstring>(s.value) ? std::get<std::wstring>(s.value) : L"";
      // Stays -1 when the current text matches no option, and the item then shows no choice. With
      // options A and B and current text B it becomes 1; among equal texts the last one wins.
      long sel = -1;
      for (std::size_t i = 0; i < s.options.size(); ++i) {
        e->AddChoice(wxString(s.options[i]), static_cast<int>(i));
        if (s.options[i] == cur) sel = static_cast<long>(i);
      }
      if (sel >= 0)
        e->SetValue(wxVariant(sel));
      else
        e->SetValueToUnspecified();
      p = e;
      break;
    }
    case Kind::Color: p = new CMFCPropertyGridColorProperty(label, wxPG_LABEL, ZypColourToWx(s.colour)); break;
    case Kind::Font: p = new CZypFontProperty(label, wxPG_LABEL, ZypFontFromLOGFONT(s.font)); break;
    case Kind::FontCrx:
      p = new CMFCPropertyGridFontcrxProperty(label, s.fontcrx, 257, desc, 0, s.fontcrx.textColor);
      break;
    // Passing 0 for the data is fine here, as the position is stored for every kind after the
    // switch.
    case Kind::Brush: p = new CMFCPropertyGridBrushProperty(label, &s.brush, 0, desc, 0, -1); break;
    case Kind::Pen: p = new CMFCPropertyGridPenProperty(label, &s.pen, 0, desc, 0, -1); break;
    case Kind::PenCrx: p = new CMFCPropertyGridPencrxProperty(label, &s.pencrx, 0, desc, 0, -1); break;
    case Kind::CSV: p = new CMFCPropertyGridCSVProperty(label, s.text.c_str(), 0, desc, 0, -1); break;
    case Kind::URL: p = new CMFCPropertyGridURLProperty(label, s.text.c_str(), 0, desc, 0, -1); break;
    case Kind::Enum: p = new CMFCPropertyGridEnumProperty(label, static_cast<int>(s.fallback), 0, desc, 0, 0); break;
    case Kind::Bnum: p = new CMFCPropertyGridBnumProperty(label, 0, 0, desc, 0, 0); break;
    case Kind::Date:
    case Kind::Plain: p = plain(s.value); break;
  }
  // Names only need to be unique; the grid shows labels.
  static unsigned long long seq = 0;
  p->SetName(wxString::Format("zp%llu", ++seq));
  p->SetHelpString(wxString(s.description));
  // Replaces the 0 that the item constructors stored, so EditOf can tell the owner which value
  // changed.
  p->SetClientData(reinterpret_cast<void*>(s.pos));
  // The grid's own variant doesn't record whether a whole number was signed or unsigned, so the
  // original type index is kept for EditOf.
  m_info[p] = Info{s.kind, s.value.index()};
  return p;
}

void CZypPropGrid::Insert(zprops::ItemHandle parent, zprops::ItemHandle item) {
  auto* p = static_cast<wxPGProperty*>(item);
  auto* up = static_cast<wxPGProperty*>(parent);
  if (!m_grid || !p) return;
  // AppendIn needs a parent that is already in the grid. Until then the child waits under its
  // parent, in the order of the calls.
  if (up && !up->GetGrid()) {
    m_pending[up].push_back(p);
    return;
  }
  if (up)
    m_grid->AppendIn(up, p);
  else
    m_grid->Append(p);
  auto it = m_info.find(p);
  // Information rows are greyed out through the grid, which works only once the item is in it.
  if (it != m_info.end() && it->second.kind == zprops::Kind::Info) m_grid->EnableProperty(p, false);
  auto pend = m_pending.find(p);
  if (pend != m_pending.end()) {
    // The waiting children are moved out and their entry erased before the recursive calls, which
    // use m_pending themselves. For a group holding a subgroup, adding the group adds the
    // subgroup, and that call adds the subgroup's items.
    const std::vector<wxPGProperty*> children = std::move(pend->second);
    m_pending.erase(pend);
    for (wxPGProperty* c : children) Insert(p, c);
  }
}

void CZypPropGrid::Clear() {
  if (m_grid) {
    m_grid->Clear();
    m_grid->Refresh();
  }
  // Clearing the grid deletes its items, so the pointers used as keys here would dangle, and a new
  // item at the same address could pick up an old kind.
  m_info.clear();
  m_pending.clear();
}

void CZypPropGrid::ExpandAll() {
  if (m_grid) m_grid->ExpandAll();
}

namespace {
// The kind of an item made elsewhere, by its class (the stored font before the plain font).
zprops::Kind KindOf(wxPGProperty* p) {
  using zprops::Kind;
  if (dynamic_cast<CMFCPropertyGridFontcrxProperty*>(p)) return Kind::FontCrx;
  if (dynamic_cast<wxFontProperty*>(p)) return Kind::Font;
  // wxColourProperty derives from wxEnumProperty, as do the two option-table classes, so all of
  // them must be tested before the general Option case further down.
  if (dynamic_cast<wxColourProperty*>(p)) return Kind::Color;
  if (dynamic_cast<CMFCPropertyGridPencrxProperty*>(p)) return Kind::PenCrx;
  if (dynamic_cast<CMFCPropertyGridPenProperty*>(p)) return Kind::Pen;
  if (dynamic_cast<CMFCPropertyGridBrushProperty*>(p)) return Kind::Brush;
  if (dynamic_cast<CMFCPropertyGridBnumProperty*>(p)) return Kind::Bnum;
  if (dynamic_cast<CMFCPropertyGridEnumProperty*>(p)) return Kind::Enum;
  if (dynamic_cast<CMFCPropertyGridURLProperty*>(p)) return Kind::URL;
  if (dynamic_cast<CMFCPropertyGridCSVProperty*>(p)) return Kind::CSV;
  if (dynamic_cast<wxEnumProperty*>(p)) return Kind::Option;
  return Kind::Plain;
}
}  // namespace

bool CZypPropGrid::EditOf(wxPGProperty* p, zprops::EditValue& e, std::uint64_t& pos) const {
  using zprops::Kind;
  // The item the pane made (children of composite items, such as a font's parts, report through it).
  auto it = m_info.end();
  while (p && (it = m_info.find(p)) == m_info.end() && ZypItemPos(p) == 0) p = p->GetParent();
  // No item up to the root was known or carried a position; e and pos are then left as the caller
  // passed them.
  if (!p) return false;
  pos = ZypItemPos(p);
  // Starts clean, so fields of an earlier edit of another kind can't linger.
  e = zprops::EditValue{};
  std::size_t variantIndex = 0;
  if (it != m_info.end()) {
    e.kind = it->second.kind;
    variantIndex = it->second.variantIndex;
  } else {
    // Items that Make didn't create are judged by their class, and variantIndex stays 0.
    e.kind = KindOf(p);
  }
  const wxVariant v = p->GetValue();
  // The casts below don't check the type: they rely on m_info naming the class that Make created
  // for that kind, or on KindOf having tested it.
  switch (e.kind) {
    // Asks for a freshly composed record, because m_current alone may lag behind the font shown.
    case Kind::FontCrx: e.bytes = BytesOf(static_cast<CMFCPropertyGridFontcrxProperty*>(p)->ComposeLOGFONTcrx()); break;
    case Kind::Font: {
      wxFont f;
      f << v;
      e.bytes = BytesOf(ZypLOGFONTFromFont(f));
      break;
    }
    case Kind::Color: e.word = ZypColourFromWx(static_cast<wxColourProperty*>(p)->GetVal().m_colour); break;
    case Kind::PenCrx: e.bytes = BytesOf(static_cast<CMFCPropertyGridPencrxProperty*>(p)->GetCurrent()); break;
    case Kind::Pen: e.bytes = BytesOf(static_cast<CMFCPropertyGridPenProperty*>(p)->GetCurrent()); break;
    case Kind::Brush: e.bytes = BytesOf(static_cast<CMFCPropertyGridBrushProperty*>(p)->GetCurrent()); break;
    case Kind::Bnum: e.word = static_cast<std::uint32_t>(static_cast<CMFCPropertyGridBnumProperty*>(p)->GetBMask()); break;
    case Kind::Enum: e.word = static_cast<std::uint32_t>(static_cast<CMFCPropertyGridEnumProperty*>(p)->GetBMask()); break;
    case Kind::URL:
    case Kind::CSV: e.text = static_cast<CZypTextProperty*>(p)->GetCurrent(); break;
    case Kind::Option:
      // The value is the chosen label, not its index; the flag marks it as coming from an option
      // list.
      e.hasOptions = true;
      e.value = p->GetValueAsString().ToStdWstring();
      break;
    default: {
      const wxString t = v.GetType();
      if (t == "bool")
        e.value = v.GetBool();
      else if (t == "long" || t == "longlong" || t == "ulonglong") {
        long long n = 0;
        if (t == "long")
          n = v.GetLong();
        else if (t == "longlong")
          n = v.GetLongLong().GetValue();
        else
          n = static_cast<long long>(v.GetULongLong().GetValue());
        // The remembered index picks the type. 4000000000 from an unsigned item stays as it is,
        // while reading it as signed would give -294967296.
        if (variantIndex == 3)
          e.value = static_cast<std::uint32_t>(n);
        else
          e.value = static_cast<std::int32_t>(n);
      } else if (t == "double")
        e.value = v.GetDouble();
      else
        e.value = p->GetValueAsString().ToStdWstring();
      break;
    }
  }
  return true;
}

// The properties pane's own grid items (brush, pen, stored pen, stored font, CSV, URL, enumerated
// and bit-mask options) and the grid that turns item descriptions into wx property-grid items.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include "platform/canvas_records.h"
#include "uicontrols/props/propsmodel.h"

using CMFCPropertyGridCtrl = wxPropertyGrid;
using CMFCPropertyGridProperty = wxPGProperty;
using CMFCPropertyGridFontProperty = wxFontProperty;

// COLORREF (0x00BBGGRR) and wx colours.
wxColour ZypColourToWx(std::uint32_t c);
std::uint32_t ZypColourFromWx(const wxColour& c);

// A colour item with two buttons beside its colour list: "Other..." opens the full colour dialog,
// "Default" takes the automatic colour (the system's button-face colour).
class CMFCPropertyGridColorProperty : public wxColourProperty {
 public:
  CMFCPropertyGridColorProperty(const wxString& label, const wxString& name, const wxColour& value);
  const wxPGEditor* DoGetEditorClass() const override;
  static wxColour AutomaticColour();
  // What the two buttons do; true when the value changed (it is then set as the grid's pending
  // value, for the grid to commit and report).
  bool OnOther(wxPropertyGrid* grid);
  bool OnDefault(wxPropertyGrid* grid);
  static constexpr const char* kOtherLabel = "Other...";
  static constexpr const char* kDefaultLabel = "Default";

 private:
  bool Take(wxPropertyGrid* grid, const wxColour& colour);
};
// The platform font record and wx fonts (heights in pixels at the screen resolution).
wxFont ZypFontFromLOGFONT(const LOGFONTW& lf);
LOGFONTW ZypLOGFONTFromFont(const wxFont& f);

// Common part of the items with a button that opens a value dialog: the current and initial
// value (as bytes or text), an optional swatch, and the edit protocol of the button.
class CZypButtonProperty : public wxEditorDialogProperty {
 public:
  // True when the current value differs from the one the item was created with.
  virtual bool IsValueChanged() const = 0;
  // Copies the initial value back over the current one.
  virtual void ResetOriginalValue() = 0;
  // Typed text changes nothing: the value is changed only through the dialog.
  bool StringToValue(wxVariant&, const wxString&, int = 0) const override { return false; }
  wxSize OnMeasureImage(int item = -1) const override;
  void OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData& paintdata) override;
  std::uint32_t SwatchColour() const { return m_swatch; }
  const wxPGEditor* DoGetEditorClass() const override { return wxPGEditor_TextCtrlAndButton; }

 protected:
  CZypButtonProperty(const wxString& label, const wchar_t* description, std::uint64_t data, bool swatch);
  // Runs the dialog on the current value; true when the user confirmed (the current value then
  // holds the result).
  virtual bool RunDialog(wxWindow* parent) = 0;
  virtual wxString Token() const = 0;  // the current value as the grid's variant
  bool DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) override;
  std::uint32_t m_swatch = 0;
  std::uint32_t m_fallback = 0;
  bool m_hasSwatch;
};

class CMFCPropertyGridBrushProperty : public CZypButtonProperty {
 public:
  CMFCPropertyGridBrushProperty(const wxString& label, const LOGBRUSHcrx* value, unsigned long flags,
                                const wchar_t* description, std::uint64_t data, int);
  wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
  bool IsValueChanged() const override;
  void ResetOriginalValue() override;
  const LOGBRUSHcrx& GetCurrent() const { return m_current; }

 protected:
  bool RunDialog(wxWindow* parent) override;
  wxString Token() const override;

 private:
  LOGBRUSHcrx m_current{}, m_initial{};
  unsigned long m_flags;
};

class CMFCPropertyGridPenProperty : public CZypButtonProperty {
 public:
  CMFCPropertyGridPenProperty(const wxString& label, const LOGPEN* value, unsigned long flags,
                              const wchar_t* description, std::uint64_t data, int);
  wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
  bool IsValueChanged() const override;
  void ResetOriginalValue() override;
  const LOGPEN& GetCurrent() const { return m_current; }

 protected:
  bool RunDialog(wxWindow* parent) override;
  wxString Token() const override;

 private:
  LOGPEN m_current{}, m_initial{};
  unsigned long m_flags;
};

class CMFCPropertyGridPencrxProperty : public CZypButtonProperty {
 public:
  CMFCPropertyGridPencrxProperty(const wxString& label, const LOGPENcrx* value, unsigned long flags,
                                 const wchar_t* description, std::uint64_t data, int);
  wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
  bool IsValueChanged() const override;
  void ResetOriginalValue() override;
  const LOGPENcrx& GetCurrent() const { return m_current; }

 protected:
  bool RunDialog(wxWindow* parent) override;
  wxString Token() const override;

 private:
  LOGPENcrx m_current{}, m_initial{};
  unsigned long m_flags;
};

// CSV and URL texts.
class CZypTextProperty : public CZypButtonProperty {
 public:
  wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
  bool IsValueChanged() const override { return m_current != m_initial; }
  void ResetOriginalValue() override { m_current = m_initial; }
  const std::wstring& GetCurrent() const { return m_current; }

 protected:
  CZypTextProperty(const wxString& label, const wchar_t* value, const wchar_t* description, std::uint64_t data,
                   bool csv);
  bool RunDialog(wxWindow* parent) override;
  wxString Token() const override { return wxString(m_current); }

 private:
  std::wstring m_current, m_initial;
  bool m_csv;
};

class CMFCPropertyGridCSVProperty : public CZypTextProperty {
 public:
  CMFCPropertyGridCSVProperty(const wxString& label, const wchar_t* value, unsigned long, const wchar_t* description,
                              std::uint64_t data, int)
      : CZypTextProperty(label, value, description, data, true) {}
};

class CMFCPropertyGridURLProperty : public CZypTextProperty {
 public:
  CMFCPropertyGridURLProperty(const wxString& label, const wchar_t* value, unsigned long, const wchar_t* description,
                              std::uint64_t data, int)
      : CZypTextProperty(label, value, description, data, false) {}
};

// A font item whose cell reads as people name a font ("Arial 8 pt Bold"); the editor and the
// composed value keep the full text of its parts.
class CZypFontProperty : public wxFontProperty {
 public:
  using wxFontProperty::wxFontProperty;
  wxString ValueToString(wxVariant& value, int argFlags = 0) const override;
};

// The font item with the stored record and its colour.
class CMFCPropertyGridFontcrxProperty : public CZypFontProperty {
 public:
  CMFCPropertyGridFontcrxProperty(const wxString& label, const LOGFONTcrx& value, unsigned long flags,
                                  const wchar_t* description, std::uint64_t data, std::uint32_t colour);
  wxSize OnMeasureImage(int item = -1) const override;
  void OnCustomPaint(wxDC& dc, const wxRect& rect, wxPGPaintData& paintdata) override;
  bool IsValueChanged() const;
  void ResetOriginalValue();
  // The record written back: the item's font, refreshed for the screen, with the item's colour.
  const LOGFONTcrx& ComposeLOGFONTcrx();
  std::uint32_t GetColor() const { return m_colour; }
  void SetColor(std::uint32_t c) { m_colour = c; }

 protected:
  bool DisplayEditorDialog(wxPropertyGrid* pg, wxVariant& value) override;

 private:
  LOGFONTcrx m_current{}, m_initial{};
  std::uint32_t m_colour;
  unsigned long m_flags;
};

// Enumerated choice: option texts mapped to values, with a fallback for values no option has.
class CMFCPropertyGridEnumProperty : public wxEnumProperty {
 public:
  CMFCPropertyGridEnumProperty(const wxString& label, int fallback, unsigned long, const wchar_t* description,
                               std::uint64_t data, unsigned long);
  int AddOptionEnum(const wchar_t* text, unsigned long value);
  unsigned long SetBMask(unsigned long value);
  unsigned long GetBMask() const;

 private:
  zprops::EnumOptions m_options;
};

// Choice of bit-mask options; bits that no option owns are kept as they were set.
class CMFCPropertyGridBnumProperty : public wxEnumProperty {
 public:
  CMFCPropertyGridBnumProperty(const wxString& label, int, unsigned long, const wchar_t* description,
                               std::uint64_t data, unsigned long);
  int AddOptionBMask(const wchar_t* text, unsigned long mask);
  unsigned long SetBMask(unsigned long bits);
  unsigned long GetBMask() const;

 private:
  zprops::BnumOptions m_options;
};

// The item's position (its user data).
inline std::uint64_t ZypItemPos(const wxPGProperty* p) {
  return p ? reinterpret_cast<std::uint64_t>(p->GetClientData()) : 0;
}

// The grid over a wx property grid.
class CZypPropGrid : public zprops::Grid {
 public:
  explicit CZypPropGrid(wxPropertyGrid* grid = nullptr) : m_grid(grid) {}
  void SetGrid(wxPropertyGrid* grid) { m_grid = grid; }
  wxPropertyGrid* GetGrid() const { return m_grid; }
  zprops::ItemHandle Make(const zprops::ItemSpec& spec) override;
  void Insert(zprops::ItemHandle parent, zprops::ItemHandle item) override;
  void Clear() override;
  void ExpandAll() override;
  // The value an edited item offers (walking up to the item the pane made); false for items
  // that carry none.
  bool EditOf(wxPGProperty* p, zprops::EditValue& edit, std::uint64_t& pos) const;

 private:
  struct Info {
    zprops::Kind kind;
    std::size_t variantIndex;
  };
  wxPropertyGrid* m_grid;
  std::unordered_map<const wxPGProperty*, Info> m_info;
  // Children given to a parent that is not in the grid yet; added right after the parent.
  std::unordered_map<const wxPGProperty*, std::vector<wxPGProperty*>> m_pending;
};

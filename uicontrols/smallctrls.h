// CHeaderCtrlEx: a column header whose chosen columns are drawn as raised buttons with centred
// captions. CefCtrl: the place of an embedded browser; it accepts creation and painting and does
// nothing, so code written against it runs without a browser engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/control.h>
#include <wx/dc.h>

#include "platform/types.h"

// Column format flags.
constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_OWNERDRAW = 0x8000;

// What DrawItem paints: the device context, the column and its rectangle.
struct DRAWITEMSTRUCT {
  wxDC* hDC = nullptr;
  int itemID = -1;
  wxRect rcItem;
};

class CHeaderCtrlEx : public wxControl {
 public:
  CHeaderCtrlEx() = default;
  CHeaderCtrlEx(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
  ~CHeaderCtrlEx() override;
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // Columns.
  int InsertItem(int index, const std::wstring& caption, int width, int format = HDF_LEFT);
  int GetItemCount() const { return static_cast<int>(m_cols.size()); }
  std::wstring GetItemText(int column) const;
  int GetItemFormat(int column) const;  // -1 for a column that does not exist
  // 1 on success, 0 for a column that does not exist.
  int SetItemFormat(int column, int format);
  wxRect GetItemRect(int column) const;
  int GetItemWidth(int column) const { return column >= 0 && column < GetItemCount() ? m_cols[column].width : 0; }
  // 1 on success, 0 for a column that does not exist.
  int SetItemWidth(int column, int width);

  // Adds the owner-draw flag to the column's format; the result of writing it back.
  int SetOwnerDraw(int column);
  // Draws one owner-drawn column: a push-button frame with the caption centred, in the control's
  // font once one was given (else the dialog font).
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  // Paints every column into a device context (the window's, or an off-screen one).
  void PaintTo(wxDC& dc);

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent&);
  struct Column {
    std::wstring caption;
    int width;
    int format;
  };
  std::vector<Column> m_cols;
};

class wxWindow;

class CefCtrl {
 public:
  CefCtrl(const wchar_t* = nullptr, const wchar_t* = nullptr) {}
  virtual ~CefCtrl() = default;
  // Accepts creation without making a window.
  virtual int Create(const wchar_t* className, const wchar_t* windowName, unsigned long style, const wxRect& rect,
                     wxWindow* parent, unsigned id, void* context = nullptr);
  virtual int PreTranslateMessage(void* msg) { return 0; }
  void OnSize(unsigned type, int cx, int cy) {}
  // Paints nothing; what goes wrong inside is reported, never thrown.
  virtual void OnPaint();
  // The paint message: calls the virtual OnPaint.
  void OnPaintMessage();
  wxWindow* GetSafeHwnd() const { return nullptr; }
};

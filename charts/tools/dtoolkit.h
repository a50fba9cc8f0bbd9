// What the text, box and Fibonacci tools share beyond the base: their stored view records and the
// older layouts they are read from, default fonts, measured texts kept until they change, the
// address a double click opens, and their property pages as data.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "charts/tools/graphdtool.h"
#include "platform/canvas.h"
#include "platform/text.h"

class CZypropertiesWnd;

namespace dtool {

// A font record with the tools' common fields: output precision 7, the marker, point size 8.
LOGFONTcrx MakeFont(const wchar_t* face, int height, int weight, bool italic, int charset, int pitchAndFamily);

// A date the tools can place a point at: finite and within the OLE date range.
bool UsableDate(double d);

// A start and an end date held inside the series' dates: a start before lower two days after it,
// an end past upper on it, one unusable on its bound. True when the two then change places.
bool HoldSpan(double& start, double& end, double lower, double upper);

// How a stored view record was found.
enum class ViewLoad { Current, Converted, Reset };

// Brings the stored view record under `view` into the current layout of `size` bytes. A record
// of the current layout is left alone. One that lacks the head (size, version) and is as long as
// the older layout (`oldSize` bytes) or the current one is rebuilt by `convert`, which reads the
// older record's first `oldSize` bytes only; any other stored value starts again from a zero
// record (with one warning).
ViewLoad LoadView(QevmsgField& view, std::uint32_t size, std::uint32_t oldSize,
                  const std::function<void(const unsigned char* old, unsigned char* rec)>& convert,
                  const std::wstring& tag, const wchar_t* key);
// Starts the view again from a zero record of `size` bytes (its head holding the size), with one
// warning naming the tool, the key and the `stored` size that could not be read.
void ResetView(QevmsgField& view, std::uint32_t size, std::uint32_t stored, const std::wstring& tag,
               const wchar_t* key);
// The usual conversion: the older record's bytes become the current record's from offset 8.
void ShiftOldBytes(const unsigned char* old, unsigned char* rec, std::uint32_t oldSize);

// Where a tool's reference address goes on a mode-1 hit; tests replace it (an empty function
// restores the application's poster). The receiver decides what may be opened.
void SetUrlPoster(std::function<void(const std::wstring&)> poster);
void PostUrl(const std::wstring& url);

struct TextSize {
  int cx, cy;
};

// A text, its font and its measured size, measured again only when one of them changes.
class TextLayout {
 public:
  // The label's text from a format and its numbers, formatted again only when one of them
  // changes (bit for bit: -0.0 is not 0.0).
  template <class... Args>
  const std::wstring& Format(const wchar_t* format, Args... args) {
    static_assert(sizeof...(Args) <= kKeys);
    const double values[] = {static_cast<double>(args)..., 0.0};
    std::uint64_t key[kKeys] = {};
    for (std::size_t i = 0; i < sizeof...(Args); ++i) key[i] = std::bit_cast<std::uint64_t>(values[i]);
    if (format != m_format || !std::equal(key, key + kKeys, m_key)) {
      m_formatted = plat::wformat(format, args...);
      m_format = format;
      std::copy(key, key + kKeys, m_key);
    }
    return m_formatted;
  }
  // The font made from the record for the canvas's resolution (kept while the record stays).
  const plat::FontHandle& Font(const LOGFONTcrx& rec, int dpi);
  // The measured box of text in the font (whole pixels, truncated).
  TextSize Measure(const plat::Graphics& gr, const std::wstring& text, const LOGFONTcrx& rec);
  int Measurements() const { return m_measured; }

 private:
  plat::FontHandle m_font;
  LOGFONTcrx m_rec{};
  int m_dpi = 0;
  std::wstring m_text;
  std::uint64_t m_fontId = 0;
  TextSize m_size{0, 0};
  int m_measured = 0;
  static constexpr std::size_t kKeys = 3;
  const wchar_t* m_format = nullptr;
  std::uint64_t m_key[kKeys] = {};
  std::wstring m_formatted;
};

// Draws a text at a point in the font record's colour, opaque.
void DrawText(plat::Graphics& gr, TextLayout& layout, const std::wstring& text, const LOGFONTcrx& rec, int x, int y);

// --- property pages as data -----------------------------------------------------------------
enum class PageItem { Value, Pen, Brush, Font, Url, BMask, PlainPen };

struct PageRow {
  const wchar_t* group;
  const wchar_t* caption;
  PageItem kind;
  const wchar_t* key;  // in the tool's item, or in its "TrendItem"
  const wchar_t* description;
  bool attribute;  // carries the tool's type attribute, so that its edits come back to the tool
};

struct PageGroup {
  const wchar_t* label;
  const wchar_t* description;
};

struct Page {
  const wchar_t* combo = L"";
  const wchar_t* attribute = L"";  // the tool's type attribute that marked items carry
  std::vector<PageGroup> groups;
  std::vector<PageRow> rows;
  bool context = true;    // the base's "Context" group follows
  bool topLevel = false;  // groups at the pane's top level, not under the given parent
  std::vector<std::pair<const wchar_t*, std::uint32_t>> options;  // of the bit-mask item
};

// Where a rendered page goes: the pane, or a recorder for tests.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Combo(const wchar_t* text) = 0;
  virtual void* Group(void* parent, const wchar_t* label, const wchar_t* description) = 0;
  virtual void Item(void* group, const PageRow& row, QevmsgField& node, QevmsgAttr* attrs,
                    const std::vector<std::pair<const wchar_t*, std::uint32_t>>& options) = 0;
};

// Renders the page for item (the tool's node) into the sink; the rows' keys are looked up in the
// item, then in its "TrendItem". attrs holds the tool's attribute for the marked rows.
void RenderPage(PageSink& sink, void* parent, const Page& page, QevmsgField& item, QevmsgAttr* attrs);
// The pane's sink.
std::unique_ptr<PageSink> PaneSink(CZypropertiesWnd* pane);

// --- stored properties as data ----------------------------------------------------------------
// The holders a tool's stored properties are read and written through.
using PropHolder = std::variant<Zypint32*, ZYPDWORD*, Zypc_str<26>*, Zypc_vBlob<LOGPEN>*, Zypc_vBlob<LOGPENcrx>*,
                                Zypc_vBlob<LOGBRUSHcrx>*, Zypc_vBlob<LOGFONTcrx>*>;

// One stored property of a tool: its key and holder, its row on the tool's page, and what an edit
// and a paste do with it. A tool's table is the one place its properties are named: its item's
// keys, its page, its edits and its pastes are made from it.
struct Prop {
  enum class Paste : std::uint8_t { Never, Always, WithSeries };
  const wchar_t* key;
  PropHolder holder;
  PageItem kind = PageItem::Value;
  const wchar_t* group = nullptr;  // the page's group; null: not on the page
  const wchar_t* caption = L"";
  const wchar_t* description = L"";
  bool attribute = true;  // its page item carries the tool's type attribute; its edits come back so
  bool base = false;      // one of the base's keys (in "TrendItem"), declared by the base
  std::uint8_t order = 0;  // declared after the rows of a lower order (the order stored items have)
  bool plain = false;     // a font declared as it is, not brought to the screen's resolution
  bool widen = false;     // a pen of the older plain layout, stored or pasted, is widened first
  Paste paste = Paste::Never;  // taken from a pasted copy of the tool's properties
  bool whole = false;          // taken by a whole-tool paste
  bool marked = false;         // a text a whole-tool paste appends "(Pasted)" to
  std::int32_t lo = 0, hi = 0;  // an edited size is held within [lo, hi] when hi > lo
};

// A tool's page (its rows left out: they come from the table) and its table, in page order.
struct Props {
  Page page;
  std::vector<Prop> rows;
};
// The page with the table's rows that are on it.
Page PageOf(const Props& props);
// Parts of a table one after the other.
std::vector<Prop> Rows(std::initializer_list<std::vector<Prop>> parts);

// A table's rows over a tool's item, for every kind of tool: declared and bound in their order
// (then the table's), the rows whose `base` is as given; the others are another node's.
void DeclareRows(QevmsgField& item, const std::vector<Prop>& rows, bool base = false);
// The row of a key; null for none.
const Prop* FindRow(const std::vector<Prop>& rows, const wchar_t* key);
// Takes an edited item into the row's holder, a size held within the row's clamp.
void TakeEdit(const Prop& row, const QevmsgField& field);
// Takes an edited item into the holder of its row; false when the table has no row of its key.
bool TakeEdit(const std::vector<Prop>& rows, const QevmsgField& field);
// Takes the rows marked for a paste (those whose `base` is as given) from a copied node.
void PasteRows(const std::vector<Prop>& rows, const QevmsgField& from, int withSeries, bool base = false);
// Renders the rows of one group of the table into a sink's group.
void RenderRows(PageSink& sink, void* group, const std::vector<Prop>& rows, const wchar_t* label, QevmsgField& item,
                QevmsgAttr* attrs);

// The clamp of a size edited on a page.
inline std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace dtool

// The base of the tools that keep their own item keys and show a page made from rows.
class GraphDToolPaged : public GraphDTool {
 public:
  using GraphDTool::GraphDTool;

  // The tool's stored properties: its page and its table over this tool's holders.
  virtual dtool::Props Properties() = 0;
  // The tool's page as data.
  dtool::Page PageRows() const;
  // Renders the page (and the "Context" group when the page has one) into a sink.
  void RenderPageTo(dtool::PageSink& sink, void* parent);
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  int Copy2Clipboard() override { return GraphDTool::Copy2Clipboard(m_type.c_str(), m_nodeItem); }
  using GraphDTool::Copy2Clipboard;
  // The whole item's keys by name (the tool's own and, failing that, the base's); throws a
  // Zypevent* for a missing key or a type mismatch, naming the tool's class.
  void UpdateGridProp(const wchar_t* name, const QevmsgData& value) override;
  // An edit of the page: a row's item comes back marked by the tool's attribute (or unmarked, for
  // a row of the tool's own the page does not mark); anything else is the base's.
  int UpdateGridProps(const QevmsgField& field, DWORD mask) override;
  // A pasted copy of a tool of a kind PasteTypes names: the rows marked for a paste, then the base's.
  void PasteGridProps(QevmsgField& tree, int withSeries) override;

 protected:
  // The base's two pens as page rows of the "Cosmetics" group (marked by the tool's attribute or not).
  std::vector<dtool::Prop> PenRows(const wchar_t* draw, const wchar_t* edit, bool attribute);
  // The base's orphan brush as a row of the "Cosmetics" group (null: not on the page).
  dtool::Prop OrphanRow(const wchar_t* group, bool attribute = true);
  // Declares and binds the table's own keys in the tool's item.
  void DeclareProps();
  // Takes the rows marked for a paste from a copied tree.
  void PasteProps(const QevmsgField& from, int withSeries);
  // Takes the rows marked for a whole-tool paste and marks the pasted texts; 1.
  int PasteWhole(const QevmsgField& tree);
  // The copies of tools whose properties this one pastes (its own type).
  virtual std::vector<const wchar_t*> PasteTypes() const { return {m_type.c_str()}; }
  // Declares the tool's item with its type attribute and marks a new tool declared.
  void DeclareTool(QevmsgField& node, const wchar_t* attribute);
  // Declares the view record (keeping a stored one) and brings it into the current layout; the
  // holder is bound to it. The result is kept for MarkConverted.
  template <typename Record>
  void DeclareView(Zypc_vBlob<Record>& view, const wchar_t* key, std::uint32_t oldSize,
                   const std::function<void(const unsigned char*, unsigned char*)>& convert) {
    QevmsgField item = m_nodeItem.DeclareItem(key, view);
    m_viewLoad = dtool::LoadView(item, sizeof(Record), oldSize, convert, m_tag, key);
    view.Bind(m_nodeItem.SelectObject(key));
  }
  // After the base keys are bound: TagState bit 1 for a converted record; the backup copy.
  void FinishDeclare();
  // Takes a key of a pasted or copied tree into a holder when the tree has it.
  template <typename H>
  static void TakeFrom(const QevmsgField& tree, const wchar_t* key, H& holder) {
    QevmsgField f = tree.SelectObject(key);
    if (f.IsVoid()) return;
    H copy;
    copy.Bind(f);
    holder = copy.Get();
  }
  template <typename H>
  static void TakeValue(const QevmsgField& f, H& holder) {
    H copy;
    copy.Bind(f);
    holder = copy.Get();
  }
  // Throws the error of a whole-tool paste of another kind.
  [[noreturn]] void ThrowPaste(const wchar_t* module, const wchar_t* message);
  // The tool's class name for its error modules.
  virtual const wchar_t* ClassName() const = 0;
  QevmsgAttr* PageAttrs();
  // A mode-1 hit in the object rectangle posts the address; other hits are the tool's.
  int UrlHit(const CPoint& p, const std::wstring& url);
  bool InObjectRect(const CPoint& p) const;
  // Draws the grab handles in the edit pen, clipped to the form.
  void Handles(CDC* dc, std::initializer_list<CPoint> points, int radius = 0);

  dtool::ViewLoad m_viewLoad = dtool::ViewLoad::Current;
  QevmsgField m_pageAttrNode;
};

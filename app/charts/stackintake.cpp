/*
 * Prepares what a chart tab takes in from outside and supplies the fallback services behind it.
 * The text helpers choose the key for a dropped data set and fill address templates with
 * percent-encoded values. The plain services pick nothing, report dialogs and runners that are not
 * installed, and pass on web addresses only. Callers reach whichever services are installed
 * through one shared pointer, which SetStackServices switches.
 */
#include "app/charts/stackintake.h"

#include <cwctype>

#include "charts/model/axisdropdlg.h"
#include "charts/model/ohlcvsdset.h"
#include "halvex/event.h"
#include "uihelpers/apphelpers.h"
#include "platform/text.h"

namespace charts {

namespace {

// Replaces every occurrence of the key (any case); the text put in is never searched again.
void ReplaceNoCase(std::wstring& text, const std::wstring& key, const std::wstring& by) {
  // Hits are found in the lowered copy but cut from the original text, so both must have the same
  // length. The key must not be empty, or the search would never move on.
  const std::wstring k = plat::to_lower(key);
  std::wstring out;
  std::wstring low = plat::to_lower(text);
  std::size_t at = 0;
  for (std::size_t hit; (hit = low.find(k, at)) != std::wstring::npos; at = hit + k.size())
    out.append(text, at, hit - at).append(by);
  out.append(text, at, std::wstring::npos);
  text = std::move(out);
}

StackServices g_plain;
StackServices* g_services = &g_plain;

}  // namespace

const wchar_t* PostedDataSetKey(QevmsgField& item) {
  // A chart item without the mode attribute counts as a single-set chart. Mode 3 gives
  // "DSetRatioPath"; modes 1 and 5 give "DataSetPath".
  QevmsgField mode = item.r_Attr().SelectItem(L"$OHLCvsratio");
  if (mode.IsVoid()) return L"DataSetPath";
  const std::int64_t m = mode.c_data().c_int64();
  return m >= 2 && m <= 4 ? L"DSetRatioPath" : L"DataSetPath";
}

// Works in two steps: the text becomes UTF-8 bytes, then each byte outside the unreserved set
// becomes %XX. A "&" comes out as %26, so a value cannot start a new query parameter.
std::wstring PercentEncodeValue(const std::wstring& value) {
  std::string utf8;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(value[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < value.size()) c = 0x10000 + ((c - 0xD800) << 10) + (value[++i] - 0xDC00);
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: U+00E9 gives C3 and A9, which end up as %C3%A9.
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three-byte form: U+20AC gives E2, 82 and AC.
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  static const wchar_t* const kHex = L"0123456789ABCDEF";
  std::wstring out;
  // The byte must be unsigned: a negative char would make b >> 4 a negative index into kHex.
  for (unsigned char b : utf8) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += static_cast<wchar_t>(b);
    } else {
      out += L'%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::wstring SubstituteAiAddress(const std::wstring& tmpl, const std::wstring& code, const std::wstring& exchange) {
  std::wstring url = tmpl;
  // Without a code the template goes back untouched, with both placeholders still in it.
  if (code.empty()) return url;
  // the values come from stores other people may have made: they must not change the address
  ReplaceNoCase(url, L"<stockcode>", PercentEncodeValue(code));
  // The code put in above cannot form a new "<exchange>", since encoding turns "<" into %3C. An
  // empty exchange simply removes the placeholder.
  if (plat::to_lower(url).find(L"exchange") != std::wstring::npos) ReplaceNoCase(url, L"<exchange>", PercentEncodeValue(exchange));
  return url;
}

// --- the plain services ----------------------------------------------------------------------------

bool StackServices::PickAttachmentItem(wxWindow*, const std::list<std::wstring>&, QevmsgField&, std::wstring&) {
  return false;
}

bool StackServices::ConfirmAxisDrop(wxWindow* owner, GraphOHLCvsDSet* current, int dropType, const std::wstring& path) {
  // An axis without a set gets a temporary one, so that the dialog has a target; it is released
  // below whatever the answer. If none can be made, the dialog is not shown and the drop counts as
  // not confirmed.
  GraphOHLCvsDSet* scratch = current ? nullptr : GraphOHLCvsDSet::Factory(L"DSet");
  GraphAxisDragDropDlg dlg(owner);
  dlg.m_pTarget = current ? current : scratch;
  dlg.m_nDropType = dropType;
  dlg.m_strDropPath = path;
  const bool confirmed = dlg.m_pTarget && dlg.DoModal() == 1;
  if (scratch) scratch->Release();
  return confirmed;
}

int StackServices::RunModelTradeDialog(wxWindow*, QevmsgField&, const ModelTradePreset&) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CWSTradeCreateModelDlg")
      ->Message(L"The modelled-trade dialog is not installed")
      ->Throw();
  return 2;
}

int StackServices::RunAiURLsDialog(wxWindow*, QevmsgField&, const std::wstring&, std::uint32_t, std::uint32_t) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"CManageAiURLsDlg")
      ->Message(L"The Ai URL's dialog is not installed")
      ->Throw();
  return 2;
}

// Declares the two nested nodes and returns the inner one; this plain version adds no templates.
QevmsgField StackServices::AiRepository(QevmsgField& viewConfig) {
  QevmsgField dlg(viewConfig.r_Attr().DeclareItem(L"CManageAiURLsDlg", QevmsgData(std::int32_t{0})));
  return QevmsgField(dlg.DeclareItem(L"AiURLs", QevmsgData(std::int32_t{0})));
}

// Unlike the dialogs above, the failure is not thrown: it is left as the last event, and 0 tells
// the caller to look there.
int StackServices::RunAdvisor(CStackView&, GraphCStack&, const std::string&) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ExpertAdvisor_RunScript")
      ->Message(L"Python automation is not installed")
      ->SetLast();
  return 0;
}

bool StackServices::Elevated() { return IsRunAsAdministrator() != 0; }

bool StackServices::OpenAddress(const std::wstring& url, Asker&, const std::wstring& module) {
  if (!CWndApp_IsWebAddress(url.c_str())) {
    // Module and address go in as arguments of "%s", because an address may itself hold percent
    // signs that would be read as format codes.
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"%s", module.c_str())
        ->Message(L"%s", url.c_str())
        ->Message(L"Address is not a web address")
        ->Advice(L"Only http and https addresses are opened")
        ->Cancel(true);
    return false;
  }
  return CWndApp_PostHtmlURL(url.c_str(), 0) != 0;
}

StackServices& TheStackServices() { return *g_services; }
// The pointer is kept, not owned: installed services must live until they are replaced. Null
// brings the plain services back, which keeps TheStackServices from ever returning a null
// reference.
void SetStackServices(StackServices* services) { g_services = services ? services : &g_plain; }

}  // namespace charts

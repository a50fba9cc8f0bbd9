/*
 * Runs the bulk merge without any window: it opens the source file, keeps the position selected in
 * each store and merges data sets that share a name. PopulateSource opens, loads and validates the
 * file before m_src is set; once both positions are set, OnBnClickedMerge pairs the sets and hands
 * each pair to MergeSet. A destination must be attached first, or CanMerge stays false. Reloading
 * the source clears its position, because a position means nothing in another store.
 */
#include "dialogs/merge/bulkmerge.h"

#include <vector>

#include "datastore/TavrinDStore.h"
#include "dialogs/merge/incomingtree.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace {

// Either marker is enough, so a source set marked OHLCv can merge into a destination set marked
// $OHLCvs.
bool IsSet(const QevmsgField& n) { return n.r_Attr().Exists(L"OHLCv") || n.r_Attr().Exists(L"$OHLCvs"); }

// The data sets at or below a node: the node itself when it is one, else depth first through
// folders, in store order.
void SetsUnder(const QevmsgField& n, std::vector<QevmsgField>& out, int depth) {
  const QevmsgDesc& d = n.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
    QevmsgField c = d.GetAt(i);
    // The folder marker is tested first, so a node with both kinds of marker is searched, not
    // merged. Data sets are not searched for further sets.
    if (c.r_Attr().Exists(L"$Folder")) {
      // Bounds the recursion. A source was already held to kIncomingDepth, 48 levels, so this
      // limit can only cut short a destination tree.
      if (depth < 64) SetsUnder(c, out, depth + 1);
    } else if (IsSet(c)) {
      out.push_back(c);
    }
  }
}
std::vector<QevmsgField> SetsUnder(const QevmsgField& top) {
  std::vector<QevmsgField> out;
  if (!top.IsField()) return out;
  if (IsSet(top))
    out.push_back(top);
  else
    SetsUnder(top, out, 0);
  return out;
}

}  // namespace

CZURezavBulkMergeDlg::CZURezavBulkMergeDlg(const QevmsgField& node, wxWindow* parent, Asker* asker)
    : m_parent(parent), m_asker(asker ? *asker : MessageBoxAsker()) {
  QevmsgField n(node);
  // Without a usable node the settings stay unseated, which is why later uses test IsField first.
  if (!n.IsField()) return;
  m_settings.Seat(n.r_Attr().DeclareItem(L"CZURezavBulkMergeDlg"));
  // an older layout kept the file name among the block's attributes
  if (m_settings.r_Attr().Exists(L"Filename")) {
    // A name already in the new place wins; the old attribute is deleted either way, so the move
    // happens once.
    if (!m_settings.r_Desc().Exists(L"Filename"))
      m_settings.r_Desc().PushBack(m_settings.r_Attr().SelectItem(L"Filename"));
    m_settings.r_Attr().Delete(L"Filename");
  }
}

CZURezavBulkMergeDlg::~CZURezavBulkMergeDlg() = default;  // the source closes unsaved

int CZURezavBulkMergeDlg::AttachZURezavMsgMgr(ZypmsgMgr* destination) {
  m_dst = destination;
  return 1;
}

void CZURezavBulkMergeDlg::OnInitDialog() {
  boxes = {true, true, true, true};
  sourceLabel.clear();
  destinLabel.clear();
  // A name set beforehand, as DoModal does with its argument, takes precedence over the stored
  // one.
  if (m_filename.empty() && m_settings.IsField() && m_settings.r_Desc().Exists(L"Filename"))
    SetFilename(m_settings.r_Desc().SelectItem(L"Filename").c_wstr());
  PopulateSource();
}

bool CZURezavBulkMergeDlg::PopulateSource() {
  static const wchar_t* kModule = L"CZURezavBulkMergeDlg::PopulateSource";
  // Cleared before anything can fail, so after a failed open CanMerge is false and no old source
  // remains.
  m_source = 0;
  m_src.reset();
  if (m_filename.empty()) return false;
  return Zypevent_Guard(kModule, [&] {
    const std::filesystem::path file(plat::to_utf8(m_filename));
    std::unique_ptr<ZypmsgMgr> src(ZypmsgMgr::OpenOrOffer(file, [&](const std::wstring& question) {
      return m_asker.Ask(m_filename, question, AskButtons::YesNo, AskIcon::Warning) == AskAnswer::Yes;
    }));
    if (!src) {
      // An event already pending from the open is thrown as it is, keeping its detail; the general
      // message is made only when there is none.
      Zypevent* e = Zypevent::GetZypevent();
      (e ? e : Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"Cannot open %s", m_filename.c_str()))
          ->Throw();
    }
    src->ClearPaging();
    if (!src->LoadAll()) Zypevent::ThrowZypevent();
    qvs::ValidateIncomingTree(*src, qvs::Incoming::MergeSource, kModule);
    // Ownership passes to the member only after validation, so a refused file is closed here and
    // never becomes the source.
    m_src = std::move(src);
  }) && m_src != nullptr;
}

bool CZURezavBulkMergeDlg::MergeSet(QevmsgField& dst, QevmsgField& src) {
  static const wchar_t* kKeys[] = {L"DSetName",      L"StockHPageURL", L"StockWikiURL", L"StockBlog1URL",
                                   L"StockBlog2URL", L"StockStat1URL", L"StockStat2URL"};
  bool changed = false;
  // The name and web addresses are copied only when the destination set has a nonzero Overwrite
  // attribute; the days below are merged regardless.
  const QevmsgField overwrite = dst.r_Attr().SelectObject(L"Overwrite");
  if (overwrite.IsField() && overwrite.c_int() != 0) {
    for (QevmsgField* n : {&dst, &src})
      if (!n->r_Attr().Exists(L"DSetName")) QevmsgRefactor_Rename(n->r_Attr(), L"StockName", L"DSetName");
    for (const wchar_t* key : kKeys) {
      const QevmsgField from = src.r_Attr().SelectObject(key);
      if (!from.IsField() || std::wstring(from.c_wstr()).empty()) continue;  // never clears a value
      QevmsgField to = dst.r_Attr().DeclareItem(key, from.c_data());
      if (std::wstring(to.c_wstr()) != from.c_wstr()) {
        to.SetData(from.c_data());
        changed = true;
      }
    }
  }
  // the destination's days in memory first; then field by field, placeholders never winning
  ZypmsgMgr* store = dst.GetStore();
  // Must precede the snapshot below: days paged in after it would raise the node count and pass
  // for merged ones.
  if (store) store->PageIn(dst.GetZypos());
  const std::uint64_t before = dst.CountNodes();
  const std::wstring text = dst.ToText(0);
  dst.r_Desc().SetPermissions(4, 0);
  QVStore_MergeOHLCvsItems(dst, src, L'Y', 1);
  if (dst.CountNodes() != before || dst.ToText(0) != text) changed = true;
  if (changed && store) store->PageState(dst, kZypPageModified | kZypPageLoaded, 0);
  return changed;
}

int CZURezavBulkMergeDlg::OnBnClickedMerge() {
  static const wchar_t* kModule = L"CZURezavBulkMergeDlg::OnBnClickedMerge";
  int changed = 0;
  sourceLabel.clear();
  destinLabel.clear();
  if (!CanMerge()) return 0;
  Zypevent_Guard(kModule, [&] {
    if (!m_dst->IsField(m_destin) || !m_src->IsField(m_source)) return;
    const QevmsgField destTop(m_dst->Zypos2Object(m_destin));
    const QevmsgField srcTop(m_src->Zypos2Object(m_source));
    const std::vector<QevmsgField> sources = SetsUnder(srcTop);
    // Each destination set takes the first source set of its name. If AAA lies in two destination
    // folders, both receive the same source AAA.
    for (QevmsgField dst : SetsUnder(destTop)) {
      for (QevmsgField src : sources) {
        if (std::wstring(src.c_name()) != dst.c_name()) continue;  // letter case counts
        if (boxes[0] && MergeSet(dst, src)) {
          ++changed;
          // Overwritten for each changed pair, so the labels end up naming the last one; with no
          // change they stay empty.
          sourceLabel = Qevmsg_GetPath(src);
          destinLabel = Qevmsg_GetPath(dst);
        }
        break;
      }
    }
  });
  return changed;
}

void CZURezavBulkMergeDlg::OnOK() {
  // An empty name leaves the stored one untouched.
  if (!m_filename.empty() && m_settings.IsField()) m_settings.r_Desc().DeclareItem(L"Filename", QevmsgData(m_filename), 1);
}

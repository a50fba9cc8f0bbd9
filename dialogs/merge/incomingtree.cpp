/*
 * Checks a tree from outside against the kind it is said to be and throws at the first mismatch.
 * ValidateIncomingTree tests the root's name and value, then the top nodes of a market file, then
 * walks the whole tree for depth, names and clashing siblings. Each error starts in Raise with the
 * caller's module name. A normal return is the only sign that the tree was accepted.
 */
#include "dialogs/merge/incomingtree.h"

#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "datastore/storenames.h"
#include "halvex/event.h"
#include "platform/text.h"

namespace qvs {
namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) { return plat::iequals(a, b); }
bool Has(const QevmsgObject& node, const wchar_t* marker) {
  return QevmsgField(node).r_Attr().Exists(marker);
}
// Only creates the event; control leaves at the Throw that ends each chain, so a chain without it
// would carry on with the refused tree.
Zypevent* Raise(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

}  // namespace

void ValidateIncomingTree(const QevmsgField& root, Incoming kind, const wchar_t* module) {
  if (!root.IsField()) Raise(module)->Message(L"Import file holds no tree")->Throw();
  const std::wstring name = root.c_name();
  // The value is read as text only when its type says it is text.
  const std::wstring value = hvx::IsTextType(root.c_type()) ? root.c_wstr() : L"";
  switch (kind) {
    case Incoming::MarketFile:
    case Incoming::OHLCvsFile:
      // Both kinds share this root name, so the value tests that follow are what tells them apart.
      // Letter case is ignored in both.
      if (!SameNoCase(name, L"DIRerididad")) Raise(module)->Message(L"Import file not Datastore compatible")->Throw();
      if (kind == Incoming::MarketFile && !SameNoCase(value, L"Market-OHLCvs"))
        Raise(module)->Message(L"Import file not Market-OHLCvs compatible chunk")->Throw();
      if (kind == Incoming::OHLCvsFile && !SameNoCase(value, L"Market-Folder-OHLCvs"))
        Raise(module)->Message(L"Import file not Market-Folder-OHLCvs compatible chunk")->Throw();
      break;
    case Incoming::DatasetFile:
      if (!SameNoCase(name, L"Kelmws"))
        Raise(module)->Message(L"Dataset import file not Vantelo Data Store compatible")->Throw();
      if (!SameNoCase(value, L"ZURezav"))
        Raise(module)->Message(L"Dataset import file not .Kelm#Dataset compatible chunk")->Throw();
      break;
    case Incoming::Clipboard:
      if (!SameNoCase(name, L"QVStore"))
        Raise(module)->Message(L"Clipboard block is not a Vantelo Data Store item")->Throw();
      break;
    // No demand on the root here; a merge source is judged by the walk below alone.
    case Incoming::MergeSource: break;
  }
  if (kind == Incoming::MarketFile) {
    const QevmsgDesc& d = root.r_Desc();
    for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
      const QevmsgField m = d.GetAt(i);
      // A node needs both markers. A market file without any nodes passes this loop.
      if (!m.IsItem() || !Has(m, L"$Market") || !Has(m, L"$Folder"))
        Raise(module)->Message(L"Attempt to import non-Market dataset into Market structure")
            ->Message(L"Item[%s]", m.c_name())
            ->HResult(0, nullptr)
            ->Throw();
    }
  }
  // the whole tree, without recursion: a hostile file may nest without end
  struct Frame {
    QevmsgField node;
    int depth;
  };
  std::vector<Frame> work{{root, 0}};
  while (!work.empty()) {
    // Taken from the end, so later siblings are visited first and the fault reported need not be
    // the first one in file order.
    Frame f = std::move(work.back());
    work.pop_back();
    // The root is at depth 0, so a node at 48 passes and one at 49 is refused. Testing before the
    // children are pushed stops the walk right there.
    if (f.depth > kIncomingDepth)
      Raise(module)->Message(L"Import tree nested deeper than %i levels", kIncomingDepth)
          ->Message(L"%s", Qevmsg_GetPath(f.node).c_str())
          ->Advice(L"The file is damaged or not an export of a Vantelo Data Store")
          ->Throw();
    // The root is exempt, its name having been judged by kind above, and nodes that are not items
    // are not held to the naming rule.
    if (f.depth > 0 && f.node.IsItem()) {
      std::wstring why;
      if (!IsSafePathName(f.node.c_name(), &why))
        Raise(module)->Message(L"Import item name[%s] cannot name a file or folder: %s", f.node.c_name(), why.c_str())
            ->Message(L"%s", Qevmsg_GetPath(f.node).c_str())
            ->Advice(L"Nothing was imported")
            ->Throw();
    }
    const QevmsgDesc& d = f.node.r_Desc();
    // Made anew for each parent, so equal names in different folders never clash.
    std::map<std::wstring, std::wstring> seen;  // lower case to the first spelling
    for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
      QevmsgField c = d.GetAt(i);
      if (c.IsItem()) {
        const std::wstring cn = c.c_name();
        auto [at, fresh] = seen.emplace(plat::to_lower(cn), cn);
        // emplace hands back the earlier entry when the key is taken. AAA followed by aaa share
        // the key aaa but differ in spelling and are refused; AAA twice is let through.
        if (!fresh && at->second != cn)
          Raise(module)->Message(L"Import items [%s] and [%s] differ only by letter case", at->second.c_str(), cn.c_str())
              ->Message(L"%s", Qevmsg_GetPath(f.node).c_str())
              ->Advice(L"They would share one file or folder; nothing was imported")
              ->Throw();
      }
      work.push_back({c, f.depth + 1});
    }
  }
}

}  // namespace qvs

// Upgrade steps, lookups and small helpers over trees.
#include <cstdarg>
#include <cwchar>

#include "halvex/event.h"
#include "halvex/holders.h"
#include "halvex/src/node.h"
#include "halvex/src/store_ctx.h"
#include "halvex/store.h"
#include "halvex/tree.h"
#include "platform/text.h"

using hvx::Live;
using hvx::Node;

bool g_bZypmsg_AssertValid = false;

namespace hvx {
QevmsgData HolderCoerce(const QevmsgData& v, std::uint8_t type) {
  if (v.c_type() == type) return v;
  switch (type) {
    case kBool: return QevmsgData::Bool(v.c_int64() != 0);
    case kInt32: return QevmsgData(v.c_int());
    case kUInt32: return QevmsgData(v.c_uint());
    case kInt64: return QevmsgData(v.c_int64());
    case kUInt64: return QevmsgData(v.c_uint64());
    case kDouble: return QevmsgData(v.c_double());
    default:
      if (IsTextType(type)) return QevmsgData(v.ToString(), type);
      if (IsBinaryType(type)) {
        QevmsgData d;
        if (IsBinaryType(v.c_type())) d.Assign(type, v.data(), v.c_size());
        return d;
      }
      QevmsgData d;
      d.Assign(type, nullptr, 0);
      return d;
  }
}
}  // namespace hvx

QevmsgField QevmsgField_SERIALISE(QevmsgField& tree, const wchar_t* name, const QevmsgData& value, int,
                                  const wchar_t* description) {
  QevmsgField item = tree.r_Desc().PushBack(name, value);
  if (description && !item.IsVoid()) item.r_Attr().DeclareItem(L"Dsc", QevmsgData(description), 1);
  return item;
}

int Qevmsg_fwprintf(FILE* f, const wchar_t* fmt, ...) {
  if (!f || !fmt) return -1;
  va_list ap;
  va_start(ap, fmt);
  std::wstring w = plat::vwformat(fmt, ap);
  va_end(ap);
  std::string u = plat::to_utf8(w);
  return static_cast<int>(std::fwrite(u.data(), 1, u.size(), f));
}

bool ZypmsgData_var(const QevmsgField& node, QevmsgVariant& out) {
  if (node.IsVoid()) {
    out = std::monostate{};
    return false;
  }
  const QevmsgData& d = node.c_data();
  switch (d.c_type()) {
    case hvx::kEmpty: out = std::monostate{}; break;
    case hvx::kBool: out = d.c_int() != 0; break;
    case hvx::kInt8: case hvx::kInt16: case hvx::kInt32: out = d.c_int(); break;
    case hvx::kUInt8: case hvx::kUInt16: case hvx::kUInt32: out = d.c_uint(); break;
    case hvx::kFloat: case hvx::kDouble: out = d.c_double(); break;
    default:
      if (d.IsText())
        out = std::wstring(d.c_wstr(), d.c_wlen());
      else if (hvx::IsBinaryType(d.c_type()))
        out = std::vector<std::uint8_t>(d.data(), d.data() + d.c_size());
      else
        out = d.ToString();
  }
  return true;
}

int ZypmsgData_var(QevmsgField& node, const QevmsgVariant& in) {
  if (node.IsVoid()) {
    hvx::Fail(L"ZypmsgData_var", L"Void node");
    return 0;
  }
  std::uint8_t type = node.c_type();
  QevmsgData v;
  if (std::holds_alternative<bool>(in))
    v = QevmsgData::Bool(std::get<bool>(in));
  else if (std::holds_alternative<std::int32_t>(in))
    v = QevmsgData(std::get<std::int32_t>(in));
  else if (std::holds_alternative<std::uint32_t>(in))
    v = QevmsgData(std::get<std::uint32_t>(in));
  else if (std::holds_alternative<double>(in))
    v = QevmsgData(std::get<double>(in));
  else if (std::holds_alternative<std::wstring>(in))
    v = QevmsgData(std::get<std::wstring>(in), hvx::IsTextType(type) ? type : static_cast<std::uint8_t>(hvx::kWText2));
  else if (std::holds_alternative<std::vector<std::uint8_t>>(in)) {
    const auto& b = std::get<std::vector<std::uint8_t>>(in);
    v = QevmsgData::Bytes(b.data(), b.size());
  }
  // keep the stored type where the value converts to it
  if (type != hvx::kEmpty && v.c_type() != type) {
    bool convertible = (hvx::IsNumberType(type) && hvx::IsNumberType(v.c_type())) ||
                       (hvx::IsTextType(type)) || (hvx::IsBinaryType(type) && hvx::IsBinaryType(v.c_type()));
    if (!convertible) {
      hvx::Fail(L"ZypmsgData_var", L"Value of type %u does not fit item \"%s\" of type %u", v.c_type(),
                node.c_name(), type);
      return 0;
    }
    v = hvx::HolderCoerce(v, type);
  }
  return node.SetData(v) ? 1 : 0;
}

int QevmsgData_var(ZypmsgMgr* store, std::uint64_t pos, const QevmsgVariant& in) {
  if (!store) return 0;
  QevmsgField f = store->Zypos2Field(pos);
  if (f.IsVoid()) {
    hvx::Fail(L"QevmsgData_var", L"Position %llu is not a node of the store", (unsigned long long)pos);
    return 0;
  }
  return ZypmsgData_var(f, in);
}

int QevmsgRefactor_Rename(QevmsgList& list, const wchar_t* oldName, const wchar_t* newName) {
  int count = 0;
  for (std::uint32_t i = 0, n = list.GetCount(); i < n; ++i) {
    QevmsgField f = list.GetAt(i);
    if (f.IsItem() && plat::iequals(f.c_name(), oldName ? oldName : L"")) {
      f.c_name(newName, 0);
      ++count;
    }
  }
  return count;
}
int QevmsgRefactor_Rename(QevmsgField& node, const wchar_t* oldName, const wchar_t* newName) {
  return QevmsgRefactor_Rename(node.r_Desc(), oldName, newName);
}
int QevmsgRefactor_Delete(QevmsgField& node, const wchar_t* name) { return node.r_Desc().Delete(name); }
int QevmsgRefactor_Delete(QevmsgList& list, const wchar_t* name) { return list.Delete(name); }

int QevmsgRefactor_Move(QevmsgField& node, const wchar_t* name) {
  QevmsgObject a = node.r_Attr().SelectObject(name);
  if (a.IsVoid()) return 0;
  QevmsgField attr(a);
  QevmsgField child = node.r_Desc().DeclareItem(name, attr.c_data(), 1);
  child.r_Attr() += attr.r_Attr();
  attr.Drop();
  return 1;
}

int QevmsgRefactor_DeleteFromParents(QevmsgField& node, const wchar_t* name) {
  int count = 0;
  // Seat, not assignment: assigning a parent to the cursor would copy its content over the node
  // the cursor stands on.
  for (QevmsgField p(node.GetParent()); !p.IsVoid(); p.Seat(p.GetParent())) {
    count += p.r_Desc().Delete(name);
    count += p.r_Attr().Delete(name);
    if (!p.HasParent()) break;
  }
  return count;
}

int QevmsgRefactor_DeleteWithQualAttributes(QevmsgField& node, const wchar_t* marker, const wchar_t* marker2) {
  int count = 0;
  QevmsgDesc& d = node.r_Desc();
  for (std::uint32_t i = 0; i < d.GetCount();) {
    QevmsgField c = d.GetAt(i);
    bool hit = c.IsItem() && marker && c.r_Attr().Exists(marker) && (!marker2 || c.r_Attr().Exists(marker2));
    if (hit) {
      d.DeleteAt(i);
      ++count;
    } else {
      ++i;
    }
  }
  return count;
}

int QevmsgRefactor_DataType(QevmsgField& node, const wchar_t* name, const QevmsgData& value) {
  QevmsgObject o = node.r_Desc().SelectObject(name);
  if (o.IsVoid()) return 0;
  QevmsgField f(o);
  if (f.c_type() == value.c_type()) return 0;
  const QevmsgData& cur = f.c_data();
  if (hvx::IsNumberType(cur.c_type()) && hvx::IsNumberType(value.c_type()))
    f.SetData(hvx::HolderCoerce(cur, value.c_type()));
  else
    f.SetData(value);
  return 1;
}

int QevmsgRefactor_CastDataType(QevmsgField& node, const wchar_t* name, std::uint8_t type) {
  QevmsgObject o = node.r_Desc().SelectObject(name);
  if (o.IsVoid()) return 0;
  QevmsgField f(o);
  if (f.c_type() == type) return 0;
  f.SetData(hvx::HolderCoerce(f.c_data(), type));
  return 1;
}

int ZypmsgAttr_AbsoluteMerge(QevmsgAttr& dst, const QevmsgAttr& src) {
  int count = 0;
  for (std::uint32_t i = 0, n = src.GetCount(); i < n; ++i) {
    QevmsgField s = src.GetAt(i);
    if (!s.IsItem()) continue;
    QevmsgObject o = dst.SelectObject(s.c_name());
    if (o.IsVoid()) {
      dst.PushBack(s);
    } else {
      QevmsgField d(o);
      d = s;
    }
    ++count;
  }
  return count;
}

bool Qevmsg_WildcardMatch(const wchar_t* pattern, const wchar_t* text) {
  if (!pattern || !text) return false;
  std::wstring p = plat::to_lower(pattern), t = plat::to_lower(text);
  std::size_t pi = 0, ti = 0, star = std::wstring::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      mark = ti;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  return pi == p.size();
}

int ZypmsgDesc_WCDelete(QevmsgDesc& list, const wchar_t* wildcard) {
  int count = 0;
  for (std::uint32_t i = 0; i < list.GetCount();) {
    QevmsgField c = list.GetAt(i);
    if (c.IsItem() && Qevmsg_WildcardMatch(wildcard, c.c_name())) {
      list.DeleteAt(i);
      ++count;
    } else {
      ++i;
    }
  }
  return count;
}

bool ZypmsgDesc_Swap(QevmsgDesc& list, std::uint32_t a, std::uint32_t b) { return list.Swap(a, b); }
bool ZypmsgDesc_Swap(QevmsgDesc& list, const QevmsgObject& a, const QevmsgObject& b) {
  int ia = -1, ib = -1;
  for (std::uint32_t i = 0, n = list.GetCount(); i < n; ++i) {
    QevmsgField f = list.GetAt(i);
    if (f.node() == a.node()) ia = static_cast<int>(i);
    if (f.node() == b.node()) ib = static_cast<int>(i);
  }
  if (ia < 0 || ib < 0) {
    hvx::Fail(L"ZypmsgDesc_Swap", L"The nodes are not in the list");
    return false;
  }
  return list.Swap(static_cast<std::uint32_t>(ia), static_cast<std::uint32_t>(ib));
}

int Zypmsg_UpgradeMove(QevmsgField& item, const wchar_t* name) {
  QevmsgObject o = item.r_Desc().SelectObject(name);
  if (o.IsVoid()) return 0;
  QevmsgField child(o);
  QevmsgField attr = item.r_Attr().DeclareItem(child.c_name(), child.c_data(), 1);
  (void)attr;
  child.Drop();
  return 1;
}

int ZypmsgField_AND(QevmsgField& item, const QevmsgField& backup) {
  if (item.IsVoid() || backup.IsVoid()) return 0;
  // pairs of same-named nodes, walked without recursion
  int count = 0;
  std::vector<std::pair<Node*, const Node*>> work{{item.node(), backup.node()}};
  auto match = [&](hvx::NodeVec& dst, const hvx::NodeVec& src) {
    for (const Node* b : src) {
      if (b->kind != hvx::kItemNode) continue;
      if (Node* d = hvx::FindIn(dst, b->name.c_str())) work.emplace_back(d, b);
    }
  };
  while (!work.empty()) {
    auto [n, b] = work.back();
    work.pop_back();
    if (!(n->value == b->value)) {
      n->value = b->value;
      hvx::Touch(n);
      ++count;
    }
    match(n->attrs, b->attrs);
    hvx::EnsureLoaded(n);
    hvx::EnsureLoaded(const_cast<Node*>(b));
    match(n->desc, b->desc);
  }
  return count;
}

std::wstring Qevmsg_GetPath(const QevmsgObject& node) {
  Node* n = node.node();
  if (!Live(n)) return L"";
  std::vector<const hvx::NodeName*> names;
  for (; n; n = n->parent)
    if (!n->parent || n->parent->Stack() != n) names.push_back(&n->name);
  std::wstring path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += L'.';
    path += std::wstring_view(**it);
  }
  return path;
}
std::wstring Qevmsg_GetRootname(const QevmsgObject& node) {
  Node* n = node.node();
  if (!Live(n)) return L"";
  while (n->parent) n = n->parent;
  return n->name.str();
}
QevmsgField Qevmsg_GetRoot(const QevmsgObject& node) { return QevmsgField(node).GetRoot(); }

QevmsgField Qevmsg_FindParentWithAttr(const QevmsgObject& node, const wchar_t* marker) {
  for (Node* n = node.node(); Live(n); n = n->parent)
    if (hvx::FindIn(n->attrs, marker)) return QevmsgField(n);
  return QevmsgField();
}

QevmsgField Qevmsg_FindChildWithAttr(const QevmsgObject& node, const wchar_t* marker) {
  if (node.IsVoid()) return QevmsgField();
  ZypmsgRecurs walk{QevmsgField(node)};
  while (walk.Next(true))
    if (hvx::FindIn(walk.node()->attrs, marker)) return QevmsgField(walk.node());
  return QevmsgField();
}

QevmsgField Qevmsg_FindParentAttr(const QevmsgObject& node, const wchar_t* name) {
  for (Node* n = node.node(); Live(n); n = n->parent)
    if (Node* a = hvx::FindIn(n->attrs, name)) return QevmsgField(a);
  return QevmsgField();
}

bool Qevmsg_IsValidItemname(const wchar_t* name) {
  if (!name) return false;
  std::size_t len = std::wcslen(name);
  if (len == 0 || len > 255) return false;
  if (name[0] == L' ' || name[len - 1] == L' ') return false;
  for (std::size_t i = 0; i < len; ++i) {
    wchar_t c = name[i];
    if (c < 32 || c == 127) return false;
    if (std::wcschr(L".\\/:*?\"<>|", c)) return false;
  }
  return true;
}

std::wstring GuidToString(const GUID& g) {
  return plat::wformat(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                       g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                       g.Data4[7]);
}

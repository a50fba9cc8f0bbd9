// ZyModel: a trading-model script books modelled trades in a model file attached to the workspace.
// The model pane files and books each trade in the call and the answer says what happened.
//
// Attachment handles are pane ids; account handles are ids of records made by AccountOpen, which
// live until the run that made them ends or their pane closes.
#include <Python.h>

#include <cmath>
#include <map>

#include "app/portfolio/foliopane.h"
#include "app/scripting/zymodules.h"
#include "charts/controls/chartctrl.h"
#include "charts/controls/graphcstack.h"
#include "charts/markups/graphmarkuptrades.h"
#include "charts/model/graphform.h"
#include "dialogs/portfolio/foliotree.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"

using namespace zypy;

namespace {

// Built on first use. A std::map keeps its elements in place when others are added or erased, so a
// pointer from FindAccount holds until that very record is erased.
std::map<std::int64_t, tagPYCB_Account>& Accounts() {
  static std::map<std::int64_t, tagPYCB_Account> table;
  return table;
}
// The counter only goes up, so a handle kept from an earlier run cannot come to name a newer
// record.
std::int64_t g_nextAccount = 0x4D0AC0000001LL;

// The live record of a handle; a record of an ended run or a closed pane is dropped.
tagPYCB_Account* FindAccount(std::int64_t handle) {
  auto it = Accounts().find(handle);
  if (it == Accounts().end()) return nullptr;
  tagPYCB_Account& r = it->second;
  // The pane is looked up again by its id and compared with the stored pointer before anyone uses
  // that pointer. A closed pane gives no match, so callers that got a record may use r->pane.
  if (r.run != RunSerial() || CWSModelView::FromId(r.attachment) != r.pane) {
    Accounts().erase(it);
    return nullptr;
  }
  return &r;
}

// Records of runs that are over go before a new one is made.
void DropEnded() {
  // Only AccountOpen calls this, so records of a finished run can stay in the table until the next
  // open or until someone looks them up. erase answers the following element, which is why only
  // the other branch advances the iterator.
  const std::uint64_t run = RunSerial();
  for (auto it = Accounts().begin(); it != Accounts().end();)
    if (it->second.run != run || !CWSModelView::FromId(it->second.attachment))
      it = Accounts().erase(it);
    else
      ++it;
}

CWSModelView* Pane(long long handle) { return CWSModelView::FromId(handle); }

// A missing model is an ordinary answer here, "noModel", so a script can ask first and avoid the
// error that AttachmentOpen raises for the same name.
PyObject* AttachmentSummary(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyModel_AttachmentSummary", &name)) return nullptr;
  return PyUnicode_FromString(CWSModelView::FindAttached(Wide(name)) ? "exists" : "noModel");
}

PyObject* AttachmentOpen(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyModel_AttachmentOpen", &name)) return nullptr;
  CWSModelView* pane = CWSModelView::FindAttached(Wide(name));
  if (!pane) return Fail("ZyModel_AttachmentOpen() Attachment does not exist");
  // No record is made: the handle is the pane's own id and is not tied to a run, unlike an account
  // handle.
  return PyLong_FromLongLong(pane->PaneId());
}

PyObject* AccountSummary(PyObject*, PyObject* args) {
  long long h = 0;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "Ls:ZyModel_AccountSummary", &h, &name)) return nullptr;
  CWSModelView* pane = Pane(h);
  if (!pane) return Fail("ZyModel_AccountSummary() Invalid attachment handle");
  // Set before the guarded call, so that a lookup which breaks off still gives the script a
  // string, "error", where the other functions return null and raise.
  const char* answer = "error";
  Zypevent_Guard(L"ZyModel_AccountSummary", [&] { answer = pane->PYCB_ModelFindAccount(Wide(name)) ? "exists" : "noAccount"; });
  return PyUnicode_FromString(answer);
}

// Collects what later calls need, so that they can work from the handle alone. An account that is
// not found still gets a handle, with position 0, and the trade functions pass that position on to
// the pane.
PyObject* AccountOpen(PyObject*, PyObject* args) {
  long long h = 0;
  const char *name = nullptr, *code = nullptr, *tag = nullptr;
  if (!PyArg_ParseTuple(args, "Lsss:ZyModel_AccountOpen", &h, &name, &code, &tag)) return nullptr;
  CWSModelView* pane = Pane(h);
  if (!pane) return Fail("ZyModel_AccountOpen() Invalid attachment handle");
  tagPYCB_Account r;
  // The record is filled inside the guard and stored only after it succeeds, so a failure leaves
  // the table as it was. Returning null relies on the guard having set a Python error.
  if (!Guard("ZyModel_AccountOpen", [&] {
        r.attachment = h;
        r.pane = pane;
        // no existence test: AccountSummary answers that
        r.position = pane->PYCB_ModelFindAccount(Wide(name));
        r.path = pane->PathAt(r.position);
        r.code = Wide(code);
        r.tag = Wide(tag);
        r.run = RunSerial();
      }))
    return nullptr;
  DropEnded();
  r.handle = g_nextAccount;
  g_nextAccount += 0x3F1;
  Accounts()[r.handle] = r;
  return PyLong_FromLongLong(r.handle);
}

enum class Trade { BuyQuantity, BuyValue, SellQuantity, SellValue };

// Shared body of the four trade functions: it parses the arguments, finds the live record, fills a
// trade message and hands it to the pane. `format` must describe a handle and three doubles, in
// the order date, amount, price, because the addresses passed to the parser are fixed.
PyObject* Book(PyObject* args, Trade kind, const char* qname, const char* format) {
  long long h = 0;
  double date = 0, amount = 0, price = 0;
  if (!PyArg_ParseTuple(args, format, &h, &date, &amount, &price)) {
    // The parser's own error is dropped so that the script gets the module's fixed text, whatever
    // was wrong with the arguments.
    PyErr_Clear();
    return Fail(qname, "Invalid parameter list");
  }
  const bool byQuantity = kind == Trade::BuyQuantity || kind == Trade::SellQuantity;
  const bool buy = kind == Trade::BuyQuantity || kind == Trade::BuyValue;
  // Only quantities are rounded: 10.5 shares become 11, while a value of 1000.55 stays as given.
  if (byQuantity) amount = std::round(amount);  // halves away from zero
  tagPYCB_Account* r = FindAccount(h);
  if (!r) return Fail(qname, "Invalid Account handle");
  int answer = 0;
  if (!Guard(qname, [&] {
        QevmsgField t(L"trade");
        // Fields are read back from the message further down, so brokerage, price, quantity and
        // trade value must be put in before the lines that read them.
        auto put = [&](const wchar_t* name, const QevmsgData& v) { t.DeclareItem(name, v, 1); };
        put(folio::kCde, QevmsgData(r->code));
        put(folio::kCpyDsc, QevmsgData(L"Description"));
        put(folio::kCntNum, QevmsgData(L"0000000000"));
        put(folio::kDte, QevmsgData(date));
        put(folio::kTrdTyp, folio::TradeTypeValue(buy ? L'B' : L'S'));
        put(folio::kBrkage, QevmsgData(0.0));
        put(folio::kUntPrc, QevmsgData(price));
        put(folio::kUntPrcBkd, QevmsgData(0.0));
        put(folio::kQty, QevmsgData(byQuantity ? amount : 0.0));
        put(folio::kQtyBkd, QevmsgData(0.0));
        put(folio::kGST, QevmsgData(0.0));
        put(folio::kGSTBkd, QevmsgData(0.0));
        const double brokerage = folio::ReadDouble(t, folio::kBrkage);
        const double trade =
            byQuantity ? folio::ReadDouble(t, folio::kQty) * folio::ReadDouble(t, folio::kUntPrc) : amount - brokerage;
        put(folio::kTrdVal, QevmsgData(trade));
        put(folio::kTrdValBkd, QevmsgData(0.0));
        put(folio::kTotVal, QevmsgData(byQuantity ? brokerage + folio::ReadDouble(t, folio::kTrdVal) : amount));
        if (kind != Trade::SellValue) put(folio::kTotValBkd, QevmsgData(0.0));
        put(L"TrdPoL", QevmsgData(0.0));
        put(L"TrdPoLBkd", QevmsgData(0.0));
        put(folio::kWebRef, QevmsgData(L""));
        put(folio::kComments, QevmsgData(L""));
        put(folio::kUsrTag, QevmsgData(r->tag));
        // Value trades go through the same two pane methods as quantity trades. What tells them
        // apart is the message: quantity 0 with the amount in the total.
        answer = buy ? r->pane->PYCB_ModelBuyQuantity(r->position, t) : r->pane->PYCB_ModelSellQuantity(r->position, t);
      }))
    return nullptr;
  return PyLong_FromLong(answer);
}

PyObject* BuyQuantity(PyObject*, PyObject* args) {
  return Book(args, Trade::BuyQuantity, "ZyModel_BuyQuantity", "Lddd:ZyModel_BuyQuantity");
}
PyObject* BuyValue(PyObject*, PyObject* args) { return Book(args, Trade::BuyValue, "ZyModel_BuyValue", "Lddd:ZyModel_BuyValue"); }
PyObject* SellQuantity(PyObject*, PyObject* args) {
  return Book(args, Trade::SellQuantity, "ZyModel_SellQuantity", "Lddd:ZyModel_SellQuantity");
}
PyObject* SellValue(PyObject*, PyObject* args) {
  return Book(args, Trade::SellValue, "ZyModel_SellValue", "Lddd:ZyModel_SellValue");
}

PyObject* GetValue_d(PyObject*, PyObject* args) {
  constexpr const char* kName = "ZyModel_GetValue_d";
  long long h = 0;
  const char* verb = nullptr;
  if (!PyArg_ParseTuple(args, "Ls", &h, &verb)) {
    PyErr_Clear();
    return Fail(kName, "Invalid parameter list");
  }
  tagPYCB_Account* r = FindAccount(h);
  if (!r) return Fail(kName, "Invalid Account handle");
  double value = 0;
  // The code and tag come from AccountOpen, not from this call, so asking about another tag takes
  // another account handle.
  if (!Guard(kName, [&] { value = r->pane->PYCB_ModelGetValue_d(r->position, Wide(verb), r->code, r->tag); }))
    return nullptr;
  return PyFloat_FromDouble(value);
}

PyObject* Markups(PyObject*, PyObject* args) {
  constexpr const char* kName = "ZyModel_Markups";
  // The chart handle below is resolved by the running stack, so this is the one function here that
  // asks for a stack first and fails without one.
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  long long h = 0, chartHandle = 0;
  int flags = 0;
  if (!PyArg_ParseTuple(args, "LLi:ZyModel_Markups", &h, &chartHandle, &flags)) {
    PyErr_Clear();
    return Fail(kName, "Invalid parameter list");
  }
  tagPYCB_Account* r = FindAccount(h);
  if (!r) return Fail(kName, "Invalid Account handle");
  ChartCtrl* chart = stack->Handle2Chart(chartHandle);
  if (!chart) return Fail(kName, "Invalid chart handle");
  if (!Guard(kName, [&] {
        // The flags are offered to each model markup on the chart, and those that accept the
        // account's path are counted. A chart without a form leaves the count at 0 too, so it also
        // gets a new markup.
        int taken = 0;
        if (GraphForm* form = chart->GetGraphForm())
          for (auto pos = form->EnumMarkups(); pos;)
            if (auto* m = dynamic_cast<GraphMarkupModels*>(form->GetNextMarkup(pos)))
              if (m->PYCB_Markups(r->path.c_str(), static_cast<std::uint32_t>(flags))) ++taken;
        // one markup per account path: made only when none took the flags
        if (!taken) chart->PYCB_CreateMarkupModel(r->path.c_str(), r->code.c_str(), flags);
      }))
    return nullptr;
  return PyLong_FromLong(flags);
}

// The tag is the one given in this call, while the account code comes from the record. One handle
// can therefore clean up trades booked under a different tag.
PyObject* Cleanup(PyObject*, PyObject* args) {
  constexpr const char* kName = "ZyModel_Cleanup";
  long long h = 0;
  const char* tag = nullptr;
  if (!PyArg_ParseTuple(args, "Ls:ZyModel_Cleanup", &h, &tag)) {
    PyErr_Clear();
    return Fail(kName, "Invalid parameter list");
  }
  tagPYCB_Account* r = FindAccount(h);
  if (!r) return Fail(kName, "Invalid Account handle");
  if (!Guard(kName, [&] { r->pane->PYCB_ModelCleanup(r->position, r->code, Wide(tag)); })) return nullptr;
  return PyLong_FromLong(0);
}

constexpr int kVarargs = METH_VARARGS;

// Python finds the functions by the names in this table, and the row of nulls at its end is what
// stops the reading.
PyMethodDef g_modelMethods[] = {
    {"AttachmentOpen", AttachmentOpen, kVarargs, "AttachmentOpen(obj,sAttachmentName) Returns reference handle"},
    {"AttachmentSummary", AttachmentSummary, kVarargs,
     "AttachmentSummary(obj,sAttachmentName) Returns attachment summary[exists]"},
    {"AccountSummary", AccountSummary, kVarargs,
     "AccountSummary(obj,sAccountName) Returns attachment-account summary[exists]"},
    {"AccountOpen", AccountOpen, kVarargs,
     "AccountOpen(obj,hAttachment,sAccountName) Opens attachment-account and returns handle"},
    {"BuyQuantity", BuyQuantity, kVarargs, "BuyQuantity(obj, args) Performs modelling buy trade based on quantity"},
    {"BuyValue", BuyValue, kVarargs, "BuyValue(obj, args) Performs modelling buy trade based on value"},
    {"SellQuantity", SellQuantity, kVarargs, "SellQuantity(obj, args) Performs modelling sell trade based on quantity"},
    {"SellValue", SellValue, kVarargs, "SellValue(obj, args) Performs modelling sell trade based on value"},
    {"GetValue_d", GetValue_d, kVarargs, "GetValue_d(obj, args) Queries ModelTrade values based on tag"},
    {"Markups", Markups, kVarargs, "Markups(obj, args) Manages disply of modelled trade(s)"},
    {"Cleanup", Cleanup, kVarargs, "Cleanup(obj, args) Cleanup previously modelled trade(s) with tag"},
    {nullptr, nullptr, 0, nullptr}};

// The size -1 tells Python that the module keeps its state in globals, as the account table and
// handle counter above do, and so does not support sub-interpreters.
PyModuleDef g_modelDef{PyModuleDef_HEAD_INIT, "ZyModel", "Python-Vantelo Modelling series of functions", -1,
                       g_modelMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyModuleDef* ZyModel_ModuleDef() { return &g_modelDef; }

// Counts what is stored, including records of ended runs that have not been dropped yet; reading
// the count removes nothing.
std::size_t ZyModel_AccountCount() { return Accounts().size(); }

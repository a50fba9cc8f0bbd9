// The four static dispatch maps of a target class (message, sink, system, connection): records,
// entries, handler shapes and the declaration macros.
//
// A class declares its maps inside the class with DECLARE_ZYPEER_MAPS(Class, Base) and defines each
// table in its source file:
//
//   BEGIN_ZYPEER_MSGMAP(MyTarget)
//     ZYP_ON_MSG(L"Ping", On_Ping)
//     ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
//       ZYP_ON_MSG_CATCH(L"Ping", On_PingFailed)
//   END_ZYPEER_MSGMAP()
//   BEGIN_ZYPEER_SNKMAP(MyTarget) ZYP_ON_SNC_FIELD(0xBF1, On_PropEdit) END_ZYPEER_SNKMAP()
//   BEGIN_ZYPEER_SYSMAP(MyTarget) END_ZYPEER_SYSMAP()
//   BEGIN_ZYPEER_CONMAP(MyTarget) END_ZYPEER_CONMAP()
//
// DECLARE_ZYPEER_MAPS leaves the class body in private access; write an access label after it.
// Entries are plain data; every table ends with an entry of signature 0 (the END macros add it).
// Handlers are members of the declaring class (or its bases) with the shape their macro names; a
// handler of the wrong shape does not compile.
#pragma once
#include <cstdint>

class ZypeerTarget;
class ZypeerMsg;
class ZypeerCon;
class QevmsgField;

// The generic handler pointer kept in entries; cast back to its shape (by signature) to call.
typedef void (ZypeerTarget::*ZYP_PMSG)(void);

// Entries keep every handler as ZYP_PMSG; dispatch casts it back to the shape its signature names,
// which is the round trip the language allows.
template <typename To, typename From>
inline To ZypPmfCast(From f) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  return reinterpret_cast<To>(f);
#pragma GCC diagnostic pop
}

// Handler shapes.
typedef int (ZypeerTarget::*ZYP_PMSG_MSG)(ZypeerMsg*);
typedef int (ZypeerTarget::*ZYP_PMSG_PARAMS)(std::uint64_t, std::int64_t);
typedef int (ZypeerTarget::*ZYP_PMSG_FIELD)(QevmsgField*, std::uint64_t, std::int64_t);
typedef int (ZypeerTarget::*ZYP_PMSG_CON)(ZypeerCon*, unsigned int, unsigned short);
typedef int (ZypeerTarget::*ZYP_PMSG_CONLOGIN)(ZypeerCon*, const wchar_t*, const void*, unsigned int);
typedef int (ZypeerTarget::*ZYP_PMSG_CONLOGINACK)(ZypeerCon*, const wchar_t*, const wchar_t*, const void*,
                                                  unsigned int);
typedef int (ZypeerTarget::*ZYP_PMSG_CONIMAGE)(ZypeerCon*, const void*, unsigned int);
typedef int (ZypeerTarget::*ZYP_PMSG_CONMSG)(ZypeerCon*, ZypeerMsg*, unsigned short);

// Item kinds (low four bits of the kind word) and the continue flag.
namespace zyp {
constexpr unsigned int kKindCon = 1;
constexpr unsigned int kKindMsg = 2;
constexpr unsigned int kKindSys = 4;
constexpr unsigned int kKindSnc = 8;
constexpr unsigned int kKindMask = 15;
constexpr unsigned int kContinue = 0x80000000u;

// Handler results.
constexpr int kNotHandled = 0;
constexpr int kHandled = 1;
constexpr int kDropCon = 3;
constexpr int kContextSwap = 7;
constexpr int kRedirect = 8;
constexpr int kRepump = 9;

// Signatures.
enum Sig : std::uint64_t {
  SigEnd = 0,
  SigGroup = 1,       // message group header; sink/system: entry skipped
  SigMsg = 2,         // (ZypeerMsg*)
  SigMsgHandled = 3,  // handled without a call
  SigMsgCatch = 5,    // (ZypeerMsg*) exception reply, nested in a group
  SigMsgReflect = 6,  // (ZypeerMsg*) reflected message
  SigSys = 17,        // (wParam, lParam)
  SigSnc = 18,        // (wParam, lParam)
  SigSncField = 20,   // (QevmsgField*, wParam, lParam)
  SigSncHandled = 21, // handled without a call
  SigCon = 22,        // (ZypeerCon*, kind, notice type)
  SigConLogin = 23,   // (ZypeerCon*, source, data, size)
  SigConLoginAck = 24,// (ZypeerCon*, destination, source, data, size)
  SigCon25 = 25,      // as 22
  SigConImage = 26,   // (ZypeerCon*, image bytes after the head, image size)
  SigConImage27 = 27, // as 26
  SigConMsg = 28,     // (ZypeerCon*, ZypeerMsg*, notice type)
};

// Connection-map mode flags: the entry tests the connection's own address when the connection has
// the mode the flag names.
constexpr std::uint32_t kConFlagService = 1;  // mode 2
constexpr std::uint32_t kConFlagConnect = 2;  // mode 1
constexpr std::uint32_t kConFlagAccepted = 4; // mode 3
}  // namespace zyp

struct ZYP_MSGMAP_ENTRY {
  const wchar_t* pszName;     // name pattern (Map_MatchName)
  const wchar_t* pszHandler;  // handler name, for diagnostics
  std::uint16_t nReserved;
  std::uint16_t nState;       // bit 15: takes reflected messages
  std::uint32_t nKind;        // 2
  std::uint64_t nReserved64;
  std::uint64_t nSig;         // 0 ends the table
  ZYP_PMSG pfn;
  std::uint32_t bContinue;
  std::uint8_t nStep;         // entries to the next one on the same level
};

// Sink and system entries share one layout; the kind tells them apart.
template <unsigned Kind>
struct ZYP_CODEMAP_ENTRY {
  std::uint16_t nCode;
  std::uint16_t nReserved;
  std::uint32_t nKind;        // 8 sink, 4 system
  std::uint64_t nReserved64;
  std::uint64_t nSig;         // 0 ends the table, 1 skipped
  ZYP_PMSG pfn;
  std::uint32_t bContinue;
  std::uint8_t nStep;
};
typedef ZYP_CODEMAP_ENTRY<8> ZYP_SNKMAP_ENTRY;
typedef ZYP_CODEMAP_ENTRY<4> ZYP_SYSMAP_ENTRY;

struct ZYP_CONMAP_ENTRY {
  std::uint16_t nType;        // connection-notice type
  std::uint16_t nReserved;
  std::uint32_t nKind;        // 1
  const wchar_t* pszDomain;   // Zypadomain text; "*" for every address
  std::uint32_t nModeFlags;
  std::uint64_t nSig;         // 0 ends the table
  ZYP_PMSG pfn;
  std::uint8_t nStep;
};

struct ZYP_MSGMAP {
  const ZYP_MSGMAP* pBaseMap;
  const ZYP_MSGMAP_ENTRY* lpEntries;
};
struct ZYP_SNKMAP {
  const ZYP_SNKMAP* pBaseMap;
  const ZYP_SNKMAP_ENTRY* lpEntries;
};
struct ZYP_SYSMAP {
  const ZYP_SYSMAP* pBaseMap;
  const ZYP_SYSMAP_ENTRY* lpEntries;
};
struct ZYP_CONMAP {
  const ZYP_CONMAP* pBaseMap;
  const ZYP_CONMAP_ENTRY* lpEntries;
};

// Filled by a dispatch that is only asked which handler would take an item.
struct ZYP_MSGHANDLERINFO {
  ZypeerTarget* pTarget;
  ZYP_PMSG pfn;
};
struct ZYP_SNKHANDLERINFO {
  ZypeerTarget* pTarget;
  ZYP_PMSG pfn;
};
struct ZYP_SYSHANDLERINFO {
  ZypeerTarget* pTarget;
  ZYP_PMSG pfn;
};
struct ZYP_CONHANDLERINFO {
  ZypeerTarget* pTarget;
  ZYP_PMSG pfn;
};

// --- declaration ---------------------------------------------------------------------------------

#define ZYP_WIDEN2_(x) L##x
#define ZYP_WIDEN_(x) ZYP_WIDEN2_(x)
#define ZYP_HANDLER_(shape, fn) ZypPmfCast<ZYP_PMSG>(static_cast<shape>(&ThisZypClass::fn))

// Inside the class body of every class derived from ZypeerTarget that has maps.
#define DECLARE_ZYPEER_MAPS(theClass, baseClass)                 \
 private:                                                         \
  typedef theClass ThisZypClass;                                  \
  typedef baseClass BaseZypClass;                                 \
  static const ZYP_MSGMAP_ENTRY _ZypeerMsgEntries[];              \
  static const ZYP_SNKMAP_ENTRY _ZypeerSnkEntries[];              \
  static const ZYP_SYSMAP_ENTRY _ZypeerSysEntries[];              \
  static const ZYP_CONMAP_ENTRY _ZypeerConEntries[];              \
                                                                  \
 protected:                                                       \
  static const ZYP_MSGMAP ZypeerMsgMap;                           \
  static const ZYP_SNKMAP ZypeerSnkMap;                           \
  static const ZYP_SYSMAP ZypeerSysMap;                           \
  static const ZYP_CONMAP ZypeerConMap;                           \
                                                                  \
 public:                                                          \
  const ZYP_MSGMAP* GetZypeerMsgMap() const override;             \
  const ZYP_SNKMAP* GetZypeerSnkMap() const override;             \
  const ZYP_SYSMAP* GetZypeerSysMap() const override;             \
  const ZYP_CONMAP* GetZypeerConMap() const override;             \
                                                                  \
 private:

#define ZYP_BEGIN_MAP_(theClass, MAP, ENTRY, var, entries, getter)                                  \
  const MAP* theClass::getter() const { return &var; }                                              \
  const MAP theClass::var = {&BaseZypClass::var, &theClass::entries[0]};                            \
  const ENTRY theClass::entries[] = {

#define BEGIN_ZYPEER_MSGMAP(theClass) \
  ZYP_BEGIN_MAP_(theClass, ZYP_MSGMAP, ZYP_MSGMAP_ENTRY, ZypeerMsgMap, _ZypeerMsgEntries, GetZypeerMsgMap)
#define BEGIN_ZYPEER_SNKMAP(theClass) \
  ZYP_BEGIN_MAP_(theClass, ZYP_SNKMAP, ZYP_SNKMAP_ENTRY, ZypeerSnkMap, _ZypeerSnkEntries, GetZypeerSnkMap)
#define BEGIN_ZYPEER_SYSMAP(theClass) \
  ZYP_BEGIN_MAP_(theClass, ZYP_SYSMAP, ZYP_SYSMAP_ENTRY, ZypeerSysMap, _ZypeerSysEntries, GetZypeerSysMap)
#define BEGIN_ZYPEER_CONMAP(theClass) \
  ZYP_BEGIN_MAP_(theClass, ZYP_CONMAP, ZYP_CONMAP_ENTRY, ZypeerConMap, _ZypeerConEntries, GetZypeerConMap)

#define END_ZYPEER_MSGMAP() {nullptr, nullptr, 0, 0, 0, 0, zyp::SigEnd, nullptr, 0, 0} };
#define END_ZYPEER_SNKMAP() {0, 0, 0, 0, zyp::SigEnd, nullptr, 0, 0} };
#define END_ZYPEER_SYSMAP() {0, 0, 0, 0, zyp::SigEnd, nullptr, 0, 0} };
#define END_ZYPEER_CONMAP() {0, 0, 0, nullptr, 0, zyp::SigEnd, nullptr, 0} };

// --- message-map entries ---
// Full form: name pattern, state (0 or 0x8000), signature, handler, continue flag.
#define ZYP_ON_MSG_EX(name, state, sig, fn, cont) \
  {name, ZYP_WIDEN_(#fn), 0, state, zyp::kKindMsg, 0, sig, ZYP_HANDLER_(ZYP_PMSG_MSG, fn), cont, 1},
#define ZYP_ON_MSG(name, fn) ZYP_ON_MSG_EX(name, 0, zyp::SigMsg, fn, 0)
// After this handler takes the message, children of positive order see it too.
#define ZYP_ON_MSG_CONTINUE(name, fn) ZYP_ON_MSG_EX(name, 0, zyp::SigMsg, fn, 1)
#define ZYP_ON_MSG_REFLECTED(name, fn) ZYP_ON_MSG_EX(name, 0x8000, zyp::SigMsgReflect, fn, 0)
// A header whose `nested` following entries are matched against the wrapped message.
#define ZYP_ON_MSG_GROUP(name, nested) \
  {name, L"", 0, 0, zyp::kKindMsg, 0, zyp::SigGroup, nullptr, 0, static_cast<std::uint8_t>((nested) + 1)},
#define ZYP_ON_MSG_CATCH(name, fn) ZYP_ON_MSG_EX(name, 0, zyp::SigMsgCatch, fn, 0)
#define ZYP_ON_MSG_CATCH_REFLECTED(name, fn) ZYP_ON_MSG_EX(name, 0x8000, zyp::SigMsgCatch, fn, 0)
// Taken without a call.
#define ZYP_ON_MSG_HANDLED(name) {name, L"", 0, 0, zyp::kKindMsg, 0, zyp::SigMsgHandled, nullptr, 0, 1},

// --- sink-map entries ---
#define ZYP_ON_SNC(code, fn) {code, 0, zyp::kKindSnc, 0, zyp::SigSnc, ZYP_HANDLER_(ZYP_PMSG_PARAMS, fn), 0, 1},
#define ZYP_ON_SNC_FIELD(code, fn) \
  {code, 0, zyp::kKindSnc, 0, zyp::SigSncField, ZYP_HANDLER_(ZYP_PMSG_FIELD, fn), 0, 1},
#define ZYP_ON_SNC_HANDLED(code) {code, 0, zyp::kKindSnc, 0, zyp::SigSncHandled, nullptr, 0, 1},
#define ZYP_ON_SNC_SKIPPED(code) {code, 0, zyp::kKindSnc, 0, zyp::SigGroup, nullptr, 0, 1},

// --- system-map entries ---
#define ZYP_ON_SYS_EX(code, fn, cont) \
  {code, 0, zyp::kKindSys, 0, zyp::SigSys, ZYP_HANDLER_(ZYP_PMSG_PARAMS, fn), cont, 1},
#define ZYP_ON_SYS(code, fn) ZYP_ON_SYS_EX(code, fn, 0)
#define ZYP_ON_SYS_SKIPPED(code) {code, 0, zyp::kKindSys, 0, zyp::SigGroup, nullptr, 0, 1},

// --- connection-map entries: notice type, domain text, mode flags, handler ---
// The connection notices a map may name.
enum ZypeerConNotice_e : std::uint16_t {
  ON_ZypeerCon_LISTEN = 1,
  ON_ZypeerCon_CONNECT = 2,
  ON_ZypeerCon_ACCEPT = 3,
  ON_ZypeerCon_CLOSE = 5,
  ON_ZypeerCon_LOGIN = 7,
  ON_ZypeerCon_LOGINACK = 8,
  ON_ZypeerCon_STARTUP = 10,
  ON_ZypeerCon_SHUTDOWN = 14,
  ON_ZypeerCon_CYPHEREX = 15,
};
#define ZYP_ON_CON(type, domain, flags, fn) \
  {type, 0, zyp::kKindCon, domain, flags, zyp::SigCon, ZYP_HANDLER_(ZYP_PMSG_CON, fn), 1},
#define ZYP_ON_CON_LOGIN(domain, flags, fn) \
  {ON_ZypeerCon_LOGIN, 0, zyp::kKindCon, domain, flags, zyp::SigConLogin, ZYP_HANDLER_(ZYP_PMSG_CONLOGIN, fn), 1},
#define ZYP_ON_CON_LOGINACK(domain, flags, fn) \
  {ON_ZypeerCon_LOGINACK, 0, zyp::kKindCon, domain, flags, zyp::SigConLoginAck, ZYP_HANDLER_(ZYP_PMSG_CONLOGINACK, fn), 1},
#define ZYP_ON_CON_IMAGE(type, domain, flags, fn) \
  {type, 0, zyp::kKindCon, domain, flags, zyp::SigConImage, ZYP_HANDLER_(ZYP_PMSG_CONIMAGE, fn), 1},
#define ZYP_ON_CON_MSG(type, domain, flags, fn) \
  {type, 0, zyp::kKindCon, domain, flags, zyp::SigConMsg, ZYP_HANDLER_(ZYP_PMSG_CONMSG, fn), 1},

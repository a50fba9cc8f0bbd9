// Writes the seed inputs of uihelpers_clipboard_fuzz: clipboard blocks of trees made by the copy
// side's own writer: a bare node, a value of every type, attributes and a stack, a nesting chain,
// a wide tree and text outside the basic plane.
// Usage: uihelpers_clipboard_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "halvex/halvex.h"
#include "platform/paths.h"
#include "platform/testing/fuzzseeds.h"
#include "uihelpers/zypclipboard.h"

namespace fs = std::filesystem;

namespace {

// Adds one seed file named after its shape. An empty block counts as a failure, so a tree the
// writer cannot turn into a block is reported instead of leaving an empty seed behind.
bool Write(const fs::path& dir, const char* name, const QevmsgField& tree) {
  const std::vector<std::uint8_t> block = Zypmsg_Tree2ClipboardBlock(tree);
  return !block.empty() && plat::atomic_write(dir / name, block.data(), block.size());
}

// Builds each tree in memory and hands it to Write. The results are joined with &=, which does not
// short-circuit, so one failed seed makes the final answer false but the later ones are still
// written.
bool WriteSeeds(const fs::path& dir) {
  bool ok = Write(dir, "bare", QevmsgField(L"Node"));

  QevmsgField values(L"Values", QevmsgData(L"top"));
  const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::uint16_t u16 = 65000;
  const std::int8_t i8 = -5;
  const float f = 2.5f;
  const std::string big(300, 'r');
  values.r_Desc().PushBack(L"Bool", QevmsgData::Bool(true));
  values.r_Desc().PushBack(L"I8", QevmsgData(&i8, 1, hvx::kInt8));
  values.r_Desc().PushBack(L"U16", QevmsgData(&u16, 2, hvx::kUInt16));
  values.r_Desc().PushBack(L"I32", QevmsgData(std::int32_t(-7)));
  values.r_Desc().PushBack(L"U32", QevmsgData(std::uint32_t(7)));
  // Minus 2 to the power 40 and, in the next line, 2 to the power 60 do not fit in 32 bits, so a
  // reader that keeps only the low half of the value changes the tree.
  values.r_Desc().PushBack(L"I64", QevmsgData(std::int64_t(-1) << 40));
  values.r_Desc().PushBack(L"U64", QevmsgData(std::uint64_t(1) << 60));
  values.r_Desc().PushBack(L"Float", QevmsgData(&f, sizeof f, hvx::kFloat));
  values.r_Desc().PushBack(L"Double", QevmsgData(3.25));
  values.r_Desc().PushBack(L"Date", QevmsgData::Date(45000.5));
  values.r_Desc().PushBack(L"Guid", QevmsgData(guid, sizeof guid, hvx::kGuid));
  values.r_Desc().PushBack(L"Short", QevmsgData(L"short text", hvx::kText));
  values.r_Desc().PushBack(L"Long", QevmsgData(std::wstring(400, L'l'), hvx::kLongText));
  values.r_Desc().PushBack(L"Wide", QevmsgData(L"wide", hvx::kWText));
  // The same Bytes call is used for 4 bytes here and for 300 bytes below, so a short and a long
  // byte value both go through the block.
  values.r_Desc().PushBack(L"Record", QevmsgData::Bytes("abcd", 4));
  values.r_Desc().PushBack(L"BigRecord", QevmsgData::Bytes(big.data(), big.size()));
  values.r_Desc().PushBack(L"Blob", QevmsgData("blob", 4, hvx::kBlob));
  // No value is passed for this child, unlike its siblings.
  values.r_Desc().PushBack(L"Empty");
  ok &= Write(dir, "values", values);

  QevmsgField set(L"Set");
  // One attribute has a name only and the other also has a value. The stack below mixes a text and
  // an integer.
  set.r_Attr().DeclareItem(L"$DataSet");
  set.r_Attr().DeclareItem(L"Order", QevmsgData(std::int32_t(3)));
  set.r_Stck().Push(QevmsgData(L"first"));
  set.r_Stck().Push(QevmsgData(std::int32_t(2)));
  for (int d = 1; d <= 5; ++d) set.r_Desc().PushBack((L"D" + std::to_wstring(d)).c_str(), QevmsgData(d * 1.5));
  ok &= Write(dir, "attributes-stack", set);

  QevmsgField deep(L"Deep");
  QevmsgField at;
  at.Seat(deep);
  // The cursor moves onto the child just added, so each push lands one level deeper. The result is
  // a chain of 40 nodes under Deep, holding 0 to 39, and not 40 siblings.
  for (int d = 0; d < 40; ++d) at.Seat(at.r_Desc().PushBack(L"L", QevmsgData(std::int32_t(d))));
  ok &= Write(dir, "nesting", deep);

  QevmsgField wide(L"Wide");
  for (int i = 0; i < 200; ++i) wide.r_Desc().PushBack((L"N" + std::to_wstring(i)).c_str(), QevmsgData(std::uint32_t(i)));
  ok &= Write(dir, "many-children", wide);

  // The two emoji lie above U+FFFF and take a surrogate pair each in UTF-16, while the umlaut and
  // the euro sign take one unit. Both the name and the value mix the two kinds.
  ok &= Write(dir, "unicode", QevmsgField(L"N\u00e4me\U0001F600", QevmsgData(L"\u20ac \U0001F4C8")));
  Zypevent::ClearZypevent();
  return ok;
}

}  // namespace

int main(int argc, char** argv) { return fuzzseeds::Main(argc, argv, WriteSeeds); }

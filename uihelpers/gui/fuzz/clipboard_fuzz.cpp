// Pastes arbitrary clipboard bytes as a tree: a damaged block must be refused with the target
// untouched, and an accepted one must copy back to a block that pastes to the same tree.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "halvex/halvex.h"
#include "uihelpers/zypclipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // an exact-size copy so any read past the end is caught
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(buf.get(), data, size);
  QevmsgField target(L"Target", QevmsgData(L"kept"));
  const std::wstring before = target.ToText();
  if (Zypmsg_ClipboardBlock2Tree(buf.get(), size, target)) {
    const std::vector<std::uint8_t> again = Zypmsg_Tree2ClipboardBlock(target);
    QevmsgField second;
    if (again.empty() || !Zypmsg_ClipboardBlock2Tree(again.data(), again.size(), second)) __builtin_trap();
    if (second.ToText() != target.ToText()) __builtin_trap();
  } else if (target.ToText() != before) {
    __builtin_trap();
  }
  Zypevent::ClearZypevent();
  return 0;
}

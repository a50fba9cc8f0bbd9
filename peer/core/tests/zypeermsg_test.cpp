/*
 * Checks messages through their accessors and through the byte image that PrepareZypiomage builds
 * and FromBytes or Rebuild reads back. Helpers encode first and then copy the bytes out, because
 * the image belongs to the message. Refused images leave a pending event that the tests have to
 * take or cancel, while misuse of wrapped messages throws an event that Caught turns into text.
 * Several tests compare the process-wide count of live messages before and after, so everything
 * made in them must be gone by the final check. The later tests set the compact form against the
 * tree form, where order matters: asking for the tree ends the compact state.
 */
#include "peer/core/zypeermsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer/testing/peertest.h"

namespace {

using ReportLog = peertest::TextLog;

// The message an event pointer names, with the text of its first line.
std::wstring Caught(const std::function<void()>& f) {
  // Only Zypevent pointers are caught; another kind of exception passes through and fails the
  // test.
  try {
    f();
  } catch (Zypevent* e) {
    // The text is copied before the event is cancelled, so the result does not depend on the
    // event's lifetime.
    std::wstring s = e->GetMessage(0);
    e->Cancel(false);
    return s;
  }
  // A marker of its own keeps "nothing was thrown" apart from an event with an empty message.
  return L"<no throw>";
}

// Encodes m and rebuilds a second message from the bytes. A failed rebuild is reported but still
// returned as null, so callers that go on to dereference the result rely on success.
std::unique_ptr<ZypeerMsg> Roundtrip(ZypeerMsg& m) {
  std::uint32_t n = m.PrepareZypiomage();
  EXPECT_GT(n, 0u);
  // The rebuild works from a separate copy, so the new message cannot pass by sharing the buffer
  // that m owns.
  std::vector<std::uint8_t> copy(reinterpret_cast<std::uint8_t*>(m.Zypiomage()),
                                 reinterpret_cast<std::uint8_t*>(m.Zypiomage()) + n);
  std::unique_ptr<ZypeerMsg> r(ZypeerMsg::FromBytes(copy.data(), copy.size()));
  EXPECT_TRUE(r);
  return r;
}

// The message's image in hexadecimal.
std::string HexOf(ZypeerMsg& m) {
  // Encoding again on each call makes the text reflect edits made since the last one, which lets
  // tests compare the image before and after a change.
  std::uint32_t n = m.PrepareZypiomage();
  const auto* p = reinterpret_cast<const std::uint8_t*>(m.Zypiomage());
  std::string h;
  for (std::uint32_t i = 0; i < n; ++i) {
    static const char d[] = "0123456789abcdef";
    // The high half of the byte comes first, so 0xB0 becomes "b0" and the text reads in memory
    // order.
    h += d[p[i] >> 4];
    h += d[p[i] & 15];
  }
  return h;
}

// Item 16 holds the payload for both constructors, raw bytes and formatted text, so its type shows
// which storage form was chosen.
std::uint8_t Item16Type(const ZypeerMsg& m) { return m.r_item(16).c_type(); }

// A message whose full image is exactly `size` bytes.
std::unique_ptr<ZypeerMsg> MessageOfImageSize(std::uint32_t size) {
  // Starts with 1000 bytes, already past the 256-byte switch of the block type. Enlarging the data
  // then keeps the same form, and each added byte adds one byte to the image.
  std::vector<std::uint8_t> data(1000, 0x5A);
  auto m = std::make_unique<ZypeerMsg>(L"Hub.A", L"Hub.B", L"Bulk", data.data(), 1000u);
  std::uint32_t base = m->PrepareZypiomage();
  // Adds exactly the missing bytes: if the 1000-byte message has an image of 1200, a wanted size
  // of 16384 gives 1000 + 15184 = 16184 data bytes. The subtraction is unsigned, so size must not
  // be below base.
  data.assign(1000 + (size - base), 0x5A);
  m->SetData(nullptr, data.data(), static_cast<unsigned>(data.size()));
  // Measured again, because the boundary tests that use this helper depend on the exact size.
  EXPECT_EQ(m->PrepareZypiomage(), size);
  return m;
}

}  // namespace

// Tests both sides of the switch, 255 and 256 bytes, plus an empty and a large block. The type has
// to survive the trip through the image, not just the construction.
TEST(ZypeerMsg, DataBlockTypeSwitchesAt256Bytes) {
  struct {
    unsigned size;
    std::uint8_t type;
  } cases[] = {{0, 32}, {1, 32}, {255, 32}, {256, 34}, {4000, 34}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.size);
    // Multiplying by 7 gives 256 different byte values before the pattern repeats, so data that is
    // shifted or cut inside a block does not compare equal.
    for (unsigned i = 0; i < c.size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    ZypeerMsg m(L"A", L"B", L"Blob", data.data(), c.size);
    EXPECT_EQ(Item16Type(m), c.type) << c.size;
    ASSERT_EQ(m.DataSize(), c.size);
    // With no data the pointers may be null, which memcmp does not accept even for a length of
    // zero.
    if (c.size) {
      EXPECT_EQ(0, std::memcmp(m.Data(), data.data(), c.size));
    }
    auto r = Roundtrip(m);
    EXPECT_EQ(Item16Type(*r), c.type) << c.size;
    ASSERT_EQ(r->DataSize(), c.size);
    if (c.size) {
      EXPECT_EQ(0, std::memcmp(r->Data(), data.data(), c.size));
    }
  }
}

// Text moves to the larger type one step before 256: 253 characters still fit type 16, while 254
// need type 18. The last case, 2046, is the longest text that is kept whole.
TEST(ZypeerMsg, FormattedTextTypeSwitchesAt254Characters) {
  struct {
    std::size_t len;
    std::uint8_t type;
  } cases[] = {{0, 16}, {253, 16}, {254, 18}, {2046, 18}};
  for (const auto& c : cases) {
    std::wstring text(c.len, L'q');
    ZypeerMsg m(L"A", L"B", L"Text", L"%s", text.c_str());
    EXPECT_EQ(Item16Type(m), c.type) << c.len;
    EXPECT_EQ(std::wstring(m.r_item(16).c_wstr()), text);
    auto r = Roundtrip(m);
    EXPECT_EQ(Item16Type(*r), c.type) << c.len;
    EXPECT_EQ(std::wstring(r->r_item(16).c_wstr()), text);
  }
  // Windows meaning of the format: %s wide, %hs narrow.
  ZypeerMsg f(L"A", L"B", L"Text", L"%s=%hs/%i", L"k", "v", 7);
  EXPECT_STREQ(f.r_item(16).c_wstr(), L"k=v/7");
  // Null format: an empty short text. Over-long expansion: cut at the buffer, never past it.
  const wchar_t* none = nullptr;
  // The variable gives the null a wide-string type, so the constructor taking a format is chosen.
  ZypeerMsg n(L"A", L"B", L"Text", none);
  EXPECT_EQ(Item16Type(n), 16);
  EXPECT_STREQ(n.r_item(16).c_wstr(), L"");
  std::wstring huge(5000, L'x');
  // Of 5000 characters 2046 remain, the same length the table above stores in full, so nothing is
  // lost until that limit is passed.
  ZypeerMsg h(L"A", L"B", L"Text", L"%s", huge.c_str());
  EXPECT_EQ(std::wcslen(h.r_item(16).c_wstr()), 2046u);
}

// Follows the 24-byte control block from all zeros through one edit of each field to the image and
// a copy. The posted mark is the exception: it belongs to one message object and must not pass to
// another.
TEST(ZypeerMsg, ControlBlockTravelsAndPostedBitDoesNot) {
  ZypeerMsg m(L"Src.A", L"Dst.B", L"Ping", "xy", 2u);
  EXPECT_EQ(m.c_data().c_type(), 32);
  ASSERT_EQ(m.c_data().c_size(), 24u);
  // The block has to start as zeros, or the byte checks further down could pass on leftovers.
  for (unsigned i = 0; i < 24; ++i) EXPECT_EQ(m.c_data().data()[i], 0) << i;

  // Eight different bytes make the byte order visible: the lowest, 0x88, has to be at offset 5 and
  // the highest, 0x11, at offset 12.
  std::uint64_t tag = 0x1122334455667788ull;
  m.SetAddrTag(&tag, 8);
  m.SetPriority(9);
  ZypeerMsg_SetReflected(&m, true);
  ZypeerMsg_SetCtrlOptions(&m, 2, 0);
  ZypeerMsg_SetPosted(&m, true);
  // Wire layout: tag little-endian at 5, state at 17, options 19, priority 20, runtime flags 21.
  const std::uint8_t* c = m.c_data().data();
  EXPECT_EQ(c[5], 0x88);
  EXPECT_EQ(c[12], 0x11);
  // The reflected state is 0x8000, stored low byte first from offset 17, so its only set bit
  // appears in byte 18.
  EXPECT_EQ(c[18], 0x80);
  EXPECT_EQ(c[19], 2);
  EXPECT_EQ(c[20], 9);
  // The value 8 is the posted mark, present in the sender's own block until the rebuild drops it.
  EXPECT_EQ(c[21], 8);

  auto r = Roundtrip(m);
  EXPECT_EQ(r->AddrTag(), tag);
  EXPECT_EQ(r->Priority(), 9);
  EXPECT_TRUE(r->IsReflected());
  EXPECT_EQ(r->GetCtrlOptions(), 2);
  EXPECT_EQ(ZypeerMsg_IsPosted(r.get()), 0) << "a rebuilt message can be posted again";
  // Copying leaves the original posted and gives an unposted duplicate, so a message in a queue
  // can be copied and the copy sent.
  ZypeerMsg copy(m);
  EXPECT_EQ(ZypeerMsg_IsPosted(&m), 1);
  EXPECT_EQ(ZypeerMsg_IsPosted(&copy), 0);

  // (old AND keep) OR set.
  struct {
    unsigned before, set;
    unsigned char keep;
    // The result is cut to one byte. In the third row 0xF1 AND 0x0F is 0x01, OR 0x102 gives 0x103,
    // and 0x03 is stored.
    unsigned after;
  } opts[] = {{0xF1, 2, 0, 2}, {0xF1, 0, 0xFF, 0xF1}, {0xF1, 0x102, 0x0F, 0x03}, {0x00, 0, 0, 0}};
  for (const auto& o : opts) {
    // A keep mask of 0 discards the previous bits, so every row starts from exactly its own value.
    ZypeerMsg_SetCtrlOptions(&m, o.before, 0);
    EXPECT_EQ(ZypeerMsg_SetCtrlOptions(&m, o.set, o.keep), o.after);
    EXPECT_EQ(m.GetCtrlOptions(), o.after);
  }
}

TEST(ZypeerMsg, AddressesSealAttestationAndEvents) {
  // A message without addresses or events answers with empty texts and a null event, so callers
  // can compare the texts without testing for null.
  ZypeerMsg bare;
  EXPECT_STREQ(bare.GetSource(), L"");
  EXPECT_STREQ(bare.GetScopeOrDestin(), L"");
  EXPECT_FALSE(bare.IsSealed());
  EXPECT_EQ(bare.ExtractZypevent(), nullptr);

  ZypeerMsg m(L"Host.Hub", L"Peer.Hub", L"Ping", nullptr, 0u);
  EXPECT_STREQ(m.GetScopeOrDestin(), L"Peer.Hub");
  // A scope takes precedence in GetScopeOrDestin but does not replace the destination, which the
  // summary below still prints.
  m.SetScope(L"Peer");
  EXPECT_TRUE(m.HasScope());
  EXPECT_STREQ(m.GetScopeOrDestin(), L"Peer");
  EXPECT_STREQ(m.GetVisualRTSummary(), L"[Name=Ping, Source=Host.Hub, Destin=Peer.Hub]");

  // The high bits are there to be lost: only the length 5 may come back. Its low byte sits at
  // index 3 of the stored block, so the length is not written from the first byte on.
  m.SetSealed(0xABCD000000000005ull);
  const std::uint8_t* b = static_cast<const std::uint8_t*>(m.r_item(1).SelectItem(L"Sld").c_data().data());
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[3], 5);
  std::uint64_t len = 0;
  EXPECT_TRUE(m.IsSealed(&len));
  EXPECT_EQ(len, 5u);
  // The length is given explicitly, so six bytes are kept without the string's terminator, and the
  // reader gets that same length back.
  m.SetRelayAttest("attest", 6);
  auto r = Roundtrip(m);
  EXPECT_TRUE(r->IsSealed(&len));
  EXPECT_EQ(len, 5u);
  std::uint64_t n = 0;
  const void* att = r->GetRelayAttest(&n);
  ASSERT_EQ(n, 6u);
  EXPECT_EQ(0, std::memcmp(att, "attest", 6));
  // Works on the rebuilt message, which shows that the seal can be taken off at the receiving end.
  r->ClearSealed();
  EXPECT_FALSE(r->IsSealed(&len));

  ZypSafePtr<Zypevent> ev(Zypevent::MakeEvent(Zypevent::kError));
  ev->Module_(L"Test::Mod")->Message(L"first line");
  // A null name and "Zypevent" mean the same slot, so the second call replaces the first event and
  // item 4 keeps one child. ev stays with the test.
  m.AttachZypevent(ev.get(), nullptr);
  m.AttachZypevent(ev.get(), L"Zypevent");  // replaces, no second copy
  EXPECT_EQ(m.r_item(4).r_Desc().GetCount(), 1u);
  auto r2 = Roundtrip(m);
  ZypSafePtr<Zypevent> back(r2->ExtractZypevent());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetModule(), L"Test::Mod");
  EXPECT_EQ(back->GetMessage(0), L"first line");
}

// Creates messages through several routes, 25,000 passes for each branch. A route that counts only
// its creation or only its destruction would leave the total thousands off, not just one.
TEST(ZypeerMsg, LiveCounterReturnsAfterManyRebuilds) {
  std::uint32_t before = g_ZypeerMsgInstances.load();
  {
    ZypeerMsg proto(L"Hub.A", L"Hub.B", L"Tick", "payload", 7u);
    std::uint32_t n = proto.PrepareZypiomage();
    std::vector<std::uint8_t> img(reinterpret_cast<std::uint8_t*>(proto.Zypiomage()),
                                  reinterpret_cast<std::uint8_t*>(proto.Zypiomage()) + n);
    for (int i = 0; i < 100000; ++i) {
      switch (i % 4) {
        case 0: {
          ZypeerMsg m(*reinterpret_cast<const VBListIOmage*>(img.data()));
          ASSERT_TRUE(m.IsValid());
          break;
        }
        case 1: {
          // The argument excludes 8 bytes that the allocation adds, since all n bytes are copied
          // into it. An image of 200 bytes is therefore requested as 192.
          VBListIOmage* owned = Zypiomage_Alloc(n - 8);
          std::memcpy(owned, img.data(), n);
          // The message takes over the allocated image, which is why this branch does not release
          // it.
          ZypeerMsg m(owned, n);
          ASSERT_STREQ(m.c_name(), L"Tick");
          break;
        }
        case 2: {
          std::unique_ptr<ZypeerMsg> m(ZypeerMsg::FromBytes(img.data(), img.size()));
          ASSERT_TRUE(m);
          // The reflected message is independent of m; both are deleted on leaving the branch, and
          // both have to leave the count.
          std::unique_ptr<ZypeerMsg> c(m->ReflectFactory());
          break;
        }
        default: {
          ZypeerMsg m(static_cast<const void*>(img.data()));
          // Assigning to a bare message replaces its content but must not count as another
          // message.
          ZypeerMsg copy;
          copy = m;
          break;
        }
      }
    }
    // Only proto is still alive here; the final check outside the block covers its destruction
    // too.
    EXPECT_EQ(g_ZypeerMsgInstances.load(), before + 1);
  }
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before);
}

// The live count is kept per thread: messages made on some threads and deleted on others, by
// threads that have ended by the time it is read, still add up.
TEST(ZypeerMsg, LiveCounterAddsUpAcrossMakingAndDeletingThreads) {
  const std::uint32_t before = g_ZypeerMsgInstances.load();
  constexpr int kThreads = 4, kEach = 2000;
  // Each thread fills only its own inner vector and the outer one never changes size, so no lock
  // is needed.
  std::vector<std::vector<ZypeerMsg*>> made(kThreads);
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(new ZypeerMsg(L"Hub.A", L"Hub.B", L"Tick", "x", 1u));
    });
  // Joining comes before the count is read: it makes the vectors safe to read and lets the threads
  // end, so their share must have been kept.
  for (auto& th : ts) th.join();
  ts.clear();
  // Four threads with 2000 messages each must raise the count by 8000, although none of them is
  // running any more.
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before + kThreads * kEach);
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      // Thread 0 deletes list 1, and so on until thread 3 deletes list 0. Each list is taken once,
      // so every message is freed exactly once.
      for (ZypeerMsg* m : made[(t + 1) % kThreads]) delete m;  // another thread's messages
    });
  for (auto& th : ts) th.join();
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before);
}

TEST(ZypeerMsg, ReplyFactoriesExchangeAddressesWithTheirAnnotations) {
  ZypeerMsg m(L"Host.HubA", L"Host.HubB", L"Ping", "d", 1u);
  // Marks each address differently, an attribute on the source and a stack entry on the
  // destination, so the checks can tell whether the marks move along with the text.
  m.r_Source().r_Attr().DeclareItem(L"Hop", QevmsgData(3));
  m.r_Destin().r_Stck().Push(QevmsgData(L"Relay1", hvx::kWText), L"Dst");
  std::uint64_t tag = 77;
  m.SetAddrTag(&tag, 8);
  m.SetPriority(4);
  // Posted as if it were in delivery, because replies are made from such messages and must not
  // inherit the mark.
  ZypeerMsg_SetPosted(&m, true);

  std::unique_ptr<ZypeerMsg> resp(m.ResponseFactory(L"Pong", "r", 1u));
  EXPECT_STREQ(resp->GetSource(), L"Host.HubB");
  EXPECT_STREQ(resp->GetDestin(), L"Host.HubA");
  // Hop was set on Host.HubA and is now found on the destination, since that address has changed
  // ends. The stack entry likewise follows Host.HubB to the source.
  EXPECT_EQ(resp->r_Destin().r_Attr().SelectItem(L"Hop").c_int(), 3);
  EXPECT_EQ(resp->r_Source().r_Stck().GetCount(), 1u);
  EXPECT_EQ(resp->r_Destin().r_Stck().GetCount(), 0u);
  EXPECT_EQ(resp->AddrTag(), 77u);
  EXPECT_EQ(resp->Priority(), 4);
  EXPECT_EQ(ZypeerMsg_IsPosted(resp.get()), 0);

  // Reflecting swaps the ends and flips the reflected state. Doing it twice restores the
  // addresses, their annotations and the unreflected state.
  std::unique_ptr<ZypeerMsg> once(m.ReflectFactory());
  EXPECT_TRUE(once->IsReflected());
  EXPECT_STREQ(once->GetSource(), L"Host.HubB");
  std::unique_ptr<ZypeerMsg> twice(once->ReflectFactory());
  EXPECT_FALSE(twice->IsReflected());
  EXPECT_STREQ(twice->GetSource(), L"Host.HubA");
  EXPECT_STREQ(twice->GetDestin(), L"Host.HubB");
  EXPECT_EQ(twice->r_Source().r_Attr().SelectItem(L"Hop").c_int(), 3);

  // once runs from Host.HubB to Host.HubA, so its loopback is addressed to Host.HubB. It is still
  // marked reflected, where a second reflection would have cleared the mark.
  std::unique_ptr<ZypeerMsg> loop(once->LoopbackFactory());
  EXPECT_TRUE(loop->IsReflected());
  EXPECT_STREQ(loop->GetDestin(), L"Host.HubB");

  // With only a destination given, the redirect keeps the name's payload and the source. Given a
  // name and data as well, it makes a new message that keeps the source but not the owner tag,
  // hence 0 instead of 77.
  std::unique_ptr<ZypeerMsg> redir(m.RedirectFactory(L"Other.Hub"));
  EXPECT_STREQ(redir->GetDestin(), L"Other.Hub");
  EXPECT_STREQ(redir->GetSource(), L"Host.HubA");
  EXPECT_EQ(redir->DataSize(), 1u);
  std::unique_ptr<ZypeerMsg> fresh(m.RedirectFactory(L"Other.Hub", L"New", "abc", 3u));
  EXPECT_STREQ(fresh->c_name(), L"New");
  EXPECT_STREQ(fresh->GetSource(), L"Host.HubA");
  EXPECT_EQ(fresh->AddrTag(), 0u);

  // Unlike the factories above, this swaps the ends of the message itself, so it comes last, after
  // the checks that need the original direction.
  ZypeerMsg_DstSwapSrc(&m);
  EXPECT_STREQ(m.GetSource(), L"Host.HubB");
  EXPECT_STREQ(m.GetDestin(), L"Host.HubA");
}

// Builds a core with sixteen layers around it, reads them back from the image and then probes each
// limit. Index 0 is the message itself and index 16 the core, so seventeen messages are the most
// one image can hold.
TEST(ZypeerMsg, WrapNestsSixteenLevelsAndRefusesTheSeventeenth) {
  std::vector<std::unique_ptr<ZypeerMsg>> chain;
  chain.push_back(std::make_unique<ZypeerMsg>(L"A", L"B", L"Core", "core", 4u));
  ZypeerMsg_SetPosted(chain.back().get(), true);  // being handled
  for (int i = 1; i <= 16; ++i) {
    // Each wrapper stores its own number as data and leaves the wrapped message intact, so
    // chain[i] remains usable and carries i.
    chain.push_back(std::unique_ptr<ZypeerMsg>(chain.back()->WrapFactory(L"Layer", &i, sizeof i)));
    EXPECT_EQ(ZypeerMsg_IsPosted(chain.back().get()), 0);
  }
  ZypeerMsg& top = *chain.back();
  // Rebuild the top from its image so that every level comes from item 8.
  auto wire = Roundtrip(top);
  ZypeerMsg& core = (*wire)[16];
  EXPECT_STREQ(core.c_name(), L"Core");
  EXPECT_EQ(core.DataSize(), 4u);
  EXPECT_EQ(core.GetDepth(), 16);
  // The outermost layer carries 16, so one step inwards has to give 15.
  EXPECT_EQ(*static_cast<const int*>((*wire)[1].Data()), 15);
  EXPECT_EQ(&(*wire)[0], wire.get());
  // The printout indents each nested level under its outer message.
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  wire->Print(f);
  std::rewind(f);
  std::string printed;
  for (int ch; (ch = std::fgetc(f)) != EOF;) printed.push_back(static_cast<char>(ch));
  std::fclose(f);
  // Finding the text at position 0 means that the outermost message is printed without
  // indentation.
  EXPECT_EQ(printed.rfind("ZypeerMsg[0] {", 0), 0u);
  // Two spaces per level put level 16 behind 32 spaces.
  EXPECT_NE(printed.find(std::string(32, ' ') + "ZypeerMsg[16] {"), std::string::npos);
  // A negative index yields the message itself instead of an error; only indexes beyond the
  // deepest level throw.
  EXPECT_EQ(&(*wire)[-3], wire.get());

  EXPECT_EQ(Caught([&] { (void)(*wire)[17]; }), L"Invalid wrapped message index=17 (0 to 16)");
  // The delete matters only if the wrap unexpectedly succeeds; it then frees the result instead of
  // leaking it.
  std::wstring refusal = Caught([&] { delete wire->WrapFactory(L"Layer", nullptr, 0); });
  EXPECT_NE(refusal.find(L"already nests 16 levels"), std::wstring::npos) << refusal;
  EXPECT_EQ(Caught([&] { (void)(*chain[0])[1]; }), L"ZypeerMsg not wrapped");
  EXPECT_EQ(Caught([&] { delete chain[0]->UnwrapFactory(); }), L"ZypeerMsg not wrapped");

  // chain[2] encloses chain[1], so unwrapping one level gives a layer with data 1, not the core.
  std::unique_ptr<ZypeerMsg> inner(chain[2]->UnwrapFactory());
  EXPECT_STREQ(inner->c_name(), L"Layer");
  EXPECT_EQ(*static_cast<const int*>(inner->Data()), 1);

  ZypeerMsg holder(L"Holder");
  // The holder takes ownership of an attached message, so the test does not delete it.
  holder.WrapAttach(new ZypeerMsg(L"Attached"));
  EXPECT_TRUE(holder.IsWrapped());
  EXPECT_STREQ(holder[1].c_name(), L"Attached");
  auto* extra = new ZypeerMsg(L"Extra");
  EXPECT_EQ(Caught([&] { holder.WrapAttach(extra); }), L"Zypmsg already contains wrapped Zypmsg");
  // A refused attach leaves ownership with the caller, which has to free the message itself.
  delete extra;
}

// An exception reply carries the failed message inside it, in full as long as its image is at most
// 16384 bytes. One byte more and only the payload is dropped: name and addresses remain, so the
// sender can still tell which message failed.
TEST(ZypeerMsg, ExceptionEmbedsUpTo16384ImageBytes) {
  ZypSafePtr<Zypevent> ev(Zypevent::MakeEvent(Zypevent::kError));
  ev->Module_(L"Test")->Message(L"failed");
  for (std::uint32_t size : {16384u, 16385u}) {
    // A new log for each size keeps the counts apart; it has to exist before the factory runs to
    // record its trace.
    ReportLog log;
    auto m = MessageOfImageSize(size);
    unsigned payload = m->DataSize();
    ZypeerMsg_SetPosted(m.get(), true);
    std::unique_ptr<ZypeerMsg> x(m->ExceptionFactory(ev.get()));
    EXPECT_STREQ(x->c_name(), L"ZypmsgException");
    EXPECT_STREQ(x->GetSource(), L"Hub.B");
    // The reply goes back from Hub.B to Hub.A, while the embedded message keeps its original
    // direction.
    EXPECT_STREQ(x->GetDestin(), L"Hub.A");
    EXPECT_EQ(ZypeerMsg_IsPosted(x.get()), 0);
    ZypeerMsg& inner = (*x)[1];
    EXPECT_STREQ(inner.c_name(), L"Bulk");
    EXPECT_STREQ(inner.GetSource(), L"Hub.A");
    EXPECT_STREQ(inner.GetDestin(), L"Hub.B");
    EXPECT_EQ(ZypeerMsg_IsPosted(&inner), 0);
    ZypSafePtr<Zypevent> carried(x->ExtractZypevent());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->GetMessage(0), L"failed");
    int elided = log.Count(Zypevent::kTrace, L"Response body elided");
    if (size == 16384) {
      EXPECT_EQ(inner.DataSize(), payload);
      EXPECT_EQ(elided, 0);
    } else {
      EXPECT_EQ(inner.DataSize(), 0u);
      EXPECT_EQ(elided, 1);
      EXPECT_EQ(log.Count(Zypevent::kTrace, L"16385 bytes, over the 16384-byte embedding bound"), 1);
    }
  }
}

TEST(ZypeerMsg, ExceptionToAMessageNestedSixteenDeepStaysWithinTheBound) {
  std::unique_ptr<ZypeerMsg> m(new ZypeerMsg(L"A", L"B", L"Core", nullptr, 0u));
  // The wrapper is built before reset deletes the old message and holds its own copy of it, so the
  // chain survives each step.
  for (int i = 0; i < 16; ++i) m.reset(m->WrapFactory(L"Layer", nullptr, 0));
  ReportLog log;
  // Embedding this message whole would need a seventeenth level. The reply therefore keeps the
  // outer Layer without its nested content and logs that once. A null event is accepted as well.
  std::unique_ptr<ZypeerMsg> x(m->ExceptionFactory(nullptr));
  EXPECT_STREQ((*x)[1].c_name(), L"Layer");
  EXPECT_FALSE((*x)[1].IsWrapped());
  EXPECT_EQ(log.Count(Zypevent::kTrace, L"Response body elided"), 1);
}

// Fixes the pattern rules by example: * takes any run, even an empty one or one with dots, ? takes
// one character but not a dot, and # needs at least one digit. Letter case counts.
TEST(ZypeerMsg, NameAndStateMatchers) {
  struct {
    const wchar_t* pattern;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {L"Zypmsg*", L"ZypmsgException", true}, {L"Zypmsg*", L"ZypmsgTimer", true},
      {L"zypmsg*", L"ZypmsgTimer", false},    {L"Item#", L"Item12", true},
      {L"Item#", L"Item", false},             {L"Item#", L"ItemX", false},
      {L"a?c", L"abc", true},                 {L"a?c", L"a.c", false},
      {L"", L"", true},                       {L"*", L"", true},
      {L"**", L"", false},                    {L"", L"x", false},
      {L"A.*.C", L"A.B.X.C", true},           {L"*Ack", L"ZypmsgLoginAck", true},
      {L"#.#", L"12.345", true},              {L"Ping", L"Ping", true},
  };
  for (const auto& c : cases) {
    ZypeerMsg m(c.name);
    EXPECT_EQ(m.Map_MatchName(c.pattern), c.match) << c.pattern << L" ~ " << c.name;
  }
  // The free function gives # no special meaning: it equals only itself, so a digit there is a
  // mismatch.
  EXPECT_TRUE(Wildcard(L"A#", L"A#"));
  EXPECT_FALSE(Wildcard(L"A#", L"A1"));
  EXPECT_TRUE(Wildcard(L"A*", L"A.B"));

  ZypeerMsg m(L"Ping");
  // The state is compared as a value: 0 fits a new message, and 0x8000 fits only once it is
  // reflected. A mask of all the other bits does not match.
  EXPECT_TRUE(m.Map_MatchState(0));
  EXPECT_FALSE(m.Map_MatchState(0x8000));
  ZypeerMsg_SetReflected(&m, true);
  EXPECT_TRUE(m.Map_MatchState(0x8000));
  EXPECT_FALSE(m.Map_MatchState(0x7FFF));
}

TEST(ZypeerMsg, MainProgramMessageTemplate) {
  // The template argument comes back as the format number. Both addresses get the same fixed text,
  // and the absent data still makes an empty item of type 32.
  ZypeerMsgnn<2> m(L"Refresh");
  EXPECT_STREQ(m.c_name(), L"Refresh");
  EXPECT_STREQ(m.GetSource(), L"MFC");
  EXPECT_STREQ(m.GetDestin(), L"MFC");
  EXPECT_EQ(m.GetFormat(), 2);
  EXPECT_EQ(Item16Type(m), 32);
  EXPECT_EQ(m.DataSize(), 0u);
  EXPECT_EQ(m.c_data().c_size(), 24u);
}

// Feeds damaged images to the rebuild. Two outcomes are allowed: null with a pending event, or a
// message whose accessors can be called. The inner block destroys everything before the live count
// is compared, so a refusal halfway through must not leave a message behind.
TEST(ZypeerMsg, HostileImagesAreRefusedCleanly) {
  std::uint32_t before = g_ZypeerMsgInstances.load();
  {
  ZypeerMsg inner(L"In", L"Out", L"Inner", "abc", 3u);
  // Nesting, a seal and an attestation put optional parts into the image, so the damage also
  // reaches the code that reads those.
  std::unique_ptr<ZypeerMsg> proto(inner.WrapFactory(L"Outer", "payload", 7u));
  proto->SetSealed(5);
  proto->SetRelayAttest("att", 3);
  std::uint32_t n = proto->PrepareZypiomage();
  const auto* base = reinterpret_cast<const std::uint8_t*>(proto->Zypiomage());
  std::vector<std::uint8_t> good(base, base + n);

  // Every truncation and every single-byte change: refused with a pending event, or rebuilt into a
  // message whose accessors and nesting are safe to use.
  int refused = 0, accepted = 0;
  auto probe = [&](const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<ZypeerMsg> m(ZypeerMsg::FromBytes(bytes.data(), bytes.size()));
    if (!m) {
      ++refused;
      // Each refusal has to give its reason, and cancelling it here prevents the next probe from
      // mistaking an old event for its own.
      Zypevent* e = Zypevent::GetZypevent();
      EXPECT_NE(e, nullptr);
      if (e) e->Cancel(false);
      return;
    }
    ++accepted;
    // Whatever else was damaged, an accepted message has a full control block, since the accessors
    // read fixed offsets in it.
    EXPECT_EQ(m->c_data().c_size(), 24u);
    (void)m->GetSource();
    (void)m->GetVisualRTSummary();
    std::uint64_t len;
    (void)m->IsSealed(&len);
    (void)m->GetRelayAttest(&len);
    // Damage inside item 8 may go unnoticed until the wrapped message is asked for, so a throw at
    // this point is an allowed outcome.
    if (m->IsWrapped()) {
      try {
        (void)(*m)[1].c_name();
      } catch (Zypevent* e) {
        e->Cancel(false);
      }
    }
  };
  // Cuts run from an empty image to one that lacks only its last byte; the complete image is not
  // among them.
  for (std::size_t cut = 0; cut < good.size(); ++cut) probe(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
  for (std::size_t i = 0; i < good.size(); ++i) {
    // XOR with a non-zero value changes the byte in every case: the lowest bit, the highest bit or
    // all eight. That makes three probes per byte.
    for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
      std::vector<std::uint8_t> bad = good;
      bad[i] ^= x;
      probe(bad);
    }
  }
  // Both outcomes have to occur, or the checks of one branch in probe would never have run.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);

  // A well-formed image whose control block is not 24 bytes of type 32.
  ZypeerMsg wrongCtrl(L"Bad");
  // Replaces the control block by five bytes of another type. The image itself stays well formed,
  // so only the check of that block can refuse it.
  wrongCtrl.r_data().Assign(hvx::kRecord, "short", 5);
  std::uint32_t wn = wrongCtrl.PrepareZypiomage();
  std::vector<std::uint8_t> w(reinterpret_cast<std::uint8_t*>(wrongCtrl.Zypiomage()),
                              reinterpret_cast<std::uint8_t*>(wrongCtrl.Zypiomage()) + wn);
  EXPECT_EQ(ZypeerMsg::FromBytes(w.data(), w.size()), nullptr);
  // Takes the pending event over, so its text can be examined and it is released at the end of the
  // scope.
  ZypSafePtr<Zypevent> why(Zypevent::GetZypevent());
  ASSERT_TRUE(why);
  EXPECT_NE(why->GetMessage(0).find(L"control block"), std::wstring::npos);
  // A constructor cannot return null, so the same bytes give a message that reports itself invalid
  // and has an empty name.
  ZypeerMsg viaCtor(*reinterpret_cast<const VBListIOmage*>(w.data()));
  EXPECT_FALSE(viaCtor.IsValid());
  EXPECT_STREQ(viaCtor.c_name(), L"");
  // Removes what may still be pending from the constructor, so the checks below start without an
  // event.
  Zypevent::ClearZypevent();

  // Garbage in item 8: reaching the wrapped message throws a clean error.
  ZypeerMsg carrier(L"A", L"B", L"Carrier", nullptr, 0u);
  // The temporary string lives until the end of the statement, long enough for SetData to take the
  // bytes from it.
  carrier.InitItem(8).SetData(QevmsgData(std::string(40, 'z').data(), 40, hvx::kBigRecord));
  EXPECT_EQ(Caught([&] { (void)carrier[1]; }), L"Wrapped message of 40 bytes could not be rebuilt");
  EXPECT_EQ(Caught([&] { delete carrier.UnwrapFactory(); }),
            L"Wrapped message of 40 bytes could not be rebuilt");
  // The exception reply to such a message is still made.
  std::unique_ptr<ZypeerMsg> x(carrier.ExceptionFactory(nullptr));
  // The reply embeds the carrier even though its nested content cannot be rebuilt, so an error can
  // still be reported to the sender.
  EXPECT_STREQ((*x)[1].c_name(), L"Carrier");

  }
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before);
}

// The images of a table of messages, kept as bytes: the in-memory layout of messages may change,
// what travels and is stored may not. Each is built on the heap (in its own block) and on the
// stack, and rebuilt from its image, with the same bytes every time.
TEST(ZypeerMsg, ImagesKeepTheirBytes) {
  struct Case {
    // Returns a new message on each call; the unique_ptr in the loop becomes its owner.
    std::function<ZypeerMsg*()> make;
    const char* hex;
  };
  // As an array its sizeof is 5 and includes the terminator, so the payload is those five bytes
  // and not just the four visible ones.
  static const char px[] = "px=1";
  const Case table[] = {
      {[] { return new ZypeerMsg(L"Host.Hub", L"Host.Hub", L"Tick", px, sizeof px); },
       "b00000a44fffff5b010004005400690063006b0020180000000000000000000000000000000000000000000000000000"
       "000000000002000000000100310000000000000000000002000000000300530072006300181000000048006f00730074"
       "002e004800750062000000000000000000000300440073007400181000000048006f00730074002e0048007500620000"
       "0000000000000000020031003600200500000070783d31000000000000000000"},
      {[] { return new ZypeerMsg(L"", L"", L"", nullptr, 0); },
       "830000a47cffff5b01000000201800000000000000000000000000000000000000000000000000000000000000020000"
       "000001003100000000000000000000020000000003005300720063001800000000000000000000000000030044007300"
       "7400180000000000000000000000000002003100360020000000000000000000000000"},
      {[] {
         auto* m = new ZypeerMsg(L"Host.Hub.Chart1", L"Host.Store", L"QuoteUpdate", std::string(300, 'q').data(), 300u);
         // Scope, priority and seal add optional leaves and control bytes, and the 300 data bytes
         // select the larger block type, so this row covers what the plain ones leave out.
         m->SetScope(L"Host.*");
         m->SetPriority(3);
         m->SetSealed(77);
         return m;
       },
       "330200a4ccfdff5b01000b00510075006f00740065005500700064006100740065002018000000000000000000000000"
       "000000000000000000000003000000000000000200000000010031000000000000000000000400000000030053007200"
       "6300181e00000048006f00730074002e004800750062002e004300680061007200740031000000000000000000000300"
       "440073007400181400000048006f00730074002e00530074006f00720065000000000000000000000300530063007000"
       "180c00000048006f00730074002e002a00000000000000000000030053006c00640020040000000000004d0000000000"
       "00000000020031003600222c010000717171717171717171717171717171717171717171717171717171717171717171"
       "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
       "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
       "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
       "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
       "717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171717171"
       "7171717171717171717171717171717171717171717171717171710000000000000000"},
      {[] { return new ZypeerMsg(L"S", L"D", L"Fmt", L"%s=%d", L"price", 42); },
       "9d0000a462ffff5b0100030046006d007400201800000000000000000000000000000000000000000000000000000000"
       "000000020000000001003100000000000000000000020000000003005300720063001802000000530000000000000000"
       "00000300440073007400180200000044000000000000000000000200310036001010000000700072006900630065003d"
       "00340032000000000000000000"},
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    std::unique_ptr<ZypeerMsg> heap(table[i].make());
    // Copied before the first encoding, so the stack message has to produce its image on its own.
    ZypeerMsg onStack(*heap);
    const std::string h = HexOf(*heap);
    EXPECT_EQ(h, table[i].hex) << "case " << i;
    EXPECT_EQ(HexOf(onStack), h);
    std::unique_ptr<ZypeerMsg> back = Roundtrip(*heap);
    ASSERT_TRUE(back);
    // Encoding the rebuilt message must give the same text again, which shows that nothing is lost
    // or reordered on the way in.
    EXPECT_EQ(HexOf(*back), h);
  }
}

// A message made from addresses, name and data keeps them compact until its tree is asked for. Every
// read gives what the tree gives, control-block edits made meanwhile reach the tree and the image
// (bytes written by the tree-only form of the message), and texts read before the tree was built
// stay valid after.
TEST(ZypeerMsg, CompactFormReadsAndBuildsAsTheTree) {
  // Long enough to cover a size at the compact limit of 1024 bytes and one well beyond it.
  std::vector<std::uint8_t> bytes(2000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::wstring longAddr(70000, L'a');
  // A compact message places its source by the name's length, up to 1,023 characters with the end.
  const std::wstring longName(1022, L'n'), longerName(1023, L'n');
  struct Case {
    const wchar_t *src, *dst, *name;
    const void* data;
    unsigned size;
    bool edit;        // priority, owner tag and reflected set before the tree is built
    const char* hex;  // image; null: compared with the same message built through the tree
  };
  const Case table[] = {
      {L"Host.Hub", L"Host.Hub", L"Tick", "px=1", 5, false,
       "b00000a44fffff5b010004005400690063006b0020180000000000000000000000000000000000000000000000000000"
       "000000000002000000000100310000000000000000000002000000000300530072006300181000000048006f00730074"
       "002e004800750062000000000000000000000300440073007400181000000048006f00730074002e0048007500620000"
       "0000000000000000020031003600200500000070783d31000000000000000000"},
      {nullptr, nullptr, nullptr, nullptr, 9, false,
       "830000a47cffff5b01000000201800000000000000000000000000000000000000000000000000000000000000020000"
       "000001003100000000000000000000020000000003005300720063001800000000000000000000000000030044007300"
       "7400180000000000000000000000000002003100360020000000000000000000000000"},
      {L"H\u00f4te.\U0001F600", L"A.B.C.D", L"Cot\u00e9", bytes.data(), 255, true,
       "a60100a459feff5b0100040043006f007400e90020180000000000000000010203040506070800000000008000070000"
       "000000000002000000000100310000000000000000000002000000000300530072006300180e0000004800f400740065"
       "002e003dd800de0000000000000000000300440073007400180e00000041002e0042002e0043002e0044000000000000"
       "0000000002003100360020ff00000000070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9e0"
       "e7eef5fc030a11181f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dce3eaf1f8ff060d141b222930"
       "373e454c535a61686f767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb020910171e252c333a41484f565d646b727980"
       "878e959ca3aab1b8bfc6cdd4dbe2e9f0f7fe050c131a21282f363d444b525960676e757c838a91989fa6adb4bbc2c9d0"
       "d7dee5ecf3fa01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3dae1e8eff6fd040b121920"
       "272e353c434a51585f666d747b828990979ea5acb3bac1c8cfd6dde4ebf20000000000000000"},
      {L"Src", L"Dst", L"Big", bytes.data(), 1024, true, nullptr},
      {L"Src", L"Dst", L"Bigger", bytes.data(), 2000, true, nullptr},  // built at once
      {longAddr.c_str(), L"Dst", L"Far", bytes.data(), 8, true, nullptr},  // built at once
      {L"Src", L"Dst", longName.c_str(), bytes.data(), 1024, true, nullptr},
      {L"Src", L"Dst", longerName.c_str(), bytes.data(), 3, true, nullptr},  // built at once
  };
  // Applied to both messages, so a difference between them comes from how they were built and not
  // from the edits.
  auto edit = [](ZypeerMsg& m) {
    m.SetPriority(7);
    m.SetAddrTag("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    ZypeerMsg_SetReflected(&m, true);
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const Case& c = table[i];
    SCOPED_TRACE(i);
    // Through the tree: every field set on a message that has one from the start.
    ZypeerMsg tree(L"");
    tree.SetName(c.name ? c.name : L"");
    tree.SetSource(c.src);
    tree.SetDestin(c.dst);
    // Null data counts as empty whatever size is given, so the row with size 9 is entered here as
    // 0 to match what the constructor makes of it.
    tree.SetData(nullptr, c.data, c.data ? c.size : 0);
    if (c.edit) edit(tree);
    for (bool heap : {true, false}) {
      // Exactly one of the two holders is filled in each pass, and m refers to that one. Heap and
      // stack messages may be laid out differently but have to read alike.
      std::unique_ptr<ZypeerMsg> owned(heap ? new ZypeerMsg(c.src, c.dst, c.name, c.data, c.size) : nullptr);
      std::optional<ZypeerMsg> local;
      if (!heap) local.emplace(c.src, c.dst, c.name, c.data, c.size);
      ZypeerMsg& m = heap ? *owned : *local;
      if (c.edit) edit(m);
      // These pointers are taken before anything asks for the tree and are read again after it
      // exists, which tests that building it does not invalidate them.
      const wchar_t* name = m.c_name();
      const wchar_t* src = m.GetSource();
      const wchar_t* dst = m.GetDestin();
      const void* data = m.Data();
      EXPECT_EQ(std::wstring(name), tree.c_name());
      EXPECT_EQ(std::wstring(src), tree.GetSource());
      EXPECT_EQ(std::wstring(dst), tree.GetDestin());
      EXPECT_EQ(std::wstring(m.GetScope()), L"");
      EXPECT_FALSE(m.HasScope());
      ASSERT_EQ(m.DataSize(), tree.DataSize());
      ASSERT_EQ(data == nullptr, tree.Data() == nullptr);
      if (data) {
        EXPECT_EQ(std::memcmp(data, tree.Data(), m.DataSize()), 0);
      }
      EXPECT_EQ(m.Priority(), tree.Priority());
      EXPECT_EQ(m.AddrTag(), tree.AddrTag());
      EXPECT_EQ(m.GetState(), tree.GetState());
      EXPECT_TRUE(m.IsValid());
      EXPECT_TRUE(m.AssertValid());
      // Compares addresses, not texts: an unchanged pointer shows that the checks before it did
      // not move the source into a newly built tree.
      EXPECT_EQ(m.GetSource(), src) << "the self-check leaves the compact form as it is";
      // The tree, asked for through a base-class accessor, holds the same items.
      EXPECT_EQ(static_cast<QevmsgBSTR&>(m).r_root().ToText(), tree.r_root().ToText());
      EXPECT_EQ(std::wstring(src), tree.GetSource());
      EXPECT_EQ(std::wstring(dst), tree.GetDestin());
      EXPECT_EQ(std::wstring(name), tree.c_name());
      const std::string h = HexOf(m);
      EXPECT_EQ(h, c.hex ? std::string(c.hex) : HexOf(tree));
      // Once built, the tree is what reads and edits go to.
      m.SetDestin(L"Other.Hub");
      m.SetPriority(2);
      EXPECT_STREQ(m.GetDestin(), L"Other.Hub");
      EXPECT_EQ(m.r_item(1).SelectItem(L"Dst").c_wstr(), std::wstring(L"Other.Hub"));
      EXPECT_EQ(m.Priority(), 2);
      EXPECT_NE(HexOf(m), h);
    }
  }
}

// A received image of the plain shape stays compact: every read gives what the tree rebuilt from
// the same image gives, the image it sends on is the one it came as, and the tree is built only
// when asked for. Any other image (long data, a character outside the basic plane, further
// address leaves, events) is rebuilt as a tree at once. The sender's compact messages encode
// without their tree to the same bytes as the tree would.
TEST(ZypeerMsg, ReceivedPlainImageStaysCompactUntilRead) {
  // A size of 1100 allows the 1025-byte row, the first one over the compact limit.
  std::vector<std::uint8_t> bytes(1100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  struct Case {
    const wchar_t *src, *dst, *name;
    unsigned size;
    int extra;  // 1 edits of the control block, 2 a scope, 3 an event, 4 image flags 2, 5 posted
    // What the receiver is expected to do. The sender may differ: the Astral row is encoded from
    // compact form but arrives as a tree.
    bool compact;
  };
  const Case table[] = {
      {L"Host.Hub", L"Host.Peer", L"Tick", 5, 0, true},
      {L"", L"", L"", 0, 0, true},
      {L"H\u00f4te.\u4e2d", L"A.B", L"Cot\u00e9", 255, 1, true},
      {L"A", L"B", L"Big", 256, 1, true},
      {L"A", L"B", L"Kilo", 1024, 0, true},
      {L"A", L"B", L"Over", 1025, 0, false},
      {L"H\U0001F600", L"B", L"Astral", 3, 0, false},
      {L"A", L"B", L"Scoped", 3, 2, false},
      {L"A", L"B", L"Evented", 3, 3, false},
      {L"A", L"B", L"Flagged", 3, 4, true},
      {L"A", L"B", L"Posted", 3, 5, true},
  };
  // Codes 2 and 3 do nothing here, because a scope and an event are set on the tree message alone.
  auto edit = [](ZypeerMsg& m, int extra) {
    if (extra == 1) {
      m.SetPriority(7);
      m.SetAddrTag("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
      ZypeerMsg_SetReflected(&m, true);
    } else if (extra == 4) {
      m.SetImageFlags(2);
    } else if (extra == 5) {
      ZypeerMsg_SetPosted(&m, true);
    }
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const Case& c = table[i];
    SCOPED_TRACE(i);
    ZypeerMsg tree(L"");
    tree.SetName(c.name);
    tree.SetSource(c.src);
    tree.SetDestin(c.dst);
    tree.SetData(nullptr, bytes.data(), c.size);
    edit(tree, c.extra);
    if (c.extra == 2) tree.SetScope(L"Host.*");
    if (c.extra == 3) {
      std::unique_ptr<Zypevent> ev(Zypevent::MakeEvent(Zypevent::kTrace)->Module_(L"Test")->Message(L"note"));
      tree.AttachZypevent(ev.get(), nullptr);
    }
    const std::string hex = HexOf(tree);
    const std::uint32_t n = tree.PrepareZypiomage();
    const std::vector<std::uint8_t> image(reinterpret_cast<std::uint8_t*>(tree.Zypiomage()),
                                          reinterpret_cast<std::uint8_t*>(tree.Zypiomage()) + n);
    // The constructor cannot express a scope or an event, so only the other rows are compared with
    // a message built from plain arguments.
    if (c.extra != 2 && c.extra != 3) {
      ZypeerMsg sent(c.src, c.dst, c.name, bytes.data(), c.size);
      edit(sent, c.extra);
      EXPECT_EQ(HexOf(sent), hex);
      EXPECT_EQ(sent.IsCompact(), c.size <= 1024) << "encoded without its tree";
    }
    // What the tree made from the image reads (the posted mark is dropped on arrival).
    ZypeerMsg slow;
    ASSERT_TRUE(slow.Rebuild(image.data(), image.size()));
    // Rebuild keeps the posted mark while FromBytes drops it; clearing it by hand makes the two
    // comparable.
    ZypeerMsg_SetPosted(&slow, false);
    std::unique_ptr<ZypeerMsg> got(ZypeerMsg::FromBytes(image.data(), image.size()));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->IsCompact(), c.compact);
    EXPECT_STREQ(got->c_name(), slow.c_name());
    EXPECT_STREQ(got->GetSource(), slow.GetSource());
    EXPECT_STREQ(got->GetDestin(), slow.GetDestin());
    EXPECT_STREQ(got->GetScope(), slow.GetScope());
    ASSERT_EQ(got->DataSize(), c.size);
    // For an empty payload the comparison is skipped, as the pointers may be null.
    EXPECT_EQ(got->DataSize() ? std::memcmp(got->Data(), bytes.data(), c.size) : 0, 0);
    EXPECT_EQ(got->Priority(), slow.Priority());
    EXPECT_EQ(got->AddrTag(), slow.AddrTag());
    EXPECT_EQ(got->GetState(), slow.GetState());
    EXPECT_EQ(got->GetImageFlags(), slow.GetImageFlags());
    EXPECT_FALSE(ZypeerMsg_IsPosted(got.get()));
    EXPECT_TRUE(got->IsValid());
    EXPECT_TRUE(got->AssertValid());
    EXPECT_EQ(got->IsSealed(), slow.IsSealed());
    EXPECT_EQ(got->HasRelayAttest(), slow.HasRelayAttest());
    EXPECT_EQ(got->IsWrapped(), slow.IsWrapped());
    {
      // Extraction gives the test an event of its own and leaves the message as it was: the image
      // comparison after it still expects the full bytes in the Evented row.
      ZypSafePtr<Zypevent> mine(got->ExtractZypevent()), theirs(slow.ExtractZypevent());
      EXPECT_EQ(mine.get() != nullptr, theirs.get() != nullptr);
    }
    // Sent on unread: the image it came as, byte for byte (but the posted mark).
    EXPECT_EQ(HexOf(*got), HexOf(slow));
    // In the posted row the original image contains the mark and the received message does not, so
    // only the comparison with slow holds there.
    if (c.extra != 5) {
      EXPECT_EQ(HexOf(*got), hex);
    }
    // None of the reads so far, nor encoding twice, may have built the tree.
    EXPECT_EQ(got->IsCompact(), c.compact);
    const wchar_t* src = got->GetSource();
    // A handler that asks for the tree gets the one the image holds; texts read before stay valid.
    EXPECT_EQ(static_cast<QevmsgBSTR&>(*got).r_root().ToText(), slow.r_root().ToText());
    // Asking for the root is what ends the compact state; the source pointer taken just before has
    // to stay readable.
    EXPECT_FALSE(got->IsCompact());
    EXPECT_STREQ(src, slow.GetSource());
    EXPECT_EQ(HexOf(*got), HexOf(slow));
  }
}

// Damaged images: whatever a one-byte change leaves, an image taken in compact form holds exactly
// what the tree rebuilt from it holds, and one the tree refuses is never taken.
TEST(ZypeerMsg, CompactTakeOfDamagedImagesAgreesWithTheTree) {
  ZypeerMsg m(L"Host.Hub", L"B.Peer", L"Tick", "px=1;qty=20", 12);
  m.SetPriority(3);
  const std::uint32_t n = m.PrepareZypiomage();
  const std::vector<std::uint8_t> image(reinterpret_cast<std::uint8_t*>(m.Zypiomage()),
                                        reinterpret_cast<std::uint8_t*>(m.Zypiomage()) + n);
  int compact = 0, tree = 0, refused = 0;
  // Starts at offset 8, so the first eight bytes stay intact and the damage falls on the content
  // behind them.
  for (std::size_t at = 8; at < image.size(); ++at) {
    for (int how = 0; how < 4; ++how) {
      std::vector<std::uint8_t> bad = image;
      bad[at] = how == 0 ? bad[at] ^ 1 : how == 1 ? bad[at] ^ 0x80 : how == 2 ? 0 : 0xFF;
      // Writing 0 or 0xFF may leave the byte as it was; an undamaged image would only inflate the
      // compact count.
      if (bad == image) continue;
      SCOPED_TRACE(testing::Message() << "byte " << at << " change " << how);
      std::unique_ptr<ZypeerMsg> got(ZypeerMsg::FromBytes(bad.data(), bad.size()));
      ZypeerMsg slow;
      const bool rebuilt = slow.Rebuild(bad.data(), bad.size());
      // Either attempt may have left an event pending, and it must not carry over into the next
      // round.
      if (Zypevent* e = Zypevent::GetZypevent()) e->Cancel(false);
      if (!got) {
        ++refused;
        continue;
      }
      if (!got->IsCompact()) {
        ++tree;
        continue;
      }
      ++compact;
      ASSERT_TRUE(rebuilt);
      // The compact message arrives without the posted mark, and a damaged byte may have set it in
      // the other one.
      ZypeerMsg_SetPosted(&slow, false);
      EXPECT_EQ(HexOf(*got), HexOf(slow));
      EXPECT_EQ(static_cast<QevmsgBSTR&>(*got).r_root().ToText(), slow.r_root().ToText());
    }
  }
  // Guards against a test that proves nothing: enough images must take the compact route and
  // enough must be turned away from it.
  EXPECT_GT(compact, 20);
  EXPECT_GT(tree + refused, 100);
}

// Copies, assignment and rebuilds of a compact message take its content whole.
TEST(ZypeerMsg, CompactFormCopiesAndRebuilds) {
  ZypeerMsg tree(L"Tick");
  tree.SetSource(L"Host.Hub");
  tree.SetDestin(L"Host.Peer");
  tree.SetData(nullptr, "px=1", 5);
  tree.SetPriority(4);
  // This text of the whole tree is the yardstick below; comparing it catches a lost field that a
  // single accessor would miss.
  const std::wstring want = tree.r_root().ToText();
  auto compact = [] {
    auto m = std::make_unique<ZypeerMsg>(L"Host.Hub", L"Host.Peer", L"Tick", "px=1", 5u);
    m->SetPriority(4);
    return m;
  };
  {
    auto m = compact();
    // The copy is made while the source is still compact. The source is checked afterwards, since
    // copying must not take anything away from it.
    ZypeerMsg copy(*m);
    EXPECT_EQ(copy.r_root().ToText(), want);
    EXPECT_EQ(m->r_root().ToText(), want);
  }
  {
    auto m = compact();
    ZypeerMsg other(L"A", L"B", L"Other", "x", 1);
    // The target starts with different content in every field, so a leftover would show in the
    // comparison.
    other = *m;
    EXPECT_EQ(other.r_root().ToText(), want);
    EXPECT_STREQ(other.GetDestin(), L"Host.Peer");
    // Now the source has a tree, because its root was read above, while the target is still
    // compact: the opposite mix of forms.
    auto target = compact();
    *target = other;
    EXPECT_EQ(target->r_root().ToText(), want);
  }
  {
    auto m = compact();
    std::uint32_t n = tree.PrepareZypiomage();
    std::vector<std::uint8_t> img(reinterpret_cast<std::uint8_t*>(tree.Zypiomage()),
                                  reinterpret_cast<std::uint8_t*>(tree.Zypiomage()) + n);
    // Rebuilding over an existing compact message must replace all of it, including the priority,
    // which was 0 before.
    ZypeerMsg into(L"X", L"Y", L"Z", "zz", 2);
    ASSERT_TRUE(into.Rebuild(img.data(), img.size()));
    EXPECT_STREQ(into.c_name(), L"Tick");
    EXPECT_STREQ(into.GetDestin(), L"Host.Peer");
    EXPECT_EQ(into.DataSize(), 5u);
    EXPECT_EQ(into.Priority(), 4);
  }
}

// The destination's id follows the destination: kept while the message is compact, and read anew
// once an address was set (through the tree), a swap of the ends or a rebuild from the image.
TEST(ZypeerMsg, DestinationIdFollowsTheDestination) {
  ZypeerMsg m(L"Src.A", L"Dst.B", L"Tick", "x", 1);
  ASSERT_TRUE(m.IsCompact());
  EXPECT_EQ(ZypaddrIntern(L"Dst.B"), m.DestinId());
  // Asked a second time so that the kept id is checked as well as the first lookup.
  EXPECT_EQ(ZypaddrIntern(L"Dst.B"), m.DestinId());
  // The new address has the same length and differs only in the case of one letter, so an id kept
  // from before would be hard to notice otherwise.
  m.SetDestin(L"Dst.b");
  EXPECT_EQ(ZypaddrIntern(L"Dst.b"), m.DestinId());
  ZypeerMsg n(L"Src.A", L"Dst.B", L"Tick", "x", 1);
  // Reading the id before the swap gives the message a chance to keep it, so the swap has to
  // discard it.
  EXPECT_EQ(ZypaddrIntern(L"Dst.B"), n.DestinId());
  ZypeerMsg_DstSwapSrc(&n);
  EXPECT_EQ(ZypaddrIntern(L"Src.A"), n.DestinId());
  EXPECT_NE(0u, n.DestinId());
  ZypeerMsg empty(L"Src.A", L"", L"Tick", nullptr, 0);
  // Zero stands for having no destination, which is why the swapped message above must not return
  // it.
  EXPECT_EQ(0u, empty.DestinId());
  // Past the ids a compact message keeps beside its sizes: resolved every time, the rest unharmed.
  for (int i = 0; ZypaddrTable::Process().Count() < 3000; ++i) ZypaddrIntern((L"Fill." + std::to_wstring(i)).c_str());
  ZypeerMsg far(L"Src.A", L"Dst.Far", L"Tick", "xyz", 3);
  ASSERT_TRUE(far.IsCompact());
  const ZypaddrId id = ZypaddrIntern(L"Dst.Far");
  // Without an id this high, the checks below would pass through the ordinary path and say nothing
  // about large ids.
  ASSERT_GE(id, 3000u);
  // The second round repeats the reads after an id was resolved, to show that a number too large
  // to keep did not spill into the data size or the addresses.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(id, far.DestinId());
    EXPECT_EQ(3u, far.DataSize());
    EXPECT_STREQ(L"Src.A", far.GetSource());
    EXPECT_STREQ(L"Dst.Far", far.GetDestin());
  }
}

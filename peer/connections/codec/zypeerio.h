// Zypeerio: the frame codec of a connection on a byte stream. It writes message
// images as frames (sealed by the frame cipher once one is installed, the two
// key-exchange messages excepted), reads the stream through a resynchronising
// frame reader and rebuilds messages from whole frames. Reads and writes are
// overlapped on the connection's descriptor; their completions come back
// through the connection's completion port.
//
// A codec is used only on the thread that handles its connection's completions;
// it takes no lock. Failures are thrown as Zypevent* (class 1).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"
#include "peer/connections/codec/zypframeseal.h"
#include "peer/connections/zypoverlapped.h"

class QevmsgField;
class ZypeerMsg;
class Zypevent;

class Zypeerio {
 public:
  static constexpr std::uint32_t kCodecKind = 7;
  // SendZypeerMsg results.
  static constexpr int kSent = 0;
  static constexpr int kOversize = 1;  // nothing written: the frame exceeds the agreed maximum

  Zypeerio();
  virtual ~Zypeerio();
  Zypeerio(const Zypeerio&) = delete;
  Zypeerio& operator=(const Zypeerio&) = delete;

  Zypeerio* Register(ZypeerConIo* con) {
    m_pCon = con;
    return this;
  }
  ZypeerConIo* GetZypeerCon() const { return m_pCon; }

  // A new plain codec with this codec's interface mask and maximum sizes,
  // nothing else.
  virtual Zypeerio* Clone() const;
  // Installs the frame cipher (the codec owns it), replacing any installed one.
  virtual void PostZypcrypto(ZypeerioCrypto* cipher);
  bool IsEncrypted() const { return m_cipher != nullptr; }
  virtual bool IsCypherActive() const { return m_cipher != nullptr; }
  virtual bool LeavesProcess() const { return true; }
  ZypeerioCrypto* GetZypcrypto() const { return m_cipher.get(); }

  // Takes only records of the codec's own kind; false lets the connection
  // handle the record.
  virtual bool On_QueuedCompletionStatus(std::uint32_t bytes, std::uintptr_t key, OVERLAPPEDcon* rec);
  // Writes the message's frame. kOversize: refused before anything was sealed
  // or written (the caller answers the sender). The message must stay alive
  // until the write completes.
  virtual int SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec);
  virtual ZypeerMsg* PreDestroySendZypeerMsg(ZypeerMsg* msg) { return msg; }
  // Several messages per write: AppendZypeerMsg frames a message (the sealing
  // decision included) behind those already in the send buffer, each its own
  // frame; kOversize frames nothing. FlushZypeerMsgs writes the buffer in one
  // write. Every appended message must stay alive until that write completes.
  // A codec that answers false to BatchesSends is driven through
  // SendZypeerMsg, one message per write.
  virtual bool BatchesSends() const { return true; }
  virtual int AppendZypeerMsg(ZypeerMsg* msg);
  virtual void FlushZypeerMsgs(std::intptr_t handle, OVERLAPPEDcon* rec);
  std::size_t BatchCount() const { return m_batchCount; }
  std::size_t BatchBytes() const { return m_batchBytes; }
  // Consumes rec->received bytes from the record's buffer; returns the next
  // whole message (the caller owns it) or null after issuing the next read.
  virtual ZypeerMsg* RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec);
  // The stream codec's next whole message already buffered, or null when more bytes are needed;
  // unlike RecvZypeerMsg it never issues a read. Failures throw as RecvZypeerMsg's do.
  ZypeerMsg* TakeBufferedMsg(OVERLAPPEDcon* rec);
  // Whether whole messages taken over from the peer wait to be returned: they
  // are delivered even while reading is held, so that a link dropped during a
  // hold loses none the peer counts as sent.
  virtual bool HoldsReceived() const { return false; }
  // While the receiver works through what it holds: whether the peer's next batch waits and what
  // is held runs low, and then taking it over (false when nothing came), so that the peer fills
  // the batch after it meanwhile instead of waiting for the receiver to run dry.
  virtual bool TakeAheadWanted() const { return false; }
  virtual bool TakeAhead(std::intptr_t) { return false; }

  // The sealing decision's two halves; every frame a link writes (the two key-exchange messages
  // excepted) and every frame it reads passes through them, so a codec that overrides them sees
  // them all. EncryptZypiomageSwap returns the frame to write for a clear frame image and its size:
  // the image itself without a cipher, else the image sealed into the codec's sealing buffer (valid
  // until the next call); null when the frame would exceed the maximum send size (nothing sealed).
  // Throws when the cipher misbehaves.
  virtual const std::uint8_t* EncryptZypiomageSwap(const std::uint8_t* image, std::uint32_t size,
                                                   std::uint32_t* outSize);
  // The clear frame of a received one and its size: the frame itself without a cipher, the opened
  // frame (valid until the next call) with one, or null when it does not open (then reported as a
  // "ZypmsgCypherEx" notice).
  virtual const std::uint8_t* DecryptZypiomageSwap(const std::uint8_t* frame, std::size_t n, std::size_t* clearSize);

  // Acknowledgement hooks for codecs that pace their sends: Acknowledge does nothing here;
  // On_Acknowledge starts the connection's sender when its send record is free (true), else
  // cancels the codec's timer (false).
  virtual void Acknowledge(std::intptr_t handle, ZypeerMsg* msg) {}
  virtual bool On_Acknowledge(bool acknowledged);

  // The codec's own timer, on its connection's hub pump; when a codec timer fires its handler runs
  // before any connection handler. SetPITimer replaces a running one; returns its id (0 on failure).
  virtual std::uint32_t SetPITimer(std::int64_t ms, std::uint32_t userKey);
  virtual void On_PITimer(bool cancelled, std::uint32_t id, std::uint32_t userKey);
  std::uint32_t GetPITimerId() const { return m_timerId.load(); }

  virtual void AssertValid() const;
  // The tree every event of the codec carries as its "this" parameter.
  virtual QevmsgField SetZypeventFParams(const wchar_t* name = nullptr) const;

  // Copied with the codec and reported in its diagnostics; the codec itself never sets it.
  bool m_bEncrypted = false;

  virtual void PKeyXChange(const void* data, std::uint32_t size);
  virtual void OnPKeyXChange(const void* data, std::uint32_t size);
  virtual void PKeyXChangeAck(const void* data, std::uint32_t size);
  virtual void OnPKeyXChangeAck(const void* data, std::uint32_t size);

  // Drops the cipher, the frame in progress and the sealing buffer.
  virtual void Reset();

  // The single overlapped write and read; 0, 997 (pending) or the error (the
  // record released).
  std::uint32_t Send(std::intptr_t handle, const void* bytes, std::uint32_t count, OVERLAPPEDcon* rec);
  std::uint32_t Recv(std::intptr_t handle, void* buffer, std::uint32_t count, OVERLAPPEDcon* rec);

  std::uint32_t GetMaxRecvSize() const { return m_dwMaxRecvSize; }
  std::uint32_t SetMaxRecvSize(std::uint32_t n);
  std::uint32_t GetMaxSendSize() const { return m_dwMaxSendSize; }
  std::uint32_t SetMaxSendSize(std::uint32_t n) { return m_dwMaxSendSize = n; }
  std::uint32_t GetIFmask() const { return m_ifMask; }
  std::uint32_t SetIFmask(std::uint32_t mask) { return m_ifMask = mask; }
  bool GetIFTrace() const { return m_trace; }
  void SetIFTrace(bool on) { m_trace = on; }
  // Bytes skipped while resynchronising.
  std::uint64_t GetSkipped() const { return m_reader.Skipped(); }

 protected:
  ZypeerMsg* NextWholeMsg(OVERLAPPEDcon* rec);
  // kSent or kOversize for a seal's status; the other statuses throw.
  int SealResult(zypframe::SealStatus st, std::uint32_t size) const;
  [[noreturn]] void Fail(const wchar_t* module, const std::wstring& text, const wchar_t* advice,
                         std::uint32_t code = 0) const;

  ZypeerConIo* m_pCon = nullptr;
  std::unique_ptr<ZypeerioCrypto> m_cipher;
  // The batch being framed and then in flight: one clear frame is written
  // straight from its message's image (m_direct); more, or sealed ones, are
  // copied or sealed into m_out, which keeps its storage until the next batch.
  // m_batchLock keeps Reset (from a drop on another thread) off a batch being
  // framed.
  std::mutex m_batchLock;
  std::vector<std::uint8_t> m_out;
  const std::uint8_t* m_direct = nullptr;
  std::size_t m_batchCount = 0;
  std::size_t m_batchBytes = 0;
  bool m_consulted = false;
  bool m_trace = false;
  std::uint32_t m_dwMaxRecvSize = zypframe::kDefaultMax;
  std::uint32_t m_dwMaxSendSize = zypframe::kDefaultMax;
  std::uint32_t m_ifMask = 0xFFFFFFFFu;
  zypframe::FrameReader m_reader;
  // Bytes of the read outstanding straight into m_reader (0: none; a read into the record's own
  // buffer is fed in instead).
  std::size_t m_readRoom = 0;
  // The least free room a read into the reader is given: what is buffered moves to the front only
  // when less is left.
  static constexpr std::size_t kMinReadRoom = 16 * 1024;
  std::vector<std::uint8_t> m_seal;  // the sealing buffer; keeps its size
  // Where in m_out the frame being appended to a batch is sealed (kNoSealAt: into m_seal).
  static constexpr std::size_t kNoSealAt = ~std::size_t{0};
  std::size_t m_sealAt = kNoSealAt;
  std::vector<std::uint8_t> m_openBuf;  // opened frames of the reading path; keeps its size

 private:
  void CancelPITimer(bool tellHandler);
  std::atomic<std::uint32_t> m_timerId{0};
  std::uint32_t m_cancelling = 0;  // the id whose cancel the handler is being told of
};

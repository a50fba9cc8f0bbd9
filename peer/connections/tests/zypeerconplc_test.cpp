#include "peer/connections/zypeerconplc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Probe : ZypeerConPlc {
  explicit Probe(int* deleted, int* finals = nullptr) : m_deleted(deleted), m_finals(finals) {}
  ~Probe() override { ++*m_deleted; }
  void OnFinalRelease() override {
    if (m_finals) ++*m_finals;
  }
  int* m_deleted;
  int* m_finals;
};

}  // namespace

TEST(ConCount, NeverPostedIsDeletedByLastRelease) {
  int deleted = 0, finals = 0;
  auto* c = new Probe(&deleted, &finals);
  EXPECT_EQ(c->AddRef(), 1);
  EXPECT_EQ(c->AddRef(), 2);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(finals, 1);
}

TEST(ConCount, PostedStaysUntilDestroyed) {
  int deleted = 0;
  auto* c = new Probe(&deleted);
  c->SetZypconID(4);
  c->AddRef();
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(deleted, 0);  // still in its hub's list
  EXPECT_TRUE(c->PostDestroyState());
  c->AddRef();
  EXPECT_FALSE(c->PostDestroyState());
  EXPECT_EQ(c->Destroy(), 1);
  EXPECT_TRUE(c->PostDestroyState());
  c->Release();
  EXPECT_EQ(deleted, 1);
}

TEST(ConCount, GuardHoldsOneReference) {
  int deleted = 0;
  auto* a = new Probe(&deleted);
  auto* b = new Probe(&deleted);
  {
    SafeZypeerConPlc g1(a);
    EXPECT_TRUE(g1);
    SafeZypeerConPlc g2 = g1;
    EXPECT_EQ(a->RefCount(), 2);
    g2 = b;
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 1);
    g2 = b;  // re-assigning the held pointer keeps it alive
    EXPECT_EQ(b->RefCount(), 1);
    g1 = g2;
    EXPECT_EQ(deleted, 1);  // a went with its last reference
  }
  EXPECT_EQ(deleted, 2);
  SafeZypeerConPlc empty;
  EXPECT_FALSE(empty);
}

TEST(ConCount, ConcurrentReferencesDeleteOnce) {
  int deleted = 0;
  auto* c = new Probe(&deleted);
  c->AddRef();  // the test's own
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([c] {
      for (int i = 0; i < 10000; ++i) SafeZypeerConPlc g(c);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(deleted, 0);
  c->Release();
  EXPECT_EQ(deleted, 1);
}

// A walk that meets a connection in its hub's list takes a reference only while the connection is
// not on its way out: never from 0 with the destroy mark, never during the last release.
struct Reviver : Probe {
  Reviver(int* deleted, int* tried) : Probe(deleted), m_tried(tried) {}
  void OnFinalRelease() override {
    // Where a walk of the hub can still find it: the unposting runs here.
    *m_tried = TryAddRef() ? 1 : 0;
    AddRef();  // a pair taken while it unposts does not end it a second time
    Release();
  }
  int* m_tried;
};

TEST(ConCount, TryAddRefRefusesAConnectionBeingDestroyed) {
  int deleted = 0, tried = -1;
  auto* c = new Reviver(&deleted, &tried);
  c->SetZypconID(7);
  EXPECT_TRUE(c->TryAddRef());  // posted, count 0, no mark: alive in its list
  EXPECT_TRUE(c->TryAddRef());
  EXPECT_EQ(c->RefCount(), 2);
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(c->Destroy(), 1);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(tried, 0) << "a reference was taken during the last release";

  // Count 0 with the mark set, its release not yet come back round: refused, left to that release.
  auto* d = new Probe(&deleted);
  d->SetZypconID(3);
  EXPECT_TRUE(d->TryAddRef());
  EXPECT_EQ(d->Release(), 0);  // posted: stays
  EXPECT_EQ(d->Destroy(), 0);
  EXPECT_FALSE(d->TryAddRef());
  EXPECT_EQ(d->RefCount(), 0);
  EXPECT_EQ(deleted, 1);
  delete d;
}

TEST(ConCount, PropertiesMadeOnFirstUse) {
  int deleted = 0;
  auto* c = new Probe(&deleted);
  QevmsgField& p = c->GetZyprops();
  EXPECT_EQ(&p, &c->GetZyprops());
  c->AddRef();
  c->Release();
  EXPECT_EQ(deleted, 1);
}

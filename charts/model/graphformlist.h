// The pane's lists: doubly linked, with node positions that stay valid while other nodes come and
// go, walked the way the chart code and the main program walk them (a position, GetNext moves
// it on, null at the end).
#pragma once
#include <cstddef>
#include <utility>

template <typename T>
class GraphFormList {
 public:
  struct Node {
    T value;
    Node* prev = nullptr;
    Node* next = nullptr;
  };
  using Pos = Node*;

  GraphFormList() = default;
  GraphFormList(const GraphFormList&) = delete;
  GraphFormList& operator=(const GraphFormList&) = delete;
  ~GraphFormList() { RemoveAll(); }

  bool IsEmpty() const { return count_ == 0; }
  std::size_t GetCount() const { return count_; }
  Pos GetHeadPosition() const { return head_; }
  Pos GetTailPosition() const { return tail_; }
  T& GetAt(Pos p) { return p->value; }
  const T& GetAt(Pos p) const { return p->value; }
  T& GetHead() { return head_->value; }
  // The value at p; p moves to the next node (null after the last).
  T& GetNext(Pos& p) {
    T& v = p->value;
    p = p->next;
    return v;
  }
  const T& GetNext(Pos& p) const {
    const T& v = p->value;
    p = p->next;
    return v;
  }

  Pos AddTail(T v) { return InsertBefore(nullptr, std::move(v)); }
  Pos AddHead(T v) { return InsertBefore(head_, std::move(v)); }
  // Before `at`; a null `at` appends.
  Pos InsertBefore(Pos at, T v) {
    Node* n = new Node{std::move(v)};
    n->next = at;
    n->prev = at ? at->prev : tail_;
    (n->prev ? n->prev->next : head_) = n;
    (at ? at->prev : tail_) = n;
    ++count_;
    return n;
  }
  T RemoveAt(Pos p) {
    (p->prev ? p->prev->next : head_) = p->next;
    (p->next ? p->next->prev : tail_) = p->prev;
    T v = std::move(p->value);
    delete p;
    --count_;
    return v;
  }
  T RemoveHead() { return RemoveAt(head_); }
  // Moves the head node to the tail (the removal-by-tag rotation).
  void RotateHead() {
    if (count_ < 2) return;
    Node* n = head_;
    head_ = n->next;
    head_->prev = nullptr;
    n->prev = tail_;
    n->next = nullptr;
    tail_->next = n;
    tail_ = n;
  }
  void RemoveAll() {
    while (head_) RemoveAt(head_);
  }

  template <typename F>
  Pos Find(F&& pred) const {
    for (Node* n = head_; n; n = n->next)
      if (pred(n->value)) return n;
    return nullptr;
  }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::size_t count_ = 0;
};

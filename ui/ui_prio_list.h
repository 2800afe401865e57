#pragma once
// The intrusive list that hit regions and key routes keep themselves in:
// ascending priority, and a new node goes after every node of its own
// priority, so the one made first of a priority answers first. T has
// `prev_`, `next_` and `priority_` members and names UiPrioList its friend.

struct UiPrioList {
  template <typename T>
  static void InsertByPriority(T*& head, T* node) {
    T* before = head;
    T* after = nullptr;
    while (before && before->priority_ < node->priority_) {
      after = before;
      before = before->next_;
    }
    node->prev_ = after;
    node->next_ = before;
    if (before) before->prev_ = node;
    if (after) {
      after->next_ = node;
    } else {
      head = node;
    }
  }

  template <typename T>
  static void Unlink(T*& head, T* node) {
    if (node->prev_) {
      node->prev_->next_ = node->next_;
    } else {
      head = node->next_;
    }
    if (node->next_) node->next_->prev_ = node->prev_;
    node->prev_ = node->next_ = nullptr;
  }
};

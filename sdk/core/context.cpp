/*
 * Keeps a context as two linked chains, one of entries and one of cancellation states, each
 * running from newest to oldest. Deriving a context copies the two head pointers and puts a new
 * link before one of them, so the parent never sees the addition while both share the older links.
 * Lookups and the cancellation checks walk the chain from its head.
 */
#include "sdk/core/context.h"

namespace sdk {

struct Context::Node {
  std::type_index type;
  std::string text;
  std::any value;
  std::shared_ptr<const Node> parent;
};

struct Context::CancelState {
  mutable std::atomic<bool> cancelled{false};
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::shared_ptr<const CancelState> parent;

  bool Done() const {
    // An ancestor's cancellation or deadline ends this context too, so a child's later deadline
    // cannot extend its parent's.
    for (const CancelState* s = this; s; s = s->parent.get()) {
      if (s->cancelled.load(std::memory_order_acquire)) return true;
      if (s->deadline && std::chrono::steady_clock::now() >= *s->deadline) return true;
    }
    return false;
  }

  bool Cancelled() const {
    for (const CancelState* s = this; s; s = s->parent.get()) {
      if (s->cancelled.load(std::memory_order_acquire)) return true;
    }
    return false;
  }
};

Context Context::Background() {
  Context c;
  c.present_ = true;
  return c;
}

Context Context::With(std::type_index type, std::string text, std::any value) const {
  Context c = *this;
  c.present_ = true;
  c.node_ = std::make_shared<const Node>(Node{type, std::move(text), std::move(value), node_});
  return c;
}

const std::any* Context::Find(std::type_index type, std::string_view text) const {
  // The newest entry comes first, which is how it shadows an older one under the same key.
  for (const Node* n = node_.get(); n; n = n->parent.get()) {
    if (n->type == type && n->text == text) return &n->value;
  }
  return nullptr;
}

std::pair<Context, std::function<void()>> Context::WithCancel() const {
  auto state = std::make_shared<CancelState>();
  state->parent = cancel_;
  Context c = *this;
  c.present_ = true;
  c.cancel_ = state;
  // The function shares ownership of the state, so it may be called repeatedly or after the
  // contexts are gone.
  return {c, [state] { state->cancelled.store(true, std::memory_order_release); }};
}

Context Context::WithDeadline(std::chrono::steady_clock::time_point deadline) const {
  auto state = std::make_shared<CancelState>();
  state->parent = cancel_;
  state->deadline = deadline;
  Context c = *this;
  c.present_ = true;
  c.cancel_ = state;
  return c;
}

bool Context::Done() const { return cancel_ && cancel_->Done(); }
bool Context::Cancelled() const { return cancel_ && cancel_->Cancelled(); }

}  // namespace sdk

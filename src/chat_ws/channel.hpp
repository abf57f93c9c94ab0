// An unbounded channel between threads: senders push without ever waiting, from any thread;
// one receiver, a coroutine, awaits the items in order. The channel closes when the receiver
// goes away or is stopped (pushes then fail and queued items are dropped), or when the last
// sender goes away (the receiver drains what is left, then sees the end). A waiting receiver
// is resumed on the context it was suspended on, never inline inside a push.
#pragma once

#include <glib.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "framework/gobj.hpp"
#include "framework/runtime.hpp"

namespace korvane::chat_ws {

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::deque<T> items;
    int senders = 0;
    bool receiver_gone = false;
    std::coroutine_handle<> waiter;
    framework::context_ref waiter_context;

    bool ended_locked() const { return receiver_gone || senders == 0; }
    void wake_locked() {
      if (!waiter) return;
      auto h = std::exchange(waiter, {});
      framework::context_ref ctx = std::exchange(waiter_context, {});
      framework::post(ctx.get(), [h] { h.resume(); });
    }
    void close_receiving_end() {
      std::lock_guard lock(mutex);
      receiver_gone = true;
      items.clear();
      wake_locked();
    }
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, {})) {}
    Sender& operator=(Sender other) noexcept {
      std::swap(state_, other.state_);
      return *this;
    }
    ~Sender() {
      if (!state_) return;
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) state_->wake_locked();
    }

    // Queues `item`; false (and the item dropped) once the receiving end is closed.
    bool push(T item) const { return put(std::move(item), false); }
    // Queues `item` ahead of every item still queued: the next one the receiver gets.
    bool push_ahead(T item) const { return put(std::move(item), true); }

   private:
    bool put(T item, bool ahead) const {
      if (!state_) return false;
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_gone) return false;
      if (ahead)
        state_->items.push_front(std::move(item));
      else
        state_->items.push_back(std::move(item));
      state_->wake_locked();
      return true;
    }

    std::shared_ptr<State> state_;
  };

  // Closes the receiving end from outside (any thread): a pending next() answers nothing.
  class Stopper {
   public:
    explicit Stopper(std::weak_ptr<State> state) : state_(std::move(state)) {}
    void stop() const {
      if (auto state = state_.lock()) state->close_receiving_end();
    }

   private:
    std::weak_ptr<State> state_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Receiver(Receiver&& other) noexcept : state_(std::exchange(other.state_, {})) {}
    Receiver& operator=(Receiver&&) = delete;
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (state_) state_->close_receiving_end();
    }

    class Next {
     public:
      explicit Next(State* state) : state_(state) {}
      bool await_ready() {
        std::lock_guard lock(state_->mutex);
        return !state_->items.empty() || state_->ended_locked();
      }
      bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(state_->mutex);
        if (!state_->items.empty() || state_->ended_locked()) return false;
        state_->waiter = h;
        state_->waiter_context = framework::thread_default_context();
        return true;
      }
      std::optional<T> await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone || state_->items.empty()) return std::nullopt;
        T item = std::move(state_->items.front());
        state_->items.pop_front();
        return item;
      }

     private:
      State* state_;
    };

    // co_await next(): the next item, or nothing once the channel is closed (and drained).
    Next next() { return Next(state_.get()); }
    Stopper stopper() const { return Stopper(state_); }

   private:
    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

// Whether one outgoing frame left our queue: the writer pushes true once it has handed
// the frame over; a frame dropped unsent closes its channel without a word.
using HandOff = Channel<bool>;

// One frame for the writer: its compact JSON text, and where to say that it left.
struct OutgoingFrame {
  std::string text;
  HandOff::Sender handed;
};

// The outgoing queue of one chat connection.
using OutgoingQueue = Channel<OutgoingFrame>;

}  // namespace korvane::chat_ws

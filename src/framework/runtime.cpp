#include "framework/runtime.hpp"

namespace korvane::framework {

namespace {

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A job of a worker pool: a heap-held function, run once and freed.
void run_job(gpointer job, gpointer) {
  auto* fn = static_cast<std::function<void()>*>(job);
  (*fn)();
  delete fn;
}

}  // namespace

void post(GMainContext* ctx, std::function<void()> fn) {
  gsource_ptr source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_posted, new std::function<void()>(std::move(fn)), free_posted);
  g_source_attach(source.get(), ctx);
}

void post_to_main(std::function<void()> fn) { post(g_main_context_default(), std::move(fn)); }

Runtime& Runtime::get() {
  // Deliberately never destroyed: tasks may still be suspended when the process exits.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime() : clock_(std::make_shared<RealClock>()) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = g_thread_new(
      "korvane-runtime",
      [](gpointer data) -> gpointer {
        auto* self = static_cast<Runtime*>(data);
        g_main_context_push_thread_default(self->context_);
        g_main_loop_run(self->loop_);
        return nullptr;
      },
      this);
  pool_ = g_thread_pool_new(run_job, nullptr, 4, FALSE, nullptr);
}

bool Runtime::on_runtime_thread() const { return g_main_context_is_owner(context_); }

void Runtime::spawn(Task<void> task) {
  std::coroutine_handle<> h = task.detach();
  post(context_, [h] { h.resume(); });
}

void Runtime::run_on_worker(std::function<void()> job) {
  g_thread_pool_push(pool_, new std::function<void()>(std::move(job)), nullptr);
}

// A shared pool limited to one thread at a time takes its jobs in the order they came.
SerialWorker::SerialWorker() : pool_(g_thread_pool_new(run_job, nullptr, 1, FALSE, nullptr)) {}

void SerialWorker::run(std::function<void()> job) {
  g_thread_pool_push(pool_, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace korvane::framework

/*
 * Builds the generated application context on its own thread with an 8 MiB stack and joins it. It
 * then builds the app from that context and the process's own command line, and runs the event
 * loop. A failure on the way prints to stderr and exits: 101 for the context thread or context, 1
 * for the app build.
 */
#include "shell/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "app/context.hpp"
#include "framework/builder.hpp"

namespace korvane::generated {
extern const framework::EmbeddedTable kEmbeddedTable;
extern const char* const kScriptHash;
}  // namespace korvane::generated

namespace korvane::shell {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const framework::EmbeddedAssets* assets;
  std::unique_ptr<framework::AppContext> context;
  bool failed = false;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = std::make_unique<framework::AppContext>(app::build_context(job->assets));
  } catch (...) {
    // Exceptions are caught here because one escaping a pthread start routine would terminate the
    // process; run reports failed instead.
    job->failed = true;
  }
  return nullptr;
}

// The program's own arguments, for a restart; the program takes no options.
std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  // An unreadable or empty /proc/self/cmdline still yields one argument, the program name, so argv
  // is never empty.
  if (args.empty()) args.emplace_back("korvane-desktop");
  return args;
}

}  // namespace

void run() {
  framework::Builder builder;
  configure(builder);

  // The embedded files live as long as the process.
  static const framework::EmbeddedAssets assets(generated::kEmbeddedTable, generated::kScriptHash);
  ContextJob job{&assets, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (int err = pthread_create(&thread, &attr, build_context, &job); err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  // Joining before reading job is what makes the context and the failed flag, written on the other
  // thread, visible here.
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    std::exit(101);
  }

  std::vector<std::string> args = own_arguments();
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive while build uses it.
  for (auto& a : args) argv.push_back(a.data());
  auto app = builder.build(std::move(*job.context), static_cast<int>(argv.size()), argv.data());
  if (!app) {
    std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
    std::exit(1);
  }
  // Starts the restore's reads before the event loop runs, so the first page finds them already
  // under way.
  warm_up((*app)->state<session::SessionState>());
  framework::Builder::run(*app);
}

}  // namespace korvane::shell

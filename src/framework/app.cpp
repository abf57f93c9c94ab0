/*
 * Finds windows by label and routes each page call through the access check to the command
 * registry. Exit and restart set their flag on the main thread and end the event loop there.
 */
#include "framework/app.hpp"

#include "framework/runtime.hpp"

namespace korvane::framework {

Window* App::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Window* App::window_showing(const Invoker& page) {
  Window* w = window(page.window);
  // A window that has since loaded another page reports a different page number, so the caller's
  // page counts as gone.
  return w && w->page() == page.page ? w : nullptr;
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, w] : windows_) labels.push_back(label);
  return labels;
}

void App::dispatch(const Caller& caller, const nlohmann::json& message, Responder responder) {
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.reject_text("invalid call");
    return;
  }
  const Window* from = window(caller.window);
  Call call{message["cmd"].get<std::string>(), nlohmann::json::object(),
            Invoker{caller.window, from ? from->page() : 0}, responder};
  if (auto args = message.find("args"); args != message.end() && args->is_object()) call.args = *args;

  // Framework operations carry a facility prefix; application commands never do.
  const bool operation = call.name.find('.') != std::string::npos;
  const Verdict verdict = operation ? check_operation(context_.grant, call.name, caller)
                                    : check_command(context_.grant, call.name, caller);
  if (verdict == Verdict::Refused) {
    responder.reject_text(call.name + " not allowed");
    return;
  }
  // The name is copied because call is moved into the registry, whose false answer means no
  // command has that name.
  const std::string name = call.name;
  if (!registry_.run(CallContext{shared_from_this(), &state_}, std::move(call)))
    responder.reject_text("Command " + name + " not found");
}

void App::quit_loop() {
  // Quits only while a main loop runs, so a request outside the loop does nothing.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void App::exit(int code) {
  // The shared pointer keeps the App alive until the posted task runs on the main thread.
  auto self = shared_from_this();
  post_to_main([self, code] {
    self->exit_code_ = code;
    quit_loop();
  });
}

void App::restart() {
  auto self = shared_from_this();
  post_to_main([self] {
    self->restart_ = true;
    quit_loop();
  });
}

}  // namespace korvane::framework

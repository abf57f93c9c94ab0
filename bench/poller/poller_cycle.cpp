// One poller cycle's native work on a large dashboard: reading the four platform answers
// as records, choosing the next course and sorting the homework, running the four rules
// on a primed memory, and writing the "dashboard-updated" payload. The yardstick is
// simdjson's parse of the same four answers into its documents, the least a cycle must do to
// read them; nlohmann::json::parse, the parser the program uses, is measured beside it.
// Network and D-Bus are left out: they cost the same whoever parses.
//
//   bench-poller [google benchmark flags]                 times the three, side by side
//   bench-poller --instructions=cycle|simdjson|nlohmann N  runs one of them N times with callgrind's
//                                                         instrumentation switched on around the loop only
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstddef>
#include <string>

#include "dashboard/record.hpp"
#include "ent_client/dashboard_requests.hpp"
#include "json/record.hpp"
#include "poller/rules.hpp"

#include "instruction_loop.hpp"

namespace korvane {
namespace {

using Json = nlohmann::json;

constexpr int kCourses = 400, kHomework = 300, kTimeline = 200, kRooms = 150;

struct Answers {
  std::string courses, homework, timeline, rooms;
};

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Answers shaped like a busy platform's: HTML in the texts, accents, extra keys.
Answers make_answers() {
  Json courses = Json::array(), homework = Json::array(), timeline = Json::array(), rooms = Json::array();
  for (int i = 0; i < kCourses; ++i) {
    int day = 10 + i % 2, hour = 8 + (i / 2) % 10;
    courses.push_back({{"subjectId", "MATHÉMATIQUES-" + std::to_string(i % 12)},
                       {"roomLabels", {"B" + std::to_string(i % 30), "Labo"}},
                       {"startDate", "2025-03-" + std::to_string(day) + "T" + two(hour) + ":00:00"},
                       {"endDate", "2025-03-" + std::to_string(day) + "T" + two(hour + 1) + ":00:00"},
                       {"teacherIds", {"t" + std::to_string(i % 40)}},
                       {"classes", {"2nde 3"}},
                       {"_id", "course-" + std::to_string(i)}});
  }
  for (int i = 0; i < kHomework; ++i)
    homework.push_back({{"id", 100000 + i},
                        {"subject_id", "FRANÇAIS"},
                        {"due_date", "2025-03-" + two(10 + (i * 7) % 14)},
                        {"description", "<p>Lire le chapitre " + std::to_string(i) + " et répondre aux <b>questions</b></p>"},
                        {"color", "#3366cc"},
                        {"is_published", true},
                        {"teacher", "Mme Roussel"}});
  Json results = Json::array();
  for (int i = 0; i < kTimeline; ++i)
    results.push_back({{"_id", "tl-" + std::to_string(i)},
                       {"type", i % 3 ? "MESSAGERIE" : "NEWS"},
                       {"event-type", "PUBLISH"},
                       {"message", "<div><a href=\"/x\">Claire Roussel</a> a publié « Sortie n°" + std::to_string(i) +
                                       " » &amp; plus</div>"},
                       {"date", {{"$date", 1741593600000 + i}}},
                       {"sender", "u" + std::to_string(i % 17)},
                       {"params", {{"uri", "/actualites/" + std::to_string(i)}, {"resourceUri", "/r"}}}});
  timeline = {{"status", "ok"}, {"number", kTimeline}, {"results", results}};
  for (int i = 0; i < kRooms; ++i)
    rooms.push_back({{"_id", "room-" + std::to_string(i)},
                     {"type", i % 2 ? "group" : "dm"},
                     {"title", "Salon " + std::to_string(i)},
                     {"name", nullptr},
                     {"lastMessageAt", 1741593600000 + i},
                     {"unread", i % 5},
                     {"members", {"a", "b", "c"}}});
  return {courses.dump(), homework.dump(), timeline.dump(), rooms.dump()};
}

// Notifications go nowhere; the rules' own work is what counts.
class NullHost final : public poller::Host {
 public:
  framework::Task<Result<config::UserPreferences>> preferences() override { co_return config::UserPreferences{}; }
  std::optional<poller::SignedIn> session() override { return poller::SignedIn{1, {}}; }
  framework::Task<Result<dashboard::Dashboard>> build_dashboard() override { co_return dashboard::Dashboard{}; }
  void emit(const std::string&, const std::string&) override {}
  void show_notification(const std::string&, const std::string&) override { ++shown; }
  int shown = 0;
};

struct Cycle {
  Answers answers = make_answers();
  NullHost host;
  poller::SeenState seen;
  config::UserPreferences prefs;

  // One cycle's native work; answers the payload's size so that nothing is optimised away.
  std::size_t run(bool first) {
    dashboard::Dashboard d;
    if (auto courses = json::read<std::vector<ent_client::Course>>(answers.courses))
      d.next_course = ent_client::choose_next_course(std::move(*courses), "2025-03-10T09:30:00");
    if (auto homework = json::read<std::vector<ent_client::Homework>>(answers.homework)) {
      ent_client::sort_homework(*homework);
      d.homework = std::move(*homework);
    }
    if (auto timeline = json::read<ent_client::TimelineResponse>(answers.timeline))
      d.notifications = std::move(timeline->results);
    if (auto rooms = json::read<std::vector<ent_client::ChatRoom>>(answers.rooms)) d.chat_rooms = std::move(*rooms);
    poller::notify_homework(host, d.homework, seen, prefs, false, first);
    poller::notify_timeline(host, d.notifications, seen, prefs, false, first);
    poller::notify_next_course(host, d.next_course, seen, prefs, false, first);
    poller::notify_chat(host, d.chat_rooms, seen, prefs, false, first);
    return json::write(d).size();
  }
  std::size_t cycle() { return run(false); }

  std::size_t nlohmann_parse() {
    std::size_t n = 0;
    for (const std::string* text : {&answers.courses, &answers.homework, &answers.timeline, &answers.rooms})
      n += Json::parse(*text).size();
    return n;
  }

  // The answers as they would be read into buffers with simdjson's padding; one parser, reused as simdjson means it.
  simdjson::padded_string padded[4] = {
      simdjson::padded_string(answers.courses), simdjson::padded_string(answers.homework),
      simdjson::padded_string(answers.timeline), simdjson::padded_string(answers.rooms)};
  simdjson::dom::parser parser;

  std::size_t simdjson_parse() {
    std::size_t n = 0;
    for (const simdjson::padded_string& text : padded) {
      simdjson::dom::element answer;
      if (parser.parse(text).get(answer)) continue;
      n += answer.is_array() ? answer.get_array().size() : answer.get_object().size();
    }
    return n;
  }
};

Cycle& shared_cycle() {
  static Cycle cycle = [] {
    Cycle c;
    c.run(true);  // the first dashboard primes the memory, as in the program
    return c;
  }();
  return cycle;
}

template <std::size_t (Cycle::*work)()>
void BM_Work(benchmark::State& state) {
  Cycle& c = shared_cycle();
  for (auto _ : state) benchmark::DoNotOptimize((c.*work)());
  state.SetBytesProcessed(state.iterations() * (c.answers.courses.size() + c.answers.homework.size() +
                                                c.answers.timeline.size() + c.answers.rooms.size()));
}

BENCHMARK(BM_Work<&Cycle::simdjson_parse>)->Name("BM_SimdjsonParse");
BENCHMARK(BM_Work<&Cycle::nlohmann_parse>)->Name("BM_NlohmannParse");
BENCHMARK(BM_Work<&Cycle::cycle>)->Name("BM_PollerCycle");

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  korvane::Cycle& c = korvane::shared_cycle();
  return korvane::bench::instruction_loop_main(argc, argv, 20, [&c](const std::string& mode) {
    if (mode == "simdjson") return c.simdjson_parse();
    if (mode == "nlohmann") return c.nlohmann_parse();
    return c.cycle();
  });
}

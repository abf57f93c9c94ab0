// The platform's records, with the platform's own JSON names: the user's profile, chat
// rooms and messages, call targets, the timeline, courses, homework, the skin and the
// theme. Each is declared once with its JSON description; json::read and json::write
// (json/record.hpp) read them strictly and write them for the front end.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "json/describe.hpp"

namespace korvane::ent_client {

// The signed-in user's profile as the profile request gives it. The five named keys have
// fields; every other key of the answer is carried in `extra` (ascending key order), so
// the front end sees the whole profile.
struct UserInfo {
  std::string userId;
  std::optional<std::string> username{};
  std::optional<std::string> firstName{};
  std::optional<std::string> lastName{};
  std::optional<std::string> type{};
  nlohmann::json extra = nlohmann::json::object();

  // A deep copy; copies share nothing.
  UserInfo clone() const { return *this; }
  // The user's establishment: "structureIds", then "structures".
  std::optional<std::string> structure_id() const;
  // The user's class or group: "classId", then "groupsIds", then "groupIds".
  std::optional<std::string> group_id() const;

  bool operator==(const UserInfo&) const = default;
};

constexpr auto describe(json::Tag<UserInfo>) {
  return json::record<UserInfo>(
      "UserInfo", json::extra(&UserInfo::extra),  //
      json::required("userId", &UserInfo::userId), json::optional("username", &UserInfo::username),
      json::optional("firstName", &UserInfo::firstName), json::optional("lastName", &UserInfo::lastName),
      json::optional("type", &UserInfo::type));
}

// A chat room of the signed-in user.
struct ChatRoom {
  std::string _id;
  std::string type;
  std::optional<std::string> title;
  std::optional<std::string> name;
  std::int64_t lastMessageAt = 0;
  std::int64_t unread = 0;

  bool operator==(const ChatRoom&) const = default;
};

constexpr auto describe(json::Tag<ChatRoom>) {
  return json::record<ChatRoom>("ChatRoom",  //
                                json::required("_id", &ChatRoom::_id), json::required("type", &ChatRoom::type),
                                json::optional("title", &ChatRoom::title), json::optional("name", &ChatRoom::name),
                                json::defaulted("lastMessageAt", &ChatRoom::lastMessageAt),
                                json::defaulted("unread", &ChatRoom::unread));
}

// One message of a room.
struct ChatMessage {
  std::string _id;
  std::string roomId;
  std::int64_t seq = 0;
  std::string senderId;
  std::optional<std::string> senderName;
  std::optional<std::string> body;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> deletedAt;

  bool operator==(const ChatMessage&) const = default;
};

constexpr auto describe(json::Tag<ChatMessage>) {
  return json::record<ChatMessage>(
      "ChatMessage",  //
      json::required("_id", &ChatMessage::_id), json::required("roomId", &ChatMessage::roomId),
      json::defaulted("seq", &ChatMessage::seq), json::defaulted("senderId", &ChatMessage::senderId),
      json::optional("senderName", &ChatMessage::senderName), json::optional("body", &ChatMessage::body),
      json::defaulted("createdAt", &ChatMessage::createdAt), json::optional("deletedAt", &ChatMessage::deletedAt));
}

// The answer of the call request: where the call can be joined.
struct CallTargets {
  std::string mode;
  std::optional<std::string> bootstrapUrl;
  std::optional<std::string> callUrl;

  bool operator==(const CallTargets&) const = default;
};

constexpr auto describe(json::Tag<CallTargets>) {
  return json::record<CallTargets>("CallTargets",  //
                                   json::defaulted("mode", &CallTargets::mode),
                                   json::optional("bootstrapUrl", &CallTargets::bootstrapUrl),
                                   json::optional("callUrl", &CallTargets::callUrl));
}

// One item of the notification timeline. `date` is whatever value the platform sends
// (never null: null means absent); every other key, the item's own "_id" among them,
// is carried in `extra`.
struct TimelineNotification {
  std::optional<std::string> type;
  std::optional<std::string> event_type;
  std::optional<std::string> message;
  std::optional<nlohmann::json> date;
  nlohmann::json extra = nlohmann::json::object();

  bool operator==(const TimelineNotification&) const = default;
};

constexpr auto describe(json::Tag<TimelineNotification>) {
  return json::record<TimelineNotification>("TimelineNotification", json::extra(&TimelineNotification::extra),
                                            json::optional("type", &TimelineNotification::type),
                                            json::optional("event-type", &TimelineNotification::event_type),
                                            json::optional("message", &TimelineNotification::message),
                                            json::optional("date", &TimelineNotification::date));
}

// The answer of the timeline request.
struct TimelineResponse {
  std::vector<TimelineNotification> results;

  bool operator==(const TimelineResponse&) const = default;
};

constexpr auto describe(json::Tag<TimelineResponse>) {
  return json::record<TimelineResponse>("TimelineResponse", json::required("results", &TimelineResponse::results));
}

// One entry of the timetable. The dates stay the platform's text: they are sorted and
// compared as text and parsed only where a reminder needs the time.
struct Course {
  std::optional<std::string> subjectId;
  std::vector<std::string> roomLabels;
  std::string startDate;
  std::string endDate;
  std::vector<std::string> teacherIds;

  bool operator==(const Course&) const = default;
};

constexpr auto describe(json::Tag<Course>) {
  return json::record<Course>(
      "Course",  //
      json::optional("subjectId", &Course::subjectId), json::defaulted("roomLabels", &Course::roomLabels),
      json::required("startDate", &Course::startDate), json::required("endDate", &Course::endDate),
      json::defaulted("teacherIds", &Course::teacherIds));
}

// One homework item; `description` is the platform's HTML, unchanged.
struct Homework {
  std::int64_t id = 0;
  std::optional<std::string> subject_id;
  std::string due_date;
  std::string description;
  std::optional<std::string> color;
  bool is_published = false;

  bool operator==(const Homework&) const = default;
};

constexpr auto describe(json::Tag<Homework>) {
  return json::record<Homework>(
      "Homework",  //
      json::required("id", &Homework::id), json::optional("subject_id", &Homework::subject_id),
      json::required("due_date", &Homework::due_date), json::required("description", &Homework::description),
      json::optional("color", &Homework::color), json::defaulted("is_published", &Homework::is_published));
}

// The answer of the skin request: the platform's current theme folder.
struct SkinResponse {
  std::optional<std::string> skin;

  bool operator==(const SkinResponse&) const = default;
};

constexpr auto describe(json::Tag<SkinResponse>) {
  return json::record<SkinResponse>("SkinResponse", json::optional("skin", &SkinResponse::skin));
}

// The colours of a platform theme, exactly as the theme file writes them. The default
// value (everything absent) is the theme answered when nothing better is known.
struct EntTheme {
  std::optional<std::string> skin;
  std::optional<std::string> headerColor;
  std::optional<std::string> siderColor;
  std::optional<std::string> primaryColor;
  std::optional<std::string> secondaryColor;

  bool operator==(const EntTheme&) const = default;
};

constexpr auto describe(json::Tag<EntTheme>) {
  return json::record<EntTheme>(
      "EntTheme",  //
      json::optional("skin", &EntTheme::skin), json::optional("headerColor", &EntTheme::headerColor),
      json::optional("siderColor", &EntTheme::siderColor), json::optional("primaryColor", &EntTheme::primaryColor),
      json::optional("secondaryColor", &EntTheme::secondaryColor));
}

}  // namespace korvane::ent_client

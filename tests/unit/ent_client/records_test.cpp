// The platform records: how each reads from the platform's answers and is written for
// the front end.
#include "ent_client/records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace korvane::ent_client {
namespace {

// One input text and the outcome expected from reading it.
struct Case {
  std::string_view text;
  std::string_view expected;  // the written record, or "error: <message>" (or just "error" when the wording is free)
};

// Reads the text as T and returns either the error message prefixed with "error: " or the record
// written back out. One string therefore checks both success and failure, and a success shows the
// record's normalised written form.
template <class T>
std::string outcome(std::string_view text) {
  auto read_result = json::read<T>(text);
  if (!read_result) return "error: " + read_result.error().message;
  return json::write(*read_result);
}

template <class T>
void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string got = outcome<T>(c.text);
    // A bare "error" checks only the prefix, so the wording of that message is not pinned down;
    // any other expectation must match the whole string.
    if (c.expected == "error") {
      EXPECT_TRUE(got.starts_with("error: ")) << "input: " << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.expected) << "input: " << c.text;
    }
  }
}

// Only userId is required, and the named fields are always written in one fixed order, absent ones
// as null. Unknown keys are kept and written after them; a repeated unknown key keeps its last
// value, while a repeated named field is an error. The error column is where reading stopped: 11
// is the "5" itself, 14 is the closing brace.
TEST(UserInfoTest, ReadAndWrite) {
  check_table<UserInfo>({
      {R"({"userId":"u1"})", R"({"userId":"u1","username":null,"firstName":null,"lastName":null,"type":null})"},
      {R"({"type":"Student","userId":"u1","firstName":null,"lastName":"Élise","username":"e.m"})",
       R"({"userId":"u1","username":"e.m","firstName":null,"lastName":"Élise","type":"Student"})"},
      // Other keys follow the named ones in ascending byte order, whatever order they came in.
      {R"({"userId":"u","b":1,"a":[true],"B":{"y":null,"x":2.0}})",
       R"({"userId":"u","username":null,"firstName":null,"lastName":null,"type":null,"B":{"x":2.0,"y":null},"a":[true],"b":1})"},
      {R"({"userId":"u","x":1,"x":"later"})",
       R"({"userId":"u","username":null,"firstName":null,"lastName":null,"type":null,"x":"later"})"},
      {R"({"userId":5})", "error: invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"userId":"u","firstName":5})", "error: invalid type: integer `5`, expected a string at line 1 column 27"},
      {R"({"userId":"u","type":"a","type":null})", "error: duplicate field `type` at line 1 column 31"},
      // Case matters: "UserId" is an extra key, and the user id is then missing.
      {R"({"UserId":"u"})", "error: missing field `userId` at line 1 column 14"},
      {R"([{"userId":"u"}])", "error: invalid type: sequence, expected struct UserInfo at line 1 column 0"},
      {R"(["u",null,null,null,null])", "error: invalid type: sequence, expected struct UserInfo at line 1 column 0"},
  });
}

// The lookups read the extra keys. structure_id takes the first element of structureIds when it is
// a string; otherwise it uses structures, either as a string or as the first element of its list.
// group_id takes classId as a string or as its list's first element, then groupsIds, then
// groupIds.
TEST(UserInfoTest, EstablishmentAndClassLookups) {
  struct LookupCase {
    std::string_view extra;
    std::optional<std::string> structure, group;
  };
  const std::vector<LookupCase> cases = {
      {"{}", std::nullopt, std::nullopt},
      {R"({"structureIds":["s1","s2"],"classId":"c1"})", "s1", "c1"},
      {R"({"structureIds":[],"structures":"s"})", "s", std::nullopt},
      {R"({"structureIds":[5],"structures":["t"]})", "t", std::nullopt},
      {R"({"structureIds":[5]})", std::nullopt, std::nullopt},
      {R"({"structureIds":{"a":"b"},"structures":7})", std::nullopt, std::nullopt},
      // The empty text qualifies and stops the search.
      {R"({"classId":"","groupsIds":["g"]})", std::nullopt, ""},
      {R"({"classId":null,"groupsIds":[],"groupIds":["g1","g2"]})", std::nullopt, "g1"},
      {R"({"classId":["c"],"groupsIds":["g"]})", std::nullopt, "c"},
  };
  for (const LookupCase& c : cases) {
    UserInfo user;
    // extra is set directly, so the named fields stay empty and only the extra keys drive the
    // lookups.
    user.extra = nlohmann::json::parse(c.extra);
    EXPECT_EQ(user.structure_id(), c.structure) << c.extra;
    EXPECT_EQ(user.group_id(), c.group) << c.extra;
  }
}

// clone copies extra deeply: growing the copy's nested list leaves the original at [1]. The
// original's extra holds only "nested", so userId is not kept among the extra keys.
TEST(UserInfoTest, CloneSharesNothing) {
  UserInfo user = *json::read<UserInfo>(R"({"userId":"u","nested":{"list":[1]}})");
  UserInfo copy = user.clone();
  copy.extra["nested"]["list"].push_back(2);
  EXPECT_EQ(json::write_value(user.extra), R"({"nested":{"list":[1]}})");
  // Records compare their extra keys too, so the copy with the longer list is unequal.
  EXPECT_NE(copy, user);
}

// Here, unlike UserInfo, unknown keys are dropped. title and name default to null, while
// lastMessageAt and unread default to 0 and must be integers: 1.0 and 1.5 fail, as do null and a
// string. In the array form, slots follow the written field order, and the two trailing numbers
// may be left out: 4 elements are read, 3 fail, and 7 fail on the seventh.
TEST(ChatRoomTest, ReadAndWrite) {
  check_table<ChatRoom>({
      {R"({"_id":"r1","type":"dm"})",
       R"({"_id":"r1","type":"dm","title":null,"name":null,"lastMessageAt":0,"unread":0})"},
      {R"({"unread":3,"name":"N","extra":[1],"lastMessageAt":1700000000000,"title":"T","type":"group","_id":"r"})",
       R"({"_id":"r","type":"group","title":"T","name":"N","lastMessageAt":1700000000000,"unread":3})"},
      {R"({"_id":"r","type":"dm","unread":1.5})", "error"},
      {R"({"_id":"r","type":"dm","unread":1.0})", "error"},
      {R"({"_id":"r","type":"dm","lastMessageAt":null})", "error"},
      {R"({"_id":"r","type":"dm","lastMessageAt":"5"})", "error"},
      {"{}", "error: missing field `_id` at line 1 column 2"},
      {R"({"_id":"r","title":null,"title":"x","type":"dm"})", "error: duplicate field `title` at line 1 column 31"},
      // Array form: 4 to 6 elements.
      {R"(["r","dm",null,null])", R"({"_id":"r","type":"dm","title":null,"name":null,"lastMessageAt":0,"unread":0})"},
      {R"(["r","dm",null,"n",9])", R"({"_id":"r","type":"dm","title":null,"name":"n","lastMessageAt":9,"unread":0})"},
      {R"(["r","dm",null])", "error: invalid length 3, expected struct ChatRoom with 6 elements at line 1 column 15"},
      {R"(["r","dm",null,null,0,0,0])", "error: trailing characters at line 1 column 25"},
  });
}

// One bad element fails the whole list. Trailing white space after the list is accepted, but any
// other trailing text is not.
TEST(ChatRoomTest, ListsFailAsAWhole) {
  check_table<std::vector<ChatRoom>>({
      {"[]", "[]"},
      {"[{\"_id\":\"a\",\"type\":\"dm\"}]\n\t ",
       R"([{"_id":"a","type":"dm","title":null,"name":null,"lastMessageAt":0,"unread":0}])"},
      {R"([{"_id":"a","type":"dm"}] x)", "error: trailing characters at line 1 column 27"},
      {R"([{"_id":"a","type":"dm"},{"_id":"b","type":"dm","unread":null}])", "error"},
      {"null", "error: invalid type: null, expected a sequence at line 1 column 4"},
      {R"({"_id":"a","type":"dm"})", "error: invalid type: map, expected a sequence at line 1 column 0"},
      {"[1]", "error: invalid type: integer `1`, expected struct ChatRoom at line 1 column 2"},
  });
}

// _id and roomId are required. seq and createdAt default to 0, and a negative createdAt is kept.
// senderId defaults to the empty text, but an explicit null for it is an error. senderName, body
// and deletedAt are nullable, and unknown keys are dropped. In the array form all eight slots must
// be present, since a 7-element array fails.
TEST(ChatMessageTest, ReadAndWrite) {
  check_table<ChatMessage>({
      {R"({"_id":"m","roomId":"r"})",
       R"({"_id":"m","roomId":"r","seq":0,"senderId":"","senderName":null,"body":null,"createdAt":0,"deletedAt":null})"},
      {R"({"_id":"m","roomId":"r","deletedAt":null,"other":{}})",
       R"({"_id":"m","roomId":"r","seq":0,"senderId":"","senderName":null,"body":null,"createdAt":0,"deletedAt":null})"},
      {R"({"_id":"m","roomId":"r","seq":4,"senderId":"u","senderName":"Ana","body":"<p>é</p>","createdAt":-1,"deletedAt":5})",
       R"({"_id":"m","roomId":"r","seq":4,"senderId":"u","senderName":"Ana","body":"<p>é</p>","createdAt":-1,"deletedAt":5})"},
      {R"({"_id":"m","roomId":"r","senderId":null})", "error"},
      {R"({"roomId":"r"})", "error: missing field `_id` at line 1 column 14"},
      {R"({"_id":"m"})", "error: missing field `roomId` at line 1 column 11"},
      {R"(["m","r",1,"u",null,null,2,null])",
       R"({"_id":"m","roomId":"r","seq":1,"senderId":"u","senderName":null,"body":null,"createdAt":2,"deletedAt":null})"},
      {R"(["m","r",1,"u",null,null,2])",
       "error: invalid length 7, expected struct ChatMessage with 8 elements at line 1 column 27"},
  });
}

// Every field may be absent. mode defaults to the empty text yet refuses null, the two URLs
// default to null, and extra keys are dropped. In the array form the three slots are needed, so
// two elements fail.
TEST(CallTargetsTest, Read) {
  check_table<CallTargets>({
      {"{}", R"({"mode":"","bootstrapUrl":null,"callUrl":null})"},
      {R"({"mode":"visio","callUrl":"https://v/x","more":1})",
       R"({"mode":"visio","bootstrapUrl":null,"callUrl":"https://v/x"})"},
      {R"({"mode":null})", "error: invalid type: null, expected a string at line 1 column 12"},
      {R"(["",null,"https://v/c"])", R"({"mode":"","bootstrapUrl":null,"callUrl":"https://v/c"})"},
      {R"(["x",null])", "error: invalid length 2, expected struct CallTargets with 3 elements at line 1 column 10"},
      {"[]", "error: invalid length 1, expected struct CallTargets with 3 elements at line 1 column 2"},
  });
}

TEST(TimelineTest, Items) {
  check_table<TimelineNotification>({
      {"{}", R"({"type":null,"event-type":null,"message":null,"date":null})"},
      {R"({"message":"m","_id":"i","z":0,"type":"t","date":{"b":1,"a":2}})",
       R"({"type":"t","event-type":null,"message":"m","date":{"a":2,"b":1},"_id":"i","z":0})"},
      {R"({"event-type":"NEW","date":null,"Type":"x","":null})",
       R"({"type":null,"event-type":"NEW","message":null,"date":null,"":null,"Type":"x"})"},
      {R"({"x":1,"x":2})", R"({"type":null,"event-type":null,"message":null,"date":null,"x":2})"},
      {R"({"date":1E3,"n":1.50})", R"({"type":null,"event-type":null,"message":null,"date":1000.0,"n":1.5})"},
      {R"({"message":"a","message":"b"})", "error: duplicate field `message` at line 1 column 24"},
      {R"({"type":1})", "error: invalid type: integer `1`, expected a string at line 1 column 9"},
      {"[]", "error: invalid type: sequence, expected struct TimelineNotification at line 1 column 0"},
  });
}

TEST(TimelineTest, Responses) {
  // Writes only the results list, so each check shows what the response yields.
  const auto items = [](std::string_view text) {
    auto response = json::read<TimelineResponse>(text);
    return response ? json::write(response->results) : "error: " + response.error().message;
  };
  EXPECT_EQ(items(R"({"results":[]})"), "[]");
  EXPECT_EQ(items(R"({"status":"ok","results":[{"_id":"x"}]})"),
            R"([{"type":null,"event-type":null,"message":null,"date":null,"_id":"x"}])");
  // The array form holds the results list in its single slot; an empty array lacks that slot and
  // fails.
  EXPECT_EQ(items("[[]]"), "[]");
  EXPECT_EQ(items("[]"), "error: invalid length 0, expected struct TimelineResponse with 1 element at line 1 column 2");
  EXPECT_EQ(items("{}"), "error: missing field `results` at line 1 column 2");
  EXPECT_EQ(items(R"({"results":null})"), "error: invalid type: null, expected a sequence at line 1 column 15");
  // An item that is not an object fails the whole response, the column pointing inside the list.
  EXPECT_EQ(items(R"({"results":[{},[]]})"),
            "error: invalid type: sequence, expected struct TimelineNotification at line 1 column 15");
  // Every key and string must be UTF-8.
  EXPECT_TRUE(items("{\"results\":[{\"k\xFF\":1}]}").starts_with("error: "));
}

// startDate and endDate are required strings and are not checked as dates. subjectId is nullable.
// roomLabels and teacherIds default to empty lists, but null or a non-string element is an error.
// In the array form teacherIds may be left out, so 4 slots are read and 3 fail.
TEST(CourseTest, ReadAndWrite) {
  check_table<Course>({
      {R"({"startDate":"2024-09-02T08:00:00","endDate":"2024-09-02T09:00:00"})",
       R"({"subjectId":null,"roomLabels":[],"startDate":"2024-09-02T08:00:00","endDate":"2024-09-02T09:00:00","teacherIds":[]})"},
      {R"({"subjectId":"MATHS","roomLabels":["B12","B13"],"startDate":"s","endDate":"e","teacherIds":["t"]})",
       R"({"subjectId":"MATHS","roomLabels":["B12","B13"],"startDate":"s","endDate":"e","teacherIds":["t"]})"},
      {R"({"subjectId":null,"startDate":"s","endDate":"e"})",
       R"({"subjectId":null,"roomLabels":[],"startDate":"s","endDate":"e","teacherIds":[]})"},
      {R"({"roomLabels":null,"startDate":"s","endDate":"e"})", "error"},
      {R"({"roomLabels":["a",1],"startDate":"s","endDate":"e"})", "error"},
      {R"({"startDate":"s"})", "error: missing field `endDate` at line 1 column 17"},
      {R"({"startDate":1,"endDate":"e"})", "error"},
      {R"(["m",[],"s","e"])", R"({"subjectId":"m","roomLabels":[],"startDate":"s","endDate":"e","teacherIds":[]})"},
      {R"([null,[],"s"])", "error: invalid length 3, expected struct Course with 5 elements at line 1 column 13"},
  });
  // A list fails if any element fails, and a single object is not read as a list.
  check_table<std::vector<Course>>({
      {R"([{"startDate":"s","endDate":"e"},{"roomLabels":null,"startDate":"s","endDate":"e"}])", "error"},
      {R"({"startDate":"s","endDate":"e"})", "error"},
  });
}

// id is a signed 64-bit integer: 9223372036854775807 is accepted, one more fails, and so do a
// string, 1.5 or a negative sign mistaken for text. Keys are snake_case and case-sensitive.
// is_published defaults to false, refuses null, and may be left out of the array form, which makes
// 5 slots enough and 4 too few.
TEST(HomeworkTest, ReadAndWrite) {
  check_table<Homework>({
      {R"({"id":-12,"due_date":"2024-09-03","description":"<p>Lire</p>"})",
       R"({"id":-12,"subject_id":null,"due_date":"2024-09-03","description":"<p>Lire</p>","color":null,"is_published":false})"},
      {R"({"id":9223372036854775807,"subject_id":"FR","due_date":"d","description":"x","color":"#fff","is_published":true})",
       R"({"id":9223372036854775807,"subject_id":"FR","due_date":"d","description":"x","color":"#fff","is_published":true})"},
      {R"({"id":"1","due_date":"d","description":"x"})", "error"},
      {R"({"id":1.5,"due_date":"d","description":"x"})", "error"},
      {R"({"id":9223372036854775808,"due_date":"d","description":"x"})", "error"},
      {R"({"id":1,"due_date":"d","description":"x","is_published":null})", "error"},
      {R"({"id":1,"dueDate":"d","description":"x"})", "error: missing field `due_date` at line 1 column 40"},
      {R"({"id":1,"Due_Date":"d","description":"x"})", "error: missing field `due_date` at line 1 column 41"},
      {R"([1,null,"d","x",null])",
       R"({"id":1,"subject_id":null,"due_date":"d","description":"x","color":null,"is_published":false})"},
      {R"([1,null,"d","x"])", "error: invalid length 4, expected struct Homework with 6 elements at line 1 column 16"},
  });
}

// The array form carries the skin in its only slot, and an empty array fails.
TEST(ThemeTest, SkinAndTheme) {
  check_table<SkinResponse>({
      {R"({"skin":"blue"})", R"({"skin":"blue"})"},
      {R"({"skin":null,"skin":"x"})", "error: duplicate field `skin` at line 1 column 19"},
      {R"(["leaf"])", R"({"skin":"leaf"})"},
      {"[]", "error: invalid length 0, expected struct SkinResponse with 1 element at line 1 column 2"},
  });
  // All five fields are nullable texts, and colours are kept as written without checking their
  // syntax. Trailing white space is accepted, but ";" is not, and a leading UTF-8 byte order mark
  // makes the read fail.
  check_table<EntTheme>({
      {"{}", R"({"skin":null,"headerColor":null,"siderColor":null,"primaryColor":null,"secondaryColor":null})"},
      {R"j({"primaryColor":"rgb(1, 2, 3)","secondaryColor":"#ABC","x":1})j",
       R"j({"skin":null,"headerColor":null,"siderColor":null,"primaryColor":"rgb(1, 2, 3)","secondaryColor":"#ABC"})j"},
      {R"({"headerColor":"#fff","primaryColor":12})", "error"},
      {"{} \n", R"({"skin":null,"headerColor":null,"siderColor":null,"primaryColor":null,"secondaryColor":null})"},
      {"{};", "error: trailing characters at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "error"},
      {R"([null,null,null,null])",
       "error: invalid length 4, expected struct EntTheme with 5 elements at line 1 column 21"},
  });
  // A default-built theme writes the same record as reading "{}".
  EXPECT_EQ(json::write(EntTheme{}),
            R"({"skin":null,"headerColor":null,"siderColor":null,"primaryColor":null,"secondaryColor":null})");
}

}  // namespace
}  // namespace korvane::ent_client

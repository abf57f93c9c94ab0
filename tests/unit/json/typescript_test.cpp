/*
 * Checks the TypeScript declarations built from record descriptions. add writes an interface for a
 * record after the interfaces of the records it holds, and each record appears only once across
 * calls; text returns all declarations so far, each after a blank line. An optional field becomes
 * a union with null, a union inside an array is parenthesised, a held json value becomes unknown,
 * extra keys become an index signature, and a key that is no identifier is quoted. add_arguments
 * marks optional and defaulted fields of the given record with ?.
 */
#include "json/typescript.hpp"

#include <gtest/gtest.h>

#include "fixture_records.hpp"

namespace korvane::json {
namespace {

struct Odd {
  std::vector<std::optional<std::string>> maybe;
  std::vector<std::vector<fixture::Switches>> grid;
  double ratio = 0;
  std::optional<std::int32_t> event_type;
};

constexpr auto describe(Tag<Odd>) {
  return record<Odd>("Odd", defaulted("maybe", &Odd::maybe), defaulted("grid", &Odd::grid),
                     defaulted("ratio", &Odd::ratio), optional("event-type", &Odd::event_type));
}

TEST(TypeScript, RecordsComeAfterWhatTheyHoldAndOnlyOnce) {
  TypeScript ts;
  ts.add<fixture::Nested>();
  ts.add<fixture::Switches>();
  // Nested, and Switches as its member, were written by the first call, so neither repeated call
  // adds text.
  ts.add<fixture::Nested>();
  EXPECT_EQ(ts.text(), R"(
export interface Switches {
  on: boolean;
  off: boolean;
}

export interface Sample {
  id: string;
  note: string | null;
  count: number;
  tags: string[];
  start: string;
}

export interface Nested {
  switches: Switches;
  sample: Sample | null;
  interval: number;
}
)");
}

TEST(TypeScript, OpenValuesUnionsInArraysAndKeysThatAreNoIdentifiers) {
  TypeScript ts;
  ts.add<fixture::Open>();
  ts.add<Odd>();
  EXPECT_EQ(ts.text(), R"(
export interface Open {
  id: string;
  date: unknown;
  [key: string]: unknown;
}

export interface Switches {
  on: boolean;
  off: boolean;
}

export interface Odd {
  maybe: (string | null)[];
  grid: Switches[][];
  ratio: number;
  "event-type": number | null;
}
)");
}

TEST(TypeScript, ArgumentsMayLeaveOutWhatHasADefaultAndHoldRecordsAsReceived) {
  TypeScript ts;
  ts.add_arguments<fixture::Nested>();
  const std::string& text = ts.text();
  EXPECT_NE(text.find("export interface Nested {\n  switches?: Switches;\n  sample?: Sample | null;\n  interval?: "
                      "number;\n}\n"),
            std::string::npos)
      << text;
  // Sample reached through Nested is written in its received form, so its optional and defaulted
  // fields carry no question mark.
  EXPECT_NE(text.find("export interface Sample {\n  id: string;\n  note: string | null;\n  count: number;\n"),
            std::string::npos)
      << text;

  TypeScript args;
  args.add_arguments<fixture::Sample>();
  // At the top level the optional note and the defaulted count may be left out, but the required
  // id may not.
  EXPECT_NE(args.text().find("  id: string;\n  note?: string | null;\n  count?: number;\n"), std::string::npos)
      << args.text();
}

}  // namespace
}  // namespace korvane::json

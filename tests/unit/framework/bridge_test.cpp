#include "framework/bridge.hpp"

#include <gtest/gtest.h>

namespace korvane::framework {
namespace {

// The script's own comments mention the placeholder too: only the literal that the calls carry
// may take the secret, and no placeholder may be left for the calls to send.
TEST(BridgeSource, TheCallsCarryTheWindowsSecret) {
  const std::string source = bridge_source("0123456789abcdef0123456789abcdef");
  EXPECT_NE(source.find("const token = '0123456789abcdef0123456789abcdef';"), std::string::npos);
  EXPECT_EQ(source.find("'@BRIDGE_TOKEN@'"), std::string::npos);
  EXPECT_NE(bridge_source("aa"), bridge_source("bb"));
}

}  // namespace
}  // namespace korvane::framework

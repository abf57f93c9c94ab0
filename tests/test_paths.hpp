// Where the tests find the repository's files. The paths are compiled into one small object of
// the build (tests/CMakeLists.txt), not into the tests' own command lines, so that their objects
// do not depend on where the checkout lies and a clean clone reuses them from the compiler cache.
#pragma once

namespace korvane::testing {

extern const char* const kSourceDir;    // the checkout
extern const char* const kTestDataDir;  // the shared test data beside the checkout, when there is one

}  // namespace korvane::testing

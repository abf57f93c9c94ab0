// What every integration suite against the local platform shares: one platform per test
// binary (its CA trusted through SSL_CERT_FILE before any client exists), a fixture that
// skips with the reason when it cannot run and resets it before each test, and a way to
// run a runtime task to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/runtime.hpp"
#include "support/fake_platform.hpp"

namespace korvane::testing {

// The platform of this test binary, started on first use; null (and the reason) when it cannot run.
inline FakePlatform* shared_platform(std::string* why_not) {
  static std::string reason;
  static std::unique_ptr<FakePlatform> platform = [] {
    auto p = FakePlatform::start(&reason);
    if (p) setenv("SSL_CERT_FILE", p->ca_file().c_str(), 1);
    return p;
  }();
  *why_not = reason;
  return platform.get();
}

template <class T>
T run(framework::Task<T> task) {
  return framework::Runtime::get().block_on(std::move(task));
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    platform_ = shared_platform(&why);
    if (!platform_) GTEST_SKIP() << why;
    platform_->reset();
  }
  FakePlatform& platform() { return *platform_; }

 private:
  FakePlatform* platform_ = nullptr;
};

}  // namespace korvane::testing

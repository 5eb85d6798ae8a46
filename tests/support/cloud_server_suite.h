#pragma once

#include "support/cloud_test_server.h"

#include <QFileInfo>
#include <QLatin1String>

#include <gtest/gtest.h>

namespace qm::test {

// A suite whose tests share one local Supabase server, started once for the suite and reset
// before each test. Where PostgreSQL 15 is missing every test is skipped with the reason
// (tools/setup.sh installs it, so CI runs them).
class CloudServerSuite : public ::testing::Test {
 protected:
  static constexpr const char* kInitdb = "/usr/lib/postgresql/15/bin/initdb";

  static void SetUpTestSuite() {
    if (QFileInfo::exists(QLatin1String(kInitdb))) server_ = new CloudTestServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "PostgreSQL 15 is not installed (" << kInitdb << "); tools/setup.sh installs it";
    server_->reset();
  }

  static inline CloudTestServer* server_ = nullptr;
};

}  // namespace qm::test

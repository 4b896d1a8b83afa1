#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lumora::cli {
namespace {

TEST(CliTest, Placeholder) { EXPECT_TRUE(IsBatchCommandLine({"help"})); }

}  // namespace
}  // namespace lumora::cli

// hmsim's usage text and the README's table of its commands say the same.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/HmSim.h"
#include "tests/support/TestSupport.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// "  hmsim SYNOPSIS" lines, each followed by its "      summary" line.
Rows UsageRows(const std::string& usage) {
  Rows rows;
  const std::vector<std::string> lines = hmtest::SplitLines(usage);
  // Written as i + 1 < size so that empty output, where size() - 1 would wrap around, runs no
  // iteration. A synopsis on the last line has no summary and gives no row.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("  hmsim ", 0) == 0 && lines[i + 1].rfind("      ", 0) == 0)
      rows.emplace_back(lines[i].substr(2), lines[i + 1].substr(6));
  return rows;
}

// "| `hmsim SYNOPSIS` | summary |" rows, "\|" read as "|".
Rows ReadmeRows(const std::string& readme) {
  Rows rows;
  const std::regex row(R"(^\| `(hmsim [^`]*)` \| (.*) \|$)");
  for (const std::string& line : hmtest::SplitLines(readme)) {
    std::smatch m;
    // The whole line must match, which skips prose and the table's header and separator rows.
    if (!std::regex_match(line, m, row)) continue;
    // Unescaping waits until the cells are split, because an escaped bar is still text inside a
    // cell: `hmsim a \| b` becomes "hmsim a | b".
    auto unescape = [](std::string text) { return std::regex_replace(text, std::regex(R"(\\\|)"), "|"); };
    rows.emplace_back(unescape(m[1]), unescape(m[2]));
  }
  return rows;
}

TEST(HmsimUsage, HelpExitsZeroAndTheReadmeTableMatchesIt) {
  hmtest::ScratchEnv scratch;
  const hmtest::ProcessResult help = hmtest::RunHmsim({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  const Rows fromUsage = UsageRows(help.out);
  // Without this, a usage text in another layout would give no rows and could match an equally
  // empty README table.
  ASSERT_FALSE(fromUsage.empty()) << help.out;
  const Rows fromReadme = ReadmeRows(hmtest::ReadFile(hmtest::SourceDir() + "/README.md"));
  // The loop below indexes both lists by the same i, so a difference in length has to end the test
  // here. Rows are compared by position, so their order counts too.
  ASSERT_EQ(fromReadme.size(), fromUsage.size()) << "README rows against hmsim --help rows";
  for (size_t i = 0; i < fromUsage.size(); ++i) {
    SCOPED_TRACE(fromUsage[i].first);
    EXPECT_EQ(fromReadme[i].first, fromUsage[i].first);
    EXPECT_EQ(fromReadme[i].second, fromUsage[i].second);
  }
}

TEST(HmsimUsage, EveryCommandOfTheUsageIsOneHmsimKnows) {
  hmtest::ScratchEnv scratch;
  // A command hmsim does not know answers "unknown command"; every listed one
  // gets past that, whatever its arguments then say.
  for (const auto& [synopsis, summary] : UsageRows(hmtest::RunHmsim({"--help"}).out)) {
    SCOPED_TRACE(synopsis);
    // "hmsim " is 6 characters. In "hmsim start FILE" the next space is at 11, so 11 - 6 = 5
    // characters give "start". With no further space, npos - 6 is still huge and substr stops at
    // the end of the text.
    const std::string command = synopsis.substr(6, synopsis.find(' ', 6) - 6);
    if (command == "--help") continue;
    const hmtest::ProcessResult run = hmtest::RunHmsim({command, "--not-an-argument"});
    EXPECT_EQ(run.err.find("unknown command"), std::string::npos) << run.err;
  }
}

TEST(HmsimUsage, WithoutACommandTheUsageGoesToStderrWithStatusTwo) {
  hmtest::ScratchEnv scratch;
  const hmtest::ProcessResult run = hmtest::RunHmsim({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, hmtest::RunHmsim({"--help"}).out);
}

}  // namespace

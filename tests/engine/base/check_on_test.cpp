// TVK_DCHECK as Debug and sanitizer builds have it, in every build type.
#define TVK_ENABLE_DCHECK 1
#include <gtest/gtest.h>

#include <string>

#include "base/tvk_check.h"

namespace
{

// Holds the texts as std::string copies, so they stay valid while the exception travels.
struct Failed_check {
    std::string condition;
    std::string file;
    int line;
};

// Throwing leaves the failed check without returning to it, so a test can catch the failure where
// the default handler would abort the program.
void throw_failure(const char* condition, const char* file, int line)
{
    throw Failed_check{condition, file, line};
}

// The handler outlives a test, so each one puts the previous handler back.
class Dcheck_on : public testing::Test
{
  protected:
    void SetUp() override { m_previous = tvk_set_dcheck_handler(throw_failure); }
    void TearDown() override { tvk_set_dcheck_handler(m_previous); }

  private:
    tvkDcheck_handler m_previous = nullptr;
};

TEST_F(Dcheck_on, HoldingConditionPassesQuietly)
{
    // Counting shows that the condition runs exactly once.
    int evaluated = 0;
    TVK_DCHECK(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
}

TEST_F(Dcheck_on, BrokenConditionReportsItsTextFileAndLine)
{
    const int offset = 12, block_size = 8;
    int expected_line = 0;
    try {
        // The check must stay on the line directly below this one, or the expected number is
        // wrong.
        expected_line = __LINE__ + 1;
        // 12 + 4 is 16, which exceeds 8, so this fires.
        TVK_DCHECK(offset + 4 <= block_size);
        FAIL() << "the check did not fire";
    } catch (const Failed_check& failed) {
        EXPECT_EQ(failed.condition, "offset + 4 <= block_size");
        EXPECT_NE(failed.file.find("check_on_test.cpp"), std::string::npos);
        EXPECT_EQ(failed.line, expected_line);
    }
}

TEST(Dcheck_handler, NullRestoresTheDefault)
{
    const tvkDcheck_handler previous = tvk_set_dcheck_handler(throw_failure);
    EXPECT_EQ(tvk_set_dcheck_handler(nullptr), throw_failure);
    // The default (print and abort) is back: putting ours again hands it over.
    const tvkDcheck_handler restored_default = tvk_set_dcheck_handler(throw_failure);
    EXPECT_NE(restored_default, throw_failure);
    EXPECT_EQ(restored_default, previous);
    tvk_set_dcheck_handler(previous);
}

} // namespace

// TVK_DCHECK in a build that checks nothing (Release): the condition is not even evaluated.
#include <gtest/gtest.h>

#include "base/tvk_check.h"

namespace
{

TEST(Dcheck_off, ConditionIsNotEvaluated)
{
#if TVK_DCHECK_IS_ON
    GTEST_SKIP() << "checks are on in this build";
#else
    int evaluated = 0;
    TVK_DCHECK(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
#endif
}

} // namespace

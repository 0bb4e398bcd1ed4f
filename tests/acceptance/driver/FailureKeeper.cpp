/*
 * Passes failed checks from GoogleTest to the driver watched last.
 */
#include "FailureKeeper.h"

#include "Driver.h"

#include <gtest/gtest.h>

namespace
{

Driver* watched = nullptr;

class Listener : public ::testing::EmptyTestEventListener
{
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed() && watched)
            watched->keepFailure();
    }
};

} // namespace

void FailureKeeper::watch(Driver* driver)
{
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
        return true;
    }();
    (void)installed;
    // The pointer is not owned: it must be replaced or nulled before its driver is destroyed.
    watched = driver;
}

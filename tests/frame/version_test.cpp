#include <gtest/gtest.h>

#include "velk600.h"

// The version is answered at any time, also before any initialisation.
TEST(Version, Is200BeforeAnyInitialisation) {
  EXPECT_EQ(VDBGETVER(), 200);
}

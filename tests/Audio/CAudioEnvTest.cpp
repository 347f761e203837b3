// The audio environment as its users find it before the host says anything.

#include "Audio/CAudioEnv.h"

#include "AudioParamCollectorFixture.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

TEST(AudioEnv, DefaultsBeforeAnyChange)
{
    CInstance instance;
    const CAudioEnv& env = *instance.env;
    EXPECT_EQ(env.sampleRate, 44100.0);
    EXPECT_EQ(env.vizRate, 30.0);
    EXPECT_EQ(env.requestedVizRate, 30.0);
    EXPECT_EQ(env.active, 0);
    EXPECT_EQ(env.latency, 0);
    EXPECT_EQ(env.processingTime, 0.0);
    EXPECT_EQ(env.vizStamp, 0.0);
    EXPECT_FALSE(env.lock.isLocked());
}

#include "solver/tolerances.h"

#include <gtest/gtest.h>

#include <array>

namespace kav {
namespace {

TEST(Tolerances, FactoryStopCriteriaAndTheirStoredBytes)
{
    const TStopCriteriaRec s = FactoryStopCriteria();
    EXPECT_EQ(TStopCriteriaRec::kSize, 28u);
    EXPECT_EQ(s.ResidualTolerance(), 1E-6L);
    EXPECT_EQ(s.ChangeTolerance(), 1E-9L);
    EXPECT_EQ(s.MaxIterations(), 250);
    EXPECT_EQ(s.MaxSeconds(), 3600);
    EXPECT_EQ(GetReal80(s.bytes.data()), 1E-6L);
    EXPECT_EQ(GetReal80(s.bytes.data() + 10), 1E-9L);
    EXPECT_EQ(GetI32LE(s.bytes.data() + 20), 250);
    EXPECT_EQ(GetI32LE(s.bytes.data() + 24), 3600);
}

TEST(Tolerances, IntegrationSettingsDefaults)
{
    const TIntegrationSettings s;
    EXPECT_EQ(s.checkInterval, 5);
    EXPECT_EQ(s.smallestStepFraction, 0.0005L);
    EXPECT_EQ(s.largestStepFraction, 0.02L);
    EXPECT_EQ(s.reduceThreshold, 0.001L);
    EXPECT_EQ(s.increaseThreshold, 1E-5L);
    EXPECT_EQ(s.fixedStepFraction, -0.004L);
}

TIntegrationSettings Sample()
{
    TIntegrationSettings s;
    s.checkInterval = 7;
    s.smallestStepFraction = 1.0L / 3000;
    s.largestStepFraction = 1.0L / 15;
    s.reduceThreshold = 0.002L;
    s.increaseThreshold = 3E-6L;
    s.fixedStepFraction = 0.01L;
    return s;
}

TEST(Tolerances, IntegrationSettingsInThePreferences)
{
    PreferencesRec p;
    p.bytes.fill(0xA5);
    PutIntegrationSettings(p, Sample());
    EXPECT_EQ(p.I16(160), 7);
    EXPECT_EQ(p.Real80(84), 1.0L / 3000);
    EXPECT_EQ(p.Real80(94), 1.0L / 15);
    EXPECT_EQ(p.Real80(104), 0.002L);
    EXPECT_EQ(p.Real80(114), 3E-6L);
    EXPECT_EQ(p.Real80(174), 0.01L);
    EXPECT_EQ(p.U8(124), 0xA5);  // the neighbours are left alone
    EXPECT_EQ(p.U8(162), 0xA5);
    EXPECT_EQ(GetIntegrationSettings(p), Sample());

    TIntegrationSettings wide = Sample();
    wide.checkInterval = 100000;
    PutIntegrationSettings(p, wide);
    EXPECT_EQ(p.I16(160), 32767);
}

TEST(Tolerances, IntegrationSettingsInTheUncertaintyBlock)
{
    std::array<std::uint8_t, 607> block{};
    ASSERT_TRUE(PutIntegrationSettings(block.data(), block.size(), Sample()));
    EXPECT_EQ(GetReal80(block.data() + 402), 0.01L);
    EXPECT_EQ(GetReal80(block.data() + 412), 1.0L / 3000);
    EXPECT_EQ(GetReal80(block.data() + 442), 3E-6L);
    EXPECT_EQ(GetI32LE(block.data() + 572), 7);
    EXPECT_EQ(block[401], 0);
    EXPECT_EQ(block[452], 0);
    TIntegrationSettings read;
    ASSERT_TRUE(GetIntegrationSettings(block.data(), block.size(), read));
    EXPECT_EQ(read, Sample());
    EXPECT_FALSE(GetIntegrationSettings(block.data(), 575, read));
    EXPECT_FALSE(PutIntegrationSettings(block.data(), 575, Sample()));
}

} // namespace
} // namespace kav

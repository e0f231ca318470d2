/*
 * Checks that versionStringToInt folds a dotted version into one 32-bit integer, multiplying the
 * running value by 256 before adding each piece, and that versions order by that integer alone.
 */
#include "notices/VersionNumber.h"

#include <gtest/gtest.h>
#include <ostream>

namespace
{
struct VersionCase
{
    const char* text;
    std::int32_t expected;
};

// gtest calls PrintTo to name each parameter, so a failing case shows its string and the value it
// should give.
void PrintTo(const VersionCase& versionCase, std::ostream* out)
{
    *out << "'" << versionCase.text << "' gives " << versionCase.expected;
}

class VersionStringToInt : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionStringToInt, FoldsPiecesAt256PerStep)
{
    EXPECT_EQ(tarvo::versionStringToInt(GetParam().text), GetParam().expected) << GetParam().text;
}

// Traced: "1.2.3" is (1*256+2)*256+3 = 66051; "1..2" gives 258, so an empty piece is skipped, yet
// "1.x.3" gives 65539, so x adds 0.
INSTANTIATE_TEST_SUITE_P(WorkedValues, VersionStringToInt,
                         ::testing::Values(VersionCase{"1.0.0", 65536}, VersionCase{"1.2.3", 66051},
                                           VersionCase{"1.0", 256}, VersionCase{"0.2.0", 512},
                                           VersionCase{"1..2", 258}, VersionCase{"2beta", 2},
                                           VersionCase{"", 0}, VersionCase{" 1 . 2 ", 258},
                                           VersionCase{"1.x.3", 65539}, VersionCase{"-1", -1},
                                           VersionCase{"1.0.300", 65836},
                                           // Five pieces push the first out of 32 bits: it wraps.
                                           VersionCase{"1.0.0.0.5", 5}));

// Fewer pieces fold smaller: "2.0" is 512, below 65536 for "1.0.0", and "1.0.300" at 65836 passes
// "1.1.0" at 65792.
TEST(VersionComparison, ComparesByTheFoldedIntegerNotPieceByPiece)
{
    const auto own = tarvo::versionStringToInt("1.0.0");
    EXPECT_GT(tarvo::versionStringToInt("1.0.300"), tarvo::versionStringToInt("1.1.0"));
    EXPECT_LT(tarvo::versionStringToInt("1.1"), own);
    EXPECT_LT(tarvo::versionStringToInt("2.0"), own);
    EXPECT_GT(tarvo::versionStringToInt("1.0.1"), own);
}
} // namespace

// The logging stand-in: one line per record, level mask, captured records,
// and no failure for hostile arguments.
#include <gtest/gtest.h>

#include "platform/quilmora/quilmora.h"
#include "platform/quilmora/quilmora_control.h"

namespace {

// Passes records to LogMessage while capture is on and inspects what QuilmoraTakeCaptured returns,
// once field by field and once for null and oversized input. The records are taken before capture
// is stopped.
TEST(LoggingStandInTest, CapturesEveryArgumentOfARecord) {
    QuilmoraStartCapture();
    LogMessage(LOG_LEVEL_ERROR, "morvelan.dll", "Fn", ".\\unit.cpp", 42, "value %s %d", "x", 7);
    auto records = QuilmoraTakeCaptured();
    QuilmoraStopCapture();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 1u);
    EXPECT_EQ(records[0].module, "morvelan.dll");
    EXPECT_EQ(records[0].function, "Fn");
    EXPECT_EQ(records[0].sourceFile, ".\\unit.cpp");
    EXPECT_EQ(records[0].line, 42u);
    EXPECT_EQ(records[0].text, "value x 7");
}

TEST(LoggingStandInTest, NullTextsAndOverlongMessagesAreHarmless) {
    QuilmoraStartCapture();
    LogMessage(LOG_LEVEL_INFO, nullptr, nullptr, nullptr, 0, nullptr);
    // Only a length below 100000 is asserted, so the buffer size can change without breaking the
    // test.
    std::string huge(100000, 'h');
    LogMessage(LOG_LEVEL_INFO, "m", "f", "s", 1, "%s", huge.c_str());
    auto records = QuilmoraTakeCaptured();
    QuilmoraStopCapture();
    ASSERT_EQ(records.size(), 2u);
    // A null format still yields a record, with empty text, which is why two records are expected
    // above.
    EXPECT_EQ(records[0].text, "");
    EXPECT_LT(records[1].text.size(), huge.size()) << "cut to the stand-in's buffer";
}

}  // namespace

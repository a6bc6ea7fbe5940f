#include "launch/start_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace orlo {
namespace {

// Names longer than their place are cut at a character boundary of the code page, so a
// double-byte character is never split into a stray lead byte.
TEST(StartRecordEncoder, CutsNamesToTheirPlaceWithoutSplittingACharacter) {
    struct Case {
        const char* what;
        std::string name;
        std::string kept;
    };
    const std::string forty(40, 'n');
    std::string sixteen_wide, fifteen_wide;
    for (int i = 0; i < 16; ++i) sixteen_wide += "区";
    fifteen_wide = sixteen_wide.substr(0, 15 * 3);
    const Case cases[] = {
        {"forty narrow characters keep their first thirty", forty, forty.substr(0, 30)},
        {"sixteen wide characters keep fifteen (30 bytes)", sixteen_wide, fifteen_wide},
        {"a narrow one first leaves room for fourteen wide ones (29 bytes)", "a" + sixteen_wide,
         "a" + sixteen_wide.substr(0, 14 * 3)},
        {"a name that fits stays whole", "一区 青龙", "一区 青龙"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TClientStartRecord record;
        record.ServerName = c.name;
        const Bytes bytes = EncodeClientStartRecord(record);
        const std::string ansi = platform::Utf8ToAnsiLossy(c.kept);
        EXPECT_EQ(bytes[0], ansi.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1]), ansi.size()), ansi);
        EXPECT_EQ(bytes[31], 0) << "the next field starts untouched";
        EXPECT_EQ(DecodeClientStartRecord(bytes).value().ServerName, c.kept);
    }
}

}  // namespace
}  // namespace orlo

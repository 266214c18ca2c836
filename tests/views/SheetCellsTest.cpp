#include "views/SheetCells.h"

#include "data/UnitNames.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include <sstream>

namespace {

const DateTime T0 = 42079 + (8 * 3600 + 5 * 60 + 9) * OneSecond; // 2015-03-16 08:05:09

ChannelInfo Channel(int16_t number, std::string unit, std::vector<float> values) {
    ChannelInfo c;
    c.channel = number;
    c.unit = std::move(unit);
    for (size_t i = 0; i < values.size(); ++i)
        c.times.push_back(T0 + static_cast<double>(i) * 5 * OneSecond);
    c.values = std::move(values);
    return c;
}

std::vector<std::string> Texts(std::vector<SheetEntry> entries, std::vector<int16_t> columns,
                               const std::vector<ChannelInfo>& channels) {
    std::vector<std::string> texts;
    SheetValueTexts(entries, columns, channels, texts);
    return texts;
}

} // namespace

TEST(SheetCells, SerialTimeAndValueTexts) {
    EXPECT_EQ(SheetSerialText(0), "1");
    EXPECT_EQ(SheetSerialText(1000), "1001");
    EXPECT_EQ(SheetTimeText(T0), "2015-03-16 08:05:09");
    EXPECT_EQ(SheetTimeText(0.5), "1899-12-30 12:00:00");
    const std::pair<float, const char*> values[] = {
        {1234.5678f, "1234.568"}, {-0.0004f, "-0.000"}, {23.5f, "23.500"}, {-0.125f, "-0.125"}};
    for (const auto& [v, text] : values)
        EXPECT_EQ(SampleValueText(v), text);
}

TEST(SheetCells, ValueTextsAreThoseOfPrintf) {
    // Exact ties round to even, the sign of negative zero stays, huge and non-finite values
    // take printf's own way.
    const float values[] = {0.0625f,
                            0.1875f,
                            -0.0625f,
                            0.0005f,
                            -0.0f,
                            0.0f,
                            999.9995f,
                            -158.0f,
                            1e-30f,
                            8.5e15f,
                            1e20f,
                            -3.4e38f,
                            std::numeric_limits<float>::infinity(),
                            std::nanf("")};
    for (const float v : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%0.3f", static_cast<double>(v));
        EXPECT_EQ(SampleValueText(v), expected) << v;
    }
}

TEST(SheetCells, ValueTextsOfEveryStoredKindAreThoseOfPrintf) {
    // Every raw word at every divisor, every float the gap test takes for a marker, and a wide
    // sample of all float bit patterns (other values an import or a live reading may hold).
    auto check = [](float v) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%0.3f", static_cast<double>(v));
        char text[SampleValueTextRoom];
        const std::string_view written(text, WriteSampleValueText(text, v));
        ASSERT_EQ(written, expected) << std::bit_cast<uint32_t>(v);
    };
    for (int8_t scale = 0; scale < 4; ++scale)
        for (int raw = -32768; raw <= 32767; ++raw)
            check(SampleValues::Scaled(static_cast<int16_t>(raw), scale));
    const GapValueBounds& gaps = GapValueRun();
    for (float v = gaps.lowest; v <= gaps.highest;
         v = std::nextafter(v, std::numeric_limits<float>::infinity()))
        check(v);
    std::mt19937 random(26);
    for (int i = 0; i < 1'000'000; ++i)
        check(std::bit_cast<float>(static_cast<uint32_t>(random())));
    // Around 2^52 thousandths, where the rounding changes hands, and ties there.
    for (const double thousandths : {4503599627370495.0, 4503599627370496.0, 4503599627370497.0,
                                     4503599627370494.5, 9.0e18, 8.999e18})
        for (const float v :
             {static_cast<float>(thousandths / 1000), -static_cast<float>(thousandths / 1000)})
            check(v);
}

TEST(SheetCells, ValueBatchesGiveEveryValueInAnyOrder) {
    // Words of two divisors and held floats, in segments shorter and longer than a batch.
    ChannelInfo mixed;
    for (int i = 0; i < 1000; ++i) {
        const float v = i < 300   ? static_cast<float>(i)
                        : i < 350 ? 0.1f * static_cast<float>(i) * 1.0001f
                        : i < 700 ? static_cast<float>(i % 97) / 10
                                  : static_cast<float>(-i);
        mixed.times.push_back(T0 + i * OneSecond);
        mixed.values.push_back(v);
    }
    ASSERT_GT(mixed.values.Segments().size(), 2u);
    const std::vector<ChannelInfo> channels = {Channel(1, "V", {1, 2, 3}), mixed};
    SheetValueBatches batches(channels);
    std::vector<size_t> order;
    for (size_t i = 0; i < 1000; ++i)
        order.push_back(i);
    for (size_t i = 1000; i-- > 0;)
        order.push_back(i);
    for (size_t i = 0; i < 1000; i += 37)
        order.push_back((i * 611) % 1000);
    order.push_back(999);
    order.push_back(0);
    for (const size_t i : order)
        ASSERT_EQ(std::bit_cast<uint32_t>(batches.At(1, i)),
                  std::bit_cast<uint32_t>(channels[1].values[i]))
            << i;
    EXPECT_EQ(batches.At(0, 2), 3.0f);
}

TEST(SheetCells, ColumnsWalkTogetherWithTheEntries) {
    const std::vector<ChannelInfo> channels = {Channel(1, "V", {1.5f, 2}), Channel(2, "V", {3}),
                                               Channel(3, "V", {4.25f})};
    // Entries for positions 0 and 2 under columns for 0, 1, 2.
    EXPECT_EQ(Texts({{0, 0}, {2, 0}}, {0, 1, 2}, channels),
              (std::vector<std::string>{"1.500", "-", "4.250"}));
    // Two samples of one channel at one instant: the first shows, the second is never used, so
    // every later column shows "-".
    EXPECT_EQ(Texts({{0, 0}, {0, 1}, {1, 0}}, {0, 1, 2}, channels),
              (std::vector<std::string>{"1.500", "-", "-"}));
    // Screened columns (positions 1 and 2 only).
    EXPECT_EQ(Texts({{1, 0}}, {1, 2}, channels), (std::vector<std::string>{"3.000", "-"}));
    // An entry beyond what the recording holds shows "-" instead of reading past it.
    EXPECT_EQ(Texts({{0, 7}}, {0}, channels), (std::vector<std::string>{"-"}));
    EXPECT_EQ(Texts({}, {0, 1}, channels), (std::vector<std::string>{"-", "-"}));

    // One cell at a time gives what the whole row gives.
    const std::vector<SheetEntry> entries = {{0, 0}, {0, 1}, {2, 0}};
    const std::vector<int16_t> columns = {0, 1, 2};
    const auto row = Texts(entries, columns, channels);
    for (size_t c = 0; c < columns.size(); ++c)
        EXPECT_EQ(SheetValueText(entries, columns, channels, c), row[c]) << c;
}

TEST(SheetCsv, WholeRecordingLayout) {
    const std::vector<ChannelInfo> channels = {
        Channel(1, std::string(UnitNames[19]), {23.5f, 23.6f}),
        Channel(3, "Mpa", {0.125f, GapValue})};
    std::ostringstream out;
    ASSERT_TRUE(WriteRecordingCsv(channels, out));
    EXPECT_EQ(out.str(), "Serial number,Time,Channel 1(\xA1\xE6),Channel 3(Mpa)\n"
                         "1,2015-03-16 08:05:09,23.500,0.125\n"
                         "2,2015-03-16 08:05:14,23.600,-\n");
}

TEST(SheetCsv, PageLinesNumberAcrossPages) {
    const std::vector<ChannelInfo> channels = {Channel(2, "V", {1, 2, 3})};
    const ChannelSampleRange range{0, 3, std::nullopt};
    const SheetRows rows = BuildSheetRows(channels, std::span(&range, 1));
    const std::vector<int16_t> columns = {0};
    std::string text = SheetCsvHeader(columns, channels);
    AppendSheetCsvLine(text, rows, 2, columns, channels);
    EXPECT_EQ(text, "Serial number,Time,Channel 2(V)\n3,2015-03-16 08:05:19,3.000\n");
}

TEST(SheetCsv, EmptyRecordingIsTheHeaderAlone) {
    std::ostringstream out;
    ASSERT_TRUE(WriteRecordingCsv({}, out));
    EXPECT_EQ(out.str(), "Serial number,Time\n");
}

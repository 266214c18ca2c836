// The archive in an SQLite file and on a PostgreSQL server: what is added reads back as the join
// of the files it came from.
#include "tests/archive/ArchiveTestSupport.h"

#include "data/Text.h"
#include "data/archive/ArchiveSchema.h"

#include <algorithm>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// A file whose header window spans its samples.
FileShape File(const std::string& name, std::vector<ChannelShape> channels) {
    FileShape shape{name, std::move(channels), 0, 0};
    bool first = true;
    for (const ChannelShape& channel : shape.channels)
        for (const RecordSpec& r : channel.records) {
            const int last = r.start + (static_cast<int>(r.raw.size()) - 1) * r.interval;
            shape.start = first ? r.start : std::min(shape.start, r.start);
            shape.end = first ? last : std::max(shape.end, last);
            first = false;
        }
    return shape;
}

ChannelShape Channel(int number, std::vector<RecordSpec> records, int16_t unitCode = 19) {
    return {number, std::move(records), unitCode};
}

class ArchiveTest : public ::testing::TestWithParam<Backend> {
protected:
    ArchiveTest() : place_(GetParam(), "archive_test") {}

    std::vector<std::string> Write(const std::vector<FileShape>& files) {
        std::vector<std::string> paths;
        for (const FileShape& file : files)
            paths.push_back(WriteFixture(place_.Dir(), file));
        return paths;
    }

    // Adds the files one by one in the join's order and checks what each brought against
    // the join: added = kept by the join, held = the rest of its samples.
    void AddAsJoined(Archive& archive, const std::vector<std::string>& given,
                     const JoinedRecording& joined, const std::string& recorder = "boiler") {
        std::vector<std::string> paths;
        ASSERT_EQ(ListArchiveFiles(given, paths), std::nullopt);
        ASSERT_EQ(paths.size(), joined.files.size());
        for (size_t f = 0; f < paths.size(); ++f) {
            ASSERT_EQ(paths[f], joined.files[f].path);
            RecordingInfo info;
            std::vector<ChannelInfo> channels;
            ASSERT_EQ(ReadRecorderFile(paths[f], info, channels), std::nullopt);
            const ArchiveAddResult result = AddFileToArchive(archive, recorder, paths[f]);
            ASSERT_EQ(result.outcome, ArchiveAddResult::Outcome::Added)
                << (result.message ? result.message->text : "");
            EXPECT_EQ(result.samplesAdded, joined.files[f].keptSamples) << paths[f];
            EXPECT_EQ(result.samplesHeld, info.sampleCount - joined.files[f].keptSamples)
                << paths[f];
        }
    }

    static JoinedRecording Join(const std::vector<std::string>& paths) {
        JoinedRecording joined;
        EXPECT_EQ(ReadJoinedRecording(paths, joined), std::nullopt);
        return joined;
    }

    // The join of the files with their times to the millisecond, as the archive keeps them:
    // entries that the files' time arithmetic puts a rounding step apart at one instant then
    // meet as one instant, the earlier file's first.
    static JoinedRecording JoinToTheMillisecond(const std::vector<std::string>& paths) {
        std::vector<JoinSource> sources(paths.size());
        for (size_t f = 0; f < paths.size(); ++f) {
            sources[f].path = paths[f];
            EXPECT_EQ(ReadRecorderFile(paths[f], sources[f].info, sources[f].channels),
                      std::nullopt);
            for (ChannelInfo& channel : sources[f].channels)
                RoundTimesToMilliseconds(channel);
        }
        JoinedRecording joined;
        EXPECT_EQ(JoinRecordings(sources, joined), std::nullopt);
        return joined;
    }

    static JoinedRecording ReadAll(Archive& archive, const TimeRange& range = {},
                                   const std::string& recorder = "boiler") {
        JoinedRecording read;
        const auto failure = archive.Read(recorder, range, read);
        EXPECT_EQ(failure, std::nullopt) << (failure ? failure->text : "");
        return read;
    }

    ArchivePlace place_;
};

struct Layout {
    const char* name;
    std::vector<FileShape> files;
};

std::vector<Layout> Layouts() {
    return {
        {"exports that overlap, with other values where they do",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 100)}}), Channel(2, {{0, Ramp(500, 100)}})}),
          File("b.bin",
               {Channel(1, {{80, Ramp(900, 120)}}), Channel(2, {{80, Ramp(1500, 120)}})})}},
        {"a later file that fills an interruption of an earlier one",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 50)}, {100, Ramp(300, 50)}})}),
          File("b.bin", {Channel(1, {{40, Ramp(900, 80)}})})}},
        {"ten-second samples and a hole between files",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 100), 10}})}),
          File("b.bin", {Channel(1, {{2000, Ramp(300, 100), 10}})})}},
        {"files one second apart",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 30)}})}),
          File("b.bin", {Channel(1, {{31, Ramp(300, 30)}})}),
          File("c.bin", {Channel(1, {{62, Ramp(500, 30)}})})}},
        {"a channel in some files only",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 60)}}), Channel(2, {{0, Ramp(200, 60)}})}),
          File("b.bin", {Channel(2, {{50, Ramp(300, 60)}}), Channel(3, {{50, Ramp(400, 60)}})})}},
        {"a file that the archive holds entirely",
         {File("a.bin", {Channel(1, {{0, Ramp(100, 300)}})}),
          File("b.bin", {Channel(1, {{100, Ramp(900, 50)}})})}},
        {"a stretch's worth and more, added in the middle of what is held",
         {File("a.bin", {Channel(1, {{0, Ramp(-900, 5000)}, {9000, Ramp(100, 5000)}})}),
          File("b.bin", {Channel(1, {{4000, Ramp(2000, 6000)}})})}},
    };
}

TEST_P(ArchiveTest, AddedFilesReadBackAsTheirJoin) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        const std::vector<std::string> paths = Write(layout.files);
        const JoinedRecording joined = Join(paths);
        const auto archive = OpenArchive(place_.NewLocation("joined"));
        ASSERT_TRUE(archive);
        AddAsJoined(*archive, paths, joined);
        ExpectSameRecording(joined, ReadAll(*archive));
        for (const std::string& path : paths)
            fs::remove(path);
    }
}

// Files added in another order than their times: the join of them in the order added, where
// the earlier added file's value stays.
TEST_P(ArchiveTest, FilesAddedOutOfTimeOrderReadAsTheirJoinInTheOrderAdded) {
    const std::vector<std::string> paths = Write({
        File("week2.bin", {Channel(1, {{100, Ramp(100, 100)}})}),
        File("week4.bin", {Channel(1, {{400, Ramp(300, 100)}})}),
        // Into the hole between them, with an interruption of its own: the hole's breaks move
        // to either side of it.
        File("week3.bin", {Channel(1, {{250, Ramp(900, 50)}, {320, Ramp(950, 50)}})}),
        // Overlapping both ends of what is held, with other values.
        File("week5.bin", {Channel(1, {{490, Ramp(700, 30)}, {600, Ramp(800, 10)}})}),
        // Earlier, overlapping the start of what is held with other values.
        File("week1.bin", {Channel(1, {{50, Ramp(900, 70)}}), Channel(2, {{50, Ramp(1, 70)}})}),
        // Earlier still, with a hole before what is held.
        File("before.bin", {Channel(1, {{-50, Ramp(500, 60)}})}),
    });
    const auto archive = OpenArchive(place_.NewLocation("added_order"));
    ASSERT_TRUE(archive);
    std::vector<JoinSource> sources(paths.size());
    DateTime start = 0, end = 0;
    for (size_t f = 0; f < paths.size(); ++f) {
        ASSERT_EQ(AddFileToArchive(*archive, "boiler", paths[f]).outcome,
                  ArchiveAddResult::Outcome::Added);
        sources[f].path = paths[f];
        ASSERT_EQ(ReadRecorderFile(paths[f], sources[f].info, sources[f].channels), std::nullopt);
        start = f ? std::min(start, sources[f].info.startTime) : sources[f].info.startTime;
        end = f ? std::max(end, sources[f].info.endTime) : sources[f].info.endTime;
        sources[f].info.startTime = static_cast<double>(f); // the join then keeps this order
    }
    JoinedRecording expected;
    ASSERT_EQ(JoinRecordings(sources, expected), std::nullopt);
    expected.info.startTime = start;
    expected.info.endTime = end;
    for (size_t f = 0; f < paths.size(); ++f) {
        RecordingInfo info;
        std::vector<ChannelInfo> channels;
        ReadRecorderFile(paths[f], info, channels);
        expected.files[f].startTime = info.startTime;
    }
    ExpectSameRecording(expected, ReadAll(*archive));
}

TEST_P(ArchiveTest, ARangeReadsWhatTheJoinHoldsWithinIt) {
    const std::vector<std::string> paths =
        Write({File("a.bin", {Channel(1, {{0, Ramp(100, 50)}, {100, Ramp(300, 50)}}),
                              Channel(2, {{0, Ramp(500, 150)}})}),
               File("b.bin",
                    {Channel(1, {{140, Ramp(900, 100)}}), Channel(2, {{300, Ramp(700, 100)}})})});
    const JoinedRecording joined = Join(paths);
    const auto archive = OpenArchive(place_.NewLocation("ranges"));
    ASSERT_TRUE(archive);
    AddAsJoined(*archive, paths, joined);
    struct Range {
        const char* name;
        std::optional<int> from, to;
    };
    const Range ranges[] = {
        {"everything", std::nullopt, std::nullopt},
        {"from a second inside an interruption", 70, std::nullopt},
        {"to a second inside an interruption", std::nullopt, 70},
        {"across the files' meeting", 130, 160},
        {"one second", 45, 45},
        {"inside the hole between the files", 255, 295},
        {"before everything", -500, -100},
        {"after everything", 1000, 2000},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        TimeRange range;
        if (r.from)
            range.from = FixtureTime(*r.from);
        if (r.to)
            range.to = FixtureTime(*r.to);
        JoinedRecording expected = joined;
        KeepTimeRange(expected, range);
        ExpectSameRecording(expected, ReadAll(*archive, range));
    }
}

TEST_P(ArchiveTest, AFileAddedAgainAddsNothingUnderAnyName) {
    const std::vector<std::string> paths = Write({File("a.bin", {Channel(1, {{0, Ramp(1, 90)}})})});
    fs::copy_file(paths[0], place_.Dir() / "copy.bin");
    const auto archive = OpenArchive(place_.NewLocation("again"));
    ASSERT_TRUE(archive);
    ASSERT_EQ(AddFileToArchive(*archive, "boiler", paths[0]).outcome,
              ArchiveAddResult::Outcome::Added);
    const JoinedRecording before = ReadAll(*archive);
    for (const std::string& path : {paths[0], (place_.Dir() / "copy.bin").string()}) {
        const ArchiveAddResult again = AddFileToArchive(*archive, "boiler", path);
        ASSERT_EQ(again.outcome, ArchiveAddResult::Outcome::AlreadyArchived);
        EXPECT_EQ(again.earlier->path, paths[0]);
        EXPECT_EQ(again.earlier->samplesAdded, 90);
    }
    // Under another recorder's name the same file is another recorder's history.
    EXPECT_EQ(AddFileToArchive(*archive, "furnace", paths[0]).outcome,
              ArchiveAddResult::Outcome::Added);
    ExpectSameRecording(before, ReadAll(*archive));
}

TEST_P(ArchiveTest, AUnitThatDiffersRefusesTheWholeFileWithTheJoinsMessage) {
    const std::vector<std::string> paths = Write(
        {File("a.bin", {Channel(1, {{0, Ramp(1, 60)}}), Channel(2, {{0, Ramp(1, 60)}})}),
         // Channel 2 in Mpa (code 12) where the archive has ℃.
         File("b.bin", {Channel(1, {{100, Ramp(1, 60)}}), Channel(2, {{100, Ramp(1, 60)}}, 12)})});
    const auto archive = OpenArchive(place_.NewLocation("units"));
    ASSERT_TRUE(archive);
    ASSERT_EQ(AddFileToArchive(*archive, "boiler", paths[0]).outcome,
              ArchiveAddResult::Outcome::Added);
    const JoinedRecording before = ReadAll(*archive);
    const ArchiveAddResult refused = AddFileToArchive(*archive, "boiler", paths[1]);
    ASSERT_EQ(refused.outcome, ArchiveAddResult::Outcome::Refused);
    ASSERT_TRUE(refused.message);
    EXPECT_EQ(GbkToUtf8(refused.message->text),
              "Channel 02 is in ℃ in archive:boiler but in Mpa in " + paths[1] +
                  ": the files cannot be joined.");
    // Nothing of it, channel 1 included.
    ExpectSameRecording(before, ReadAll(*archive));
    std::vector<ArchivedRecorder> recorders;
    ASSERT_EQ(archive->ListRecorders(recorders), std::nullopt);
    ASSERT_EQ(recorders.size(), 1u);
    EXPECT_EQ(recorders[0].files, 1);
}

// Folders of random small files: interruptions, clocks set back, overlaps with other values,
// files that hold some channels only, files that meet without a break, one- and ten-second
// samples. Each folder is a recorder of its own in one archive.
TEST_P(ArchiveTest, RandomFoldersReadBackAsTheirJoin) {
    std::mt19937 random(20150316);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto archive = OpenArchive(place_.NewLocation("random"));
    ASSERT_TRUE(archive);
    for (int folder = 0; folder < 40; ++folder) {
        SCOPED_TRACE("folder " + std::to_string(folder));
        const fs::path dir = place_.Dir() / ("folder" + std::to_string(folder));
        fs::create_directories(dir);
        std::vector<std::string> paths;
        const int fileCount = uniform(2, 5);
        for (int f = 0; f < fileCount; ++f) {
            const int first = uniform(1, 2);
            const int count = uniform(1, 3 - first + 1);
            const uint8_t interval = uniform(0, 3) == 0 ? 10 : 1;
            int start = uniform(0, 600);
            std::vector<ChannelShape> channels;
            for (int c = first; c < first + count; ++c) {
                std::vector<RecordSpec> records;
                int t = start + uniform(0, 3) * interval;
                for (int r = uniform(1, 4); r > 0; --r) {
                    const int n = uniform(1, 80);
                    records.push_back({t, Ramp(uniform(-500, 500), n, uniform(-3, 3)), interval});
                    t += (n + uniform(0, 40)) * interval; // an interruption or none
                    if (uniform(0, 5) == 0)
                        t -= uniform(1, 30) * interval; // the clock set back
                }
                channels.push_back(Channel(c, std::move(records)));
            }
            paths.push_back(
                WriteFixture(dir, File("f" + std::to_string(f) + ".bin", std::move(channels))));
        }
        const JoinedRecording joined = JoinToTheMillisecond(paths);
        const std::string recorder = "folder" + std::to_string(folder);
        AddAsJoined(*archive, paths, joined, recorder);
        ExpectSameRecording(joined, ReadAll(*archive, {}, recorder));
    }
}

TEST_P(ArchiveTest, ALiveRunGoesInTickByTick) {
    const std::vector<std::string> paths = Write({File("a.bin", {Channel(1, {{0, Ramp(1, 10)}})})});
    const auto archive = OpenArchive(place_.NewLocation("run"));
    ASSERT_TRUE(archive);
    ASSERT_EQ(AddFileToArchive(*archive, "boiler", paths[0]).outcome,
              ArchiveAddResult::Outcome::Added);
    const int16_t channels[] = {1, 2};
    const std::string units[] = {"\xA1\xE6", "Mpa"};
    UserMessage failure;
    const std::string wrongUnits[] = {"Mpa", "Mpa"};
    EXPECT_FALSE(
        ArchiveRunWriter::Start(*archive, "boiler", FixtureTime(8), channels, wrongUnits, failure));
    EXPECT_NE(failure.text.find("cannot be joined"), std::string::npos) << failure.text;

    auto writer =
        ArchiveRunWriter::Start(*archive, "boiler", FixtureTime(8), channels, units, failure);
    ASSERT_TRUE(writer) << failure.text;
    // Seconds 8 and 9 the file holds already; 10 and 11 are new; then an outage, then 20.
    for (int second : {8, 9, 10, 11}) {
        const float values[] = {100.0f + second, 0.5f};
        ASSERT_TRUE(writer->WriteTick(FixtureTime(second), values)) << writer->ErrorText();
    }
    ASSERT_TRUE(writer->WriteGap(FixtureTime(12)));
    const float values[] = {120.0f, 0.75f};
    ASSERT_TRUE(writer->WriteTick(FixtureTime(20), values));
    EXPECT_EQ(writer->SamplesHeld(), 2);
    EXPECT_EQ(writer->SamplesAdded(), 3 + 5);

    const JoinedRecording read = ReadAll(*archive);
    ASSERT_EQ(read.channels.size(), 2u);
    const ChannelInfo& first = read.channels[0];
    ASSERT_EQ(EntryCount(first), 14u); // 0..11, the break, 20
    EXPECT_EQ(first.values[9], 1.0f);  // the file's value at second 9 stays
    EXPECT_EQ(first.values[10], 110.0f);
    EXPECT_TRUE(IsGapValue(first.values[12]));
    EXPECT_EQ(first.values[13], 120.0f);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].keptSamples, 8);
    EXPECT_EQ(DateTimeToUnixMilliseconds(read.files[1].endTime),
              DateTimeToUnixMilliseconds(FixtureTime(20)));
}

TEST_P(ArchiveTest, ARunThatRecordedNoTickLeavesNoFileAndWidensNoSpan) {
    const std::vector<std::string> paths = Write({File("a.bin", {Channel(1, {{0, Ramp(1, 10)}})})});
    const std::string location = place_.NewLocation("empty_run");
    {
        const auto archive = OpenArchive(location);
        ASSERT_TRUE(archive);
        ASSERT_EQ(AddFileToArchive(*archive, "boiler", paths[0]).outcome,
                  ArchiveAddResult::Outcome::Added);
    }
    const int16_t channels[] = {1};
    const std::string units[] = {"\xA1\xE6"};
    auto spanAndFiles = [&] {
        const auto archive = OpenArchive(location, false);
        std::vector<ArchivedRecorder> recorders;
        EXPECT_EQ(archive->ListRecorders(recorders), std::nullopt);
        EXPECT_EQ(recorders.size(), 1u);
        return std::tuple{recorders.at(0).files,
                          DateTimeToUnixMilliseconds(recorders.at(0).startTime),
                          DateTimeToUnixMilliseconds(recorders.at(0).endTime)};
    };
    const auto before = spanAndFiles();
    std::string error;
    // Started an hour before the file, stopped before its first tick.
    EXPECT_TRUE(
        ArchiveRecord::Start(location, "boiler", FixtureTime(-3600), channels, units, error))
        << error;
    EXPECT_EQ(spanAndFiles(), before);

    auto record = ArchiveRecord::Start(location, "boiler", FixtureTime(20), channels, units, error);
    ASSERT_TRUE(record) << error;
    const float value[] = {3.5f};
    ASSERT_TRUE(record->WriteTick(FixtureTime(21), value, std::nullopt)) << record->ErrorText();
    record.reset();
    const auto after = spanAndFiles();
    EXPECT_EQ(std::get<0>(after), 2);
    EXPECT_EQ(std::get<2>(after), DateTimeToUnixMilliseconds(FixtureTime(21)));
}

TEST_P(ArchiveTest, OpeningAndReadingFailuresSayWhatIsWrong) {
    const std::string location = place_.NewLocation("failures");
    if (GetParam() == Backend::Sqlite)
        std::ofstream{location}; // an empty file is an empty database
    UserMessage failure;
    EXPECT_FALSE(Archive::Open(location, false, failure));
    EXPECT_NE(failure.text.find("holds no archive yet"), std::string::npos) << failure.text;

    {
        const auto archive = OpenArchive(location);
        ASSERT_TRUE(archive);
        JoinedRecording read;
        const auto missing = archive->Read("boiler", {}, read);
        ASSERT_TRUE(missing);
        EXPECT_NE(missing->text.find("No recorder boiler in the archive"), std::string::npos);
        EXPECT_NE(missing->text.find("(it holds none yet)"), std::string::npos) << missing->text;
        archive->Database().Run("UPDATE archive_schema SET version = 2");
    }
    EXPECT_FALSE(Archive::Open(location, true, failure));
    EXPECT_NE(failure.text.find("has schema version 2; this program reads version 1 only"),
              std::string::npos)
        << failure.text;

    if (GetParam() == Backend::Sqlite) {
        const std::string notAnArchive = (place_.Dir() / "notes.sqlite").string();
        std::ofstream(notAnArchive) << "not a database at all, but long enough to look at";
        EXPECT_FALSE(Archive::Open(notAnArchive, true, failure));
        EXPECT_NE(failure.text.find("Cannot open the archive"), std::string::npos);
        EXPECT_NE(failure.text.find("file is not a database"), std::string::npos) << failure.text;
        EXPECT_FALSE(Archive::Open((place_.Dir() / "none.sqlite").string(), false, failure));
        EXPECT_NE(failure.text.find("No archive at"), std::string::npos) << failure.text;
    } else {
        EXPECT_FALSE(Archive::Open("postgresql://nobody:secret@/none?host=" +
                                       (place_.Dir() / "no-server").string(),
                                   false, failure));
        EXPECT_NE(failure.text.find("Cannot open the archive postgresql://nobody@/none"),
                  std::string::npos)
            << failure.text;
        EXPECT_EQ(failure.text.find("secret"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ArchiveTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(ArchiveLocationTest, MessagesNeverShowAPassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/op/archive.sqlite", "/home/op/archive.sqlite"},
        {"postgresql://plant-db/history", "postgresql://plant-db/history"},
        {"postgresql://op:secret@plant-db:5433/history", "postgresql://op@plant-db:5433/history"},
        {"postgres://op@plant-db/history?sslmode=require",
         "postgres://op@plant-db/history?sslmode=require"},
        {"postgresql://plant-db/history?password=secret&sslmode=require",
         "postgresql://plant-db/history?sslmode=require"},
        {"postgresql://plant-db/history?sslmode=require&password=secret",
         "postgresql://plant-db/history?sslmode=require"},
    };
    for (const auto& [location, shown] : cases)
        EXPECT_EQ(LocationForMessages(location), shown);
}

} // namespace

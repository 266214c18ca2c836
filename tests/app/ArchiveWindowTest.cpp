// The window's archive commands: File → "Add to archive…" and "Open from archive…" with their
// dialogs, against an SQLite archive in a temporary folder; and the dialogs' rules.
#include "app/DataSheetModel.h"
#include "app/Startup.h"
#include "app/archive/ArchiveChoices.h"
#include "app/archive/ArchiveDialogs.h"
#include "data/RecorderFileWriter.h"
#include "data/Text.h"
#include "tests/app/RampRecording.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs act once the dialog is up (after the progress dialog of the recorders' list).
void WhenShown(QDialog* dialog, std::function<void()> act) {
    auto* timer = new QTimer(dialog);
    QObject::connect(timer, &QTimer::timeout, dialog, [timer, dialog, act = std::move(act)] {
        if (!dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start(5);
}

class ArchiveWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::ofstream(configPath_) << "[ARCHIVE]\ndatabase=" << archivePath_ << "\n";
        settings_ =
            std::make_unique<QSettings>(dir_.filePath("Korvane.conf"), QSettings::IniFormat);
        objects_ = CreateStartupObjects(*settings_);
        w()->SetConfigFilePath(configPath_);
        w()->SetMessagePresenter([this](QWidget*, const UserMessage& message) {
            messages_.push_back(GbkToUtf8(message.text));
            icons_.push_back(message.icon);
        });
        for (const auto& [name, offset, raw] : {std::tuple{"a.bin", 0, 100}, {"b.bin", 5, 500}})
            WriteSecondsRecording(dir_.filePath(name), offset, 10, static_cast<int16_t>(raw));
        WriteSecondsRecording(dir_.filePath("pressure.bin"), 20, 10, 0, 12);
    }

    TMainForm* w() { return objects_->MainForm.get(); }
    std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    std::string configPath_ = dir_.filePath("config.ini").toStdString();
    std::string archivePath_ = dir_.filePath("archive.sqlite").toStdString();
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<StartupObjects> objects_;
    std::vector<std::string> messages_;
    std::vector<MessageIcon> icons_;
};

} // namespace

TEST_F(ArchiveWindowTest, AddTellsPerFileWhatWasAddedAndHeldOrWhyItWasRefused) {
    TArchiveAddDlg* dialog = w()->Archives().AddDialog();
    WhenShown(dialog, [&] {
        EXPECT_EQ(dialog->DatabaseLabel->text().toStdString(), "Archive: " + archivePath_);
        // Nothing to add, then no name: the dialog says so and stays.
        dialog->OKBtn->click();
        dialog->AddPaths({dir_.filePath("b.bin"), dir_.filePath("pressure.bin")});
        dialog->AddPaths({dir_.filePath("a.bin"), dir_.filePath("b.bin")});
        dialog->RecorderComboBox->setCurrentText("  ");
        dialog->OKBtn->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->RecorderComboBox->setCurrentText(" boiler ");
        dialog->OKBtn->click();
    });
    w()->AddToArchiveMenuItem->trigger();
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0], "Choose the files or folders to add.");
    EXPECT_EQ(messages_[1], "Give the recorder's name.");
    // In the join's order, whatever the order chosen; the overlap is held, the other unit
    // refused with the join's message.
    const std::string& told = messages_[2];
    EXPECT_TRUE(told.starts_with("Added to archive:boiler (" + archivePath_ + "):\n" +
                                 Path("a.bin") + ": 10 samples added, 0 already in the archive\n" +
                                 Path("b.bin") + ": 5 samples added, 5 already in the archive\n"))
        << told;
    EXPECT_NE(told.find("Channel 01"), std::string::npos) << told;
    EXPECT_NE(told.find("archive:boiler"), std::string::npos) << told;
    EXPECT_TRUE(told.ends_with("\n1 of 3 files refused; nothing of them was added.")) << told;
    EXPECT_EQ(icons_[2], MessageIcon::Error);

    // Again: the archive's recorders are offered, the files are known.
    WhenShown(dialog, [&] {
        EXPECT_EQ(dialog->RecorderComboBox->count(), 1);
        EXPECT_EQ(dialog->RecorderComboBox->itemText(0), "boiler");
        EXPECT_EQ(dialog->FileList->count(), 0);
        dialog->AddPaths({dir_.filePath("a.bin")});
        dialog->RecorderComboBox->setCurrentIndex(0);
        dialog->OKBtn->click();
    });
    w()->AddToArchiveMenuItem->trigger();
    ASSERT_EQ(messages_.size(), 4u);
    EXPECT_NE(messages_[3].find(Path("a.bin") + ": nothing added: already in the archive"),
              std::string::npos)
        << messages_[3];
    EXPECT_EQ(icons_[3], MessageIcon::Information);
}

TEST_F(ArchiveWindowTest, OpenShowsTheRecordersSpanOrPartOfItAsTheJoinedFilesShowIt) {
    const std::vector<std::string> files{Path("a.bin"), Path("b.bin")};
    ASSERT_EQ(AddToArchive(archivePath_, "boiler", files).refused, 0u);
    TArchiveOpenDlg* dialog = w()->Archives().OpenDialog();
    WhenShown(dialog, [&] {
        EXPECT_EQ(dialog->RecorderComboBox->currentText(), "boiler");
        EXPECT_EQ(dialog->FromEdit->text(), "2015-03-16 08:00:00");
        EXPECT_EQ(dialog->ToEdit->text(), "2015-03-16 08:00:14");
        EXPECT_TRUE(dialog->ChannelsLabel->text().contains(QString::fromUtf8("CH01 ℃")))
            << dialog->ChannelsLabel->text().toStdString();
        dialog->ToEdit->setText("2015-03-16 25:00:00");
        dialog->OKBtn->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->FromEdit->setText("2015-03-16 08:00:03");
        dialog->ToEdit->setText("2015-03-16 08:00:11");
        dialog->OKBtn->click();
    });
    w()->OpenFromArchiveMenuItem->trigger();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "To must be a time as yyyy-MM-dd HH:mm:ss, not 2015-03-16 25:00:00.");

    JoinedRecording joined;
    ASSERT_EQ(ReadJoinedRecording(files, joined), std::nullopt);
    KeepTimeRange(joined, {RampStart + 3 * OneSecond, RampStart + 11 * OneSecond});
    const ShownRecording& shown = w()->Recording();
    ASSERT_EQ(shown.channels.size(), 1u);
    EXPECT_EQ(shown.channels[0].values, joined.channels[0].values);
    EXPECT_EQ(shown.recordingInfo.sampleCount, 9);
    EXPECT_EQ(w()->DataListModel->rowCount(), 9);
    EXPECT_EQ(w()->DataListModel->ItemTexts(0),
              (QStringList{"1", "2015-03-16 08:00:03", "10.300"}));
    EXPECT_EQ(w()->windowTitle(),
              "Paperless recorder - archive:boiler, 2 files, 2015-03-16 08:00:03 to "
              "2015-03-16 08:00:11");
}

TEST_F(ArchiveWindowTest, OpenOfAnArchiveWithoutRecordersSaysSoAndShowsNoDialog) {
    w()->OpenFromArchiveMenuItem->trigger();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("No archive at " + archivePath_), std::string::npos)
        << messages_[0];
    ASSERT_EQ(AddToArchive(archivePath_, "boiler", {Path("pressure.bin")}).refused, 0u);
    std::ofstream(configPath_) << "[ARCHIVE]\ndatabase="
                               << dir_.filePath("empty.sqlite").toStdString() << "\n";
    {
        UserMessage failure;
        ASSERT_TRUE(Archive::Open(dir_.filePath("empty.sqlite").toStdString(), true, failure));
    }
    w()->OpenFromArchiveMenuItem->trigger();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_NE(messages_[1].find("holds no recorder yet"), std::string::npos) << messages_[1];
    EXPECT_FALSE(w()->Archives().OpenDialog()->isVisible());
}

TEST(ArchiveChoices, TheOpenDialogsEntriesGiveARangeOrARefusal) {
    ArchivedRecorder boiler;
    boiler.name = "boiler";
    boiler.startTime = RampStart;
    boiler.endTime = RampStart + 3600.5 * OneSecond; // its last sample half a second in
    const std::vector<ArchivedRecorder> recorders{boiler};
    const ArchiveOpenEntries whole = ArchiveOpenDefaults(boiler);
    EXPECT_EQ(whole.from, "2015-03-16 08:00:00");
    EXPECT_EQ(whole.to, "2015-03-16 09:00:00");
    const DateTime at10 = RampStart + 600 * OneSecond;
    const std::string nothing = "archive:boiler spans 2015-03-16 08:00:00 to 2015-03-16 "
                                "09:00:00: nothing of it lies in the range chosen.";
    struct Case {
        ArchiveOpenEntries entries;
        std::optional<std::string> refusal;
        TimeRange range;
    };
    const Case cases[] = {
        // The defaults leave both ends open: the half second after 09:00:00 is read too.
        {whole, std::nullopt, {}},
        {{"boiler", "", " "}, std::nullopt, {}},
        {{"boiler", " 2015-03-16 08:10:00", whole.to}, std::nullopt, {at10, std::nullopt}},
        {{"boiler", whole.from, "2015-03-16 08:10:00"}, std::nullopt, {std::nullopt, at10}},
        {{"", whole.from, whole.to}, "Choose a recorder.", {}},
        {{"kiln", whole.from, whole.to}, "The archive holds no recorder kiln.", {}},
        {{"boiler", "16.03.2015", whole.to},
         "From must be a time as yyyy-MM-dd HH:mm:ss, not 16.03.2015.",
         {}},
        {{"boiler", "2015-03-16 08:10:00", "2015-03-16 08:09:59"}, "From lies after To.", {}},
        {{"boiler", "2015-03-17 00:00:00", ""}, nothing, {}},
        {{"boiler", "2015-03-15 00:00:00", "2015-03-15 23:00:00"}, nothing, {}},
        {{"boiler", "2015-03-15 00:00:00", "2015-03-16 08:00:00"},
         std::nullopt,
         {RampStart - 8.0 / 24 - 1, RampStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.recorder + " / " + c.entries.from + " / " + c.entries.to);
        const ArchiveOpenCheck check = CheckArchiveOpenEntries(recorders, c.entries);
        EXPECT_EQ(check.refusal, c.refusal);
        if (c.refusal)
            continue;
        EXPECT_EQ(check.range.from.has_value(), c.range.from.has_value());
        EXPECT_EQ(check.range.to.has_value(), c.range.to.has_value());
        if (c.range.from && check.range.from) {
            EXPECT_EQ(CompareTimes(*check.range.from, *c.range.from), 0);
        }
        if (c.range.to && check.range.to) {
            EXPECT_EQ(CompareTimes(*check.range.to, *c.range.to), 0);
        }
    }
}

TEST(ArchiveChoices, ANameIsOneLineAndAStoredDatabaseHoldsNoPassword) {
    EXPECT_EQ(CheckRecorderName(" boiler 3 "), std::nullopt);
    EXPECT_EQ(CheckRecorderName(" \t"), "Give the recorder's name.");
    EXPECT_EQ(CheckRecorderName("boiler\nkiln"), "A recorder's name is one line of text.");
    for (const char* kept : {"", "/var/lib/archive.sqlite", "postgresql://op@plant:5433/history",
                             "postgresql://plant/history?user=op&sslmode=require"})
        EXPECT_EQ(CheckDatabaseSetting(kept), std::nullopt) << kept;
    for (const char* refused :
         {"postgresql://op:secret@plant/history", "postgres://plant/history?password=secret",
          " postgresql://plant/history?user=op&password=secret "})
        EXPECT_EQ(CheckDatabaseSetting(refused), StoredPasswordText) << refused;
    // A hand-edited password is not used.
    EXPECT_EQ(StoredArchiveLocation("postgresql://op:secret@plant/history"),
              "postgresql://op@plant/history");
}

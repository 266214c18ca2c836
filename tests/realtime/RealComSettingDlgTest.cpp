// The communication settings dialog against config.ini files.

#include "app/RealComSettingDlg.h"
#include "data/archive/ArchiveDatabase.h"
#include "device/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class RealComSettingDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dialog.SetConfigPath(path);
        dialog.SetMessagePresenter(
            [this](QWidget*, const UserMessage& message) { messages.push_back(message.text); });
    }

    void WriteFile(const std::string& text) { std::ofstream(path) << text; }
    std::string ReadFile() const {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    QListWidgetItem* Item(int channel) const {
        QListWidget* lists[] = {dialog.CheckListBox1, dialog.CheckListBox2, dialog.CheckListBox3,
                                dialog.CheckListBox4};
        return lists[(channel - 1) / 8]->item((channel - 1) % 8);
    }
    std::vector<int> Checked() const {
        std::vector<int> channels;
        for (int n = 1; n <= 32; ++n)
            if (Item(n)->checkState() == Qt::Checked)
                channels.push_back(n);
        return channels;
    }
    std::vector<int> Range(int first, int last) const {
        std::vector<int> channels;
        for (int n = first; n <= last; ++n)
            channels.push_back(n);
        return channels;
    }

    QTemporaryDir dir;
    std::string path = dir.filePath("config.ini").toStdString();
    TRealComSettingDlg dialog;
    std::vector<std::string> messages;
};

} // namespace

TEST_F(RealComSettingDlgTest, WithoutAFileShowsTheDialogsDefaults) {
    dialog.LoadFromConfig();
    EXPECT_EQ(dialog.windowTitle(), "Real-time communication set");
    // The designed size and rows for "Record to folder" and "Record into the archive" with its
    // database, both off.
    EXPECT_EQ(dialog.size(), QSize(467, 541));
    EXPECT_FALSE(dialog.RecordCheckBox->isChecked());
    EXPECT_FALSE(dialog.ArchiveRecordCheckBox->isChecked());
    EXPECT_TRUE(dialog.ArchiveDatabaseEdit->text().isEmpty());
    EXPECT_FALSE(dialog.RecordFolderEdit->isEnabled());
    EXPECT_EQ(dialog.ComPortComboBox->currentText(), "COM1");
    EXPECT_EQ(dialog.BaudRateComboBox->currentText(), "19200");
    EXPECT_EQ(dialog.StopBitComboBox->currentText(), "2");
    EXPECT_EQ(dialog.DataBitComboBox->currentText(), "8");
    EXPECT_EQ(dialog.CheckComboBox->currentText(), "Odd ");
    EXPECT_EQ(dialog.AddressEdit->text(), "1");
    EXPECT_EQ(Checked(), Range(1, 16));
    EXPECT_EQ(dialog.PortDevice(), "/dev/ttyS0");
    EXPECT_EQ(dialog.ComPortComboBox->count(), 16);
    EXPECT_EQ(dialog.ComPortComboBox->itemText(15), "COM16");
    EXPECT_EQ(Item(17)->text(), "Chan 17");
    EXPECT_EQ(Item(32)->text(), "Chan 32");
    for (QWidget* off : std::initializer_list<QWidget*>{
             dialog.CheckListBox3, dialog.CheckListBox4, dialog.SlectAllCheckBox3,
             dialog.SlectAllCheckBox4, dialog.ChannelGroupBox3, dialog.ChannelGroupBox4})
        EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "loading writes nothing";
}

TEST_F(RealComSettingDlgTest, HandEditedValuesFollowTheDialogsRules) {
    struct Case {
        std::string line;
        QComboBox* TRealComSettingDlg::*list;
        QString shown;
    };
    const Case cases[] = {
        {"port=-1", &TRealComSettingDlg::ComPortComboBox, ""},
        {"port=40", &TRealComSettingDlg::ComPortComboBox, ""},
        {"port=3", &TRealComSettingDlg::ComPortComboBox, "COM4"},
        {"baudRate=9", &TRealComSettingDlg::BaudRateComboBox, "19200"},
        {"baudRate=-1", &TRealComSettingDlg::BaudRateComboBox, "19200"},
        {"baudRate=6", &TRealComSettingDlg::BaudRateComboBox, "115200"},
        {"stopBit=0", &TRealComSettingDlg::StopBitComboBox, "1"},
        {"stopBit=5", &TRealComSettingDlg::StopBitComboBox, "2"},
        {"dataBit=x", &TRealComSettingDlg::DataBitComboBox, "5"},
        {"checkType=2", &TRealComSettingDlg::CheckComboBox, "Even"},
        {"checkType=3", &TRealComSettingDlg::CheckComboBox, "Odd "},
    };
    for (const Case& c : cases) {
        WriteFile("[COM]\n" + c.line + "\n");
        dialog.LoadFromConfig();
        EXPECT_EQ((dialog.*c.list)->currentText(), c.shown) << c.line;
    }
    WriteFile("[com]\nADDRESS=abc\n[CHANNEL]\nCH03=2\nCH04=0\nCH12=-1\n");
    dialog.LoadFromConfig();
    EXPECT_EQ(dialog.AddressEdit->text(), "abc");
    std::vector<int> expected = Range(1, 16);
    expected.erase(std::find(expected.begin(), expected.end(), 4));
    EXPECT_EQ(Checked(), expected) << "any value but 0 checks the item";
}

TEST_F(RealComSettingDlgTest, AllBoxesSetTheirListAndKeepTheirStateOverLoads) {
    WriteFile("[CHANNEL]\nCH09=0\nCH10=0\nCH11=1\n");
    dialog.LoadFromConfig();
    dialog.SlectAllCheckBox2->click();
    EXPECT_EQ(Checked(), Range(1, 16));
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (int n = 9; n <= 16; ++n)
        EXPECT_EQ(IniFile::Load(path).Get("CHANNEL", ChannelKey(n)), "1") << n;

    dialog.SlectAllCheckBox1->click(); // ticked
    dialog.SlectAllCheckBox1->click(); // and cleared: every item of the list with it
    EXPECT_EQ(Checked(), Range(9, 16));
    dialog.LoadFromConfig();
    EXPECT_TRUE(dialog.SlectAllCheckBox2->isChecked()) << "loading leaves the boxes alone";
    EXPECT_FALSE(dialog.SlectAllCheckBox1->isChecked());
    EXPECT_EQ(Checked(), Range(1, 16));
}

TEST_F(RealComSettingDlgTest, OkWritesWhatTheControlsShowAndCancelNothing) {
    WriteFile("; kept\n[COM]\nport=0\n");
    dialog.LoadFromConfig();
    dialog.ComPortComboBox->setCurrentText("COM2");
    dialog.BaudRateComboBox->setCurrentIndex(2);
    dialog.StopBitComboBox->setCurrentText("1");
    dialog.DataBitComboBox->setCurrentText("8");
    dialog.CheckComboBox->setCurrentIndex(0);
    dialog.AddressEdit->setText("3");
    for (int n = 3; n <= 16; ++n)
        Item(n)->setCheckState(Qt::Unchecked);
    dialog.CancelBtn->click();
    EXPECT_EQ(ReadFile(), "; kept\n[COM]\nport=0\n");

    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const IniFile file = IniFile::Load(path);
    const std::pair<const char*, const char*> com[] = {{"port", "1"},      {"baudRate", "2"},
                                                       {"stopBit", "0"},   {"dataBit", "3"},
                                                       {"checkType", "0"}, {"address", "3"}};
    for (const auto& [key, value] : com)
        EXPECT_EQ(file.Get("COM", key), value) << key;
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(file.Get("CHANNEL", ChannelKey(n)), n <= 2 ? "1" : "0") << n;
    EXPECT_FALSE(file.Get("CHANNEL", "CH17"));
    EXPECT_FALSE(file.Get("PORTS", "COM2")) << "COM2 keeps its standard device";
    EXPECT_EQ(ReadFile().rfind("; kept\n", 0), 0u);

    // Read back, the dialog shows the same; a typed name that is no entry writes -1.
    dialog.LoadFromConfig();
    EXPECT_EQ(dialog.ComPortComboBox->currentText(), "COM2");
    EXPECT_EQ(dialog.BaudRateComboBox->currentText(), "9600");
    EXPECT_EQ(dialog.CheckComboBox->currentText(), "None");
    EXPECT_EQ(Checked(), (std::vector<int>{1, 2}));
    dialog.ComPortComboBox->setCurrentText("COM17");
    dialog.CheckComboBox->setCurrentText("Odd"); // without the list entry's trailing blank
    dialog.OKBtn->click();
    EXPECT_EQ(IniFile::Load(path).Get("COM", "port"), "-1");
    EXPECT_EQ(IniFile::Load(path).Get("COM", "checkType"), "-1");
    EXPECT_TRUE(messages.empty());
}

TEST_F(RealComSettingDlgTest, EachPortShowsItsDeviceAndOkRecordsTheChoice) {
    WriteFile("[COM]\nport=1\n[PORTS]\nCOM2=/dev/ttyUSB0\n");
    dialog.LoadFromConfig();
    EXPECT_EQ(dialog.PortDevice(), "/dev/ttyUSB0");
    EXPECT_EQ(dialog.ComPortComboBox->itemData(1, Qt::UserRole + 1), "/dev/ttyUSB0");
    EXPECT_EQ(dialog.ComPortComboBox->itemData(0, Qt::UserRole + 1), "/dev/ttyS0");
    dialog.ComPortComboBox->setCurrentIndex(2);
    EXPECT_EQ(dialog.PortDevice(), "/dev/ttyS2");

    // Point COM3 at a typed path; going to another port and back keeps the edit.
    dialog.PortDeviceComboBox->setCurrentText("/dev/pts/7");
    dialog.ComPortComboBox->setCurrentIndex(1);
    EXPECT_EQ(dialog.PortDevice(), "/dev/ttyUSB0");
    dialog.ComPortComboBox->setCurrentIndex(2);
    EXPECT_EQ(dialog.PortDevice(), "/dev/pts/7");
    dialog.OKBtn->click();
    EXPECT_EQ(PortDevicePath(path, 3), "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(path, 2), "/dev/ttyUSB0");
    EXPECT_EQ(IniFile::Load(path).Get("COM", "port"), "2");

    // A port name that is no entry has no device to choose.
    dialog.ComPortComboBox->setCurrentText("COM99");
    EXPECT_FALSE(dialog.PortDeviceComboBox->isEnabled());
}

TEST_F(RealComSettingDlgTest, AFileThatCannotBeWrittenKeepsTheDialogOpen) {
    dialog.SetConfigPath(dir.filePath("missing/config.ini").toStdString());
    dialog.LoadFromConfig();
    dialog.setResult(QDialog::Rejected);
    dialog.OKBtn->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing/config.ini"), std::string::npos);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(RealComSettingDlgTest, AReadOnlyFileIsNotReplaced) {
    { std::ofstream(path) << "[COM]\nport=0\n"; }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    dialog.LoadFromConfig();
    dialog.ComPortComboBox->setCurrentIndex(4);
    dialog.setResult(QDialog::Rejected);
    dialog.OKBtn->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot write the settings file " + path});
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[COM]\nport=0\n");
}

TEST_F(RealComSettingDlgTest, RecordToFolderIsKeptInASectionOfItsOwn) {
    dialog.LoadFromConfig();
    dialog.RecordCheckBox->setChecked(true);
    EXPECT_TRUE(dialog.RecordFolderEdit->isEnabled());
    // Without a folder there is nothing to record to.
    dialog.OKBtn->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Choose the folder to record to"});
    EXPECT_EQ(LoadRecordSettings(path), RecordSettings{});

    const std::string folder = dir.filePath("runs").toStdString();
    dialog.RecordFolderEdit->setText(QString::fromStdString(folder));
    dialog.OKBtn->click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(LoadRecordSettings(path), (RecordSettings{true, folder, false, {}}));
    EXPECT_EQ(LoadDialogValues(path).portIndex, 0) << "the other settings are written too";

    // Loading shows it again; switching it off keeps the folder for next time.
    dialog.RecordCheckBox->setChecked(false);
    dialog.LoadFromConfig();
    EXPECT_TRUE(dialog.RecordCheckBox->isChecked());
    EXPECT_EQ(dialog.RecordFolderEdit->text().toStdString(), folder);
    dialog.RecordCheckBox->setChecked(false);
    dialog.OKBtn->click();
    EXPECT_EQ(LoadRecordSettings(path), (RecordSettings{false, folder, false, {}}));
}

TEST_F(RealComSettingDlgTest, RecordIntoTheArchiveTakesARecorderNameAndNoPassword) {
    dialog.LoadFromConfig();
    EXPECT_FALSE(dialog.ArchiveRecorderEdit->isEnabled());
    dialog.ArchiveRecordCheckBox->setChecked(true);
    EXPECT_TRUE(dialog.ArchiveRecorderEdit->isEnabled());
    dialog.OKBtn->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.back(), "Give the recorder's name.");
    EXPECT_EQ(LoadRecordSettings(path), RecordSettings{});

    dialog.ArchiveRecorderEdit->setText(" boiler ");
    // A password is refused, wherever the URI holds it; nothing is written then.
    for (const char* withPassword : {"postgresql://op:secret@plant/history",
                                     "postgresql://plant/history?user=op&password=secret"}) {
        dialog.ArchiveDatabaseEdit->setText(withPassword);
        dialog.OKBtn->click();
        EXPECT_EQ(messages.back(), StoredPasswordText) << withPassword;
        EXPECT_EQ(LoadRecordSettings(path), RecordSettings{});
        EXPECT_EQ(LoadArchiveDatabase(path), "");
    }
    dialog.ArchiveDatabaseEdit->setText("postgresql://op@plant/history");
    dialog.OKBtn->click();
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(LoadRecordSettings(path), (RecordSettings{false, "", true, "boiler"}));
    EXPECT_EQ(LoadArchiveDatabase(path), "postgresql://op@plant/history");
    dialog.ArchiveRecordCheckBox->setChecked(false);
    dialog.LoadFromConfig();
    EXPECT_TRUE(dialog.ArchiveRecordCheckBox->isChecked());
    EXPECT_EQ(dialog.ArchiveRecorderEdit->text(), "boiler");
    EXPECT_EQ(dialog.ArchiveDatabaseEdit->text(), "postgresql://op@plant/history");
}

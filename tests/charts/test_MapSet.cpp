/*
 * Tests the chart catalogue and the dialogs around it. The text of maps.ini is read into entries,
 * each entry becomes a tab-separated line that ends in a marker and the chart's file name, and the
 * dialog shows these lines per map set and reads the file name back from the line clicked. The
 * properties and frame dialogs are loaded from one record and stored into a fresh one. Answers to
 * prompts are queued before the call that asks for them.
 */
#include "charts/MapSet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include "ChartFolders.h"
#include "QtTestSupport.h"
#include "charts/MapCatalogue.h"
#include "charts/MapProperties.h"
#include "charts/SubFrameProperties.h"
#include "core/Datalib.h"
#include "core/MapRec.h"
#include "core/Paths.h"
#include "core/TextFile.h"
#include "ui/QtText.h"
#include "ui/Tablist.h"

namespace {

// Gives each test a temporary folder with maps.ini in it and the charts in "charts/" below, so
// that catalogue names such as "sub/b1.bmp" are relative to ChartDir.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(paths::ForceDirectories(ChartDir)); }
  void Write(const std::string& text) { ASSERT_TRUE(tf::SaveFileAtomic(dir.file("maps.ini"), text)); }
  // Makes the sub-folder first, so a name like "sub/b1.bmp" can be saved. The content is no real
  // picture: it only serves checks on the file's presence or size.
  void Touch(const std::string& name) {
    paths::ForceDirectories(paths::ExtractFilePath(ChartDir + name));
    ASSERT_TRUE(tf::SaveFileAtomic(ChartDir + name, "x"));
  }
  std::vector<std::string> Lines(TMapSetsForm& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.TabListBox1->count(); ++i) lines.push_back(FromQ(form.TabListBox1->item(i)->text()));
    return lines;
  }

  // The order matters: folders is built from dir's path, so dir must be declared before it, and it
  // is then also destroyed after it.
  TempDir dir;
  ChartFolders folders{dir.path(), dir.path() + "charts/"};
  ScriptedPrompt prompts;
};

// Each section stands for a case: info and lost.bmp have no MapName, a.bmp has no MapSet, the
// North Sea charts stand in reverse order of label, and b1.bmp lies in a sub-folder and names a
// western neighbour that no test creates.
const char* const kSets =
    "[info]\nVersion=1\n"
    "[a.bmp]\nMapName=a.bmp\nChartLabel=1810\nPublicationYear=2019\nRevisionDate=3/2020\n"
    "Description=Vlieland!#Terschelling\n"
    "[n1.bmp]\nMapName=n1.bmp\nMapSet=North Sea\nChartLabel=Z2\n"
    "[b1.bmp]\nMapName=sub/b1.bmp\nMapSet=Baltic\nChartLabel=B9\nWestMap=sub/gone.bmp\n"
    "[n0.bmp]\nMapName=n0.bmp\nMapSet=North Sea\nChartLabel=Z1\n"
    "[lost.bmp]\nChartLabel=none\n";

TEST_F(Catalogue, LinesTabsAndCounts) {
  Write(kSets);
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(ReadCatalogue(entries, "none"));
  ASSERT_EQ(entries.size(), 6u);
  // Entry 0 is the info section, so a.bmp is entry 1. Of its description only the part before "!#"
  // is shown.
  EXPECT_EQ(CatalogueLine(entries[1]), "1810\t2019\t3/2020\tVlieland\t\t\t#mapname#a.bmp");
  // A chart catalogued as calibrated, with no label, year, revision or
  // description: its file stands in the Map column, not a blank line.
  CatalogueEntry bare;
  bare.MapName = "sub/plain.bmp";
  EXPECT_EQ(CatalogueLine(bare), "sub/plain.bmp\t\t\t\t\t\t#mapname#sub/plain.bmp");
  // The last marker counts, so a marker inside the visible text does not spoil the file name.
  EXPECT_EQ(CatalogueLineEntry("x\t#mapname#odd#mapname#sub/b.bmp"), "sub/b.bmp");
  EXPECT_EQ(CatalogueLineEntry("no marker"), "");
  // Two fixed tabs come first, then the sets in the order in which the file first names them, each
  // once: North Sea has two charts but one tab.
  EXPECT_EQ(CatalogueTabs(entries), (std::vector<std::string>{"All Maps", "Default", "North Sea", "Baltic"}));
  EXPECT_EQ(CatalogueLines(entries, "All Maps", false).size(), 4u);  // info and lost have no MapName
  const auto north = CatalogueLines(entries, "North Sea", false);
  ASSERT_EQ(north.size(), 2u);
  EXPECT_EQ(CatalogueLineEntry(north[0]), "n1.bmp");  // file order
  // Sorted, label Z1 comes before Z2, so n0.bmp moves ahead of n1.bmp.
  EXPECT_EQ(CatalogueLineEntry(CatalogueLines(entries, "North Sea", true)[0]), "n0.bmp");
  EXPECT_EQ(CatalogueCountText(0), "no maps for this section found");
  EXPECT_EQ(CatalogueCountText(1), "1 map listed");
  EXPECT_EQ(CatalogueCountText(3), "3 maps listed");
  // The section has no Description, so it gets the text passed to ReadCatalogue.
  EXPECT_EQ(entries[5].Description, "none");
}

// A chart file named outside ASCII ("Väderö.bmp", UTF-8 as the file system
// holds it) with a Windows-1252 description ("Törn"): the line shows both as
// written, and a click selects the file by its own bytes.
TEST_F(Catalogue, NamesOutsideAsciiShowAsWrittenAndSelectTheirFile) {
  // The literals are split after \xA4 because a hex escape takes in every hex digit that follows,
  // and the "de" of "der" would become part of it. The description holds the single byte F6, which
  // the list must show as the same letter that the file name writes in two bytes.
  Write("[info]\nVersion=1\n[v.bmp]\nMapName=V\xC3\xA4" "der\xC3\xB6.bmp\nDescription=T\xF6rn\n");
  Touch("V\xC3\xA4" "der\xC3\xB6.bmp");
  TMapSetsForm form;
  form.FillCatalogue("");
  ASSERT_EQ(form.TabListBox1->count(), 1);
  const QString line = form.TabListBox1->item(0)->text();
  EXPECT_TRUE(line.startsWith(QString::fromUtf8("V\xC3\xA4" "der\xC3\xB6.bmp\t"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromUtf8("\tT\xC3\xB6rn\t"))) << line.toStdString();
  form.ListClicked(form.TabListBox1->item(0));
  EXPECT_EQ(form.SelectedMap(), "V\xC3\xA4" "der\xC3\xB6.bmp");
  EXPECT_EQ(form.StatusPanel0->text(), QString::fromUtf8("Selected map : V\xC3\xA4" "der\xC3\xB6.bmp"));
}

TEST_F(Catalogue, DialogSelectsTheSetOfTheChartShown) {
  Write(kSets);
  TMapSetsForm form;
  EXPECT_EQ(form.windowTitle(), "Available map sets ");
  // The full path is matched to the entry "sub/b1.bmp", whose set Baltic is the fourth tab, index
  // 3.
  form.FillCatalogue(ChartDir + "sub/b1.bmp");
  ASSERT_EQ(form.TabControl1->count(), 4);
  EXPECT_EQ(form.TabControl1->tabText(2), "North Sea");
  EXPECT_EQ(form.TabControl1->currentIndex(), 3);
  ASSERT_EQ(Lines(form).size(), 1u);
  EXPECT_EQ(form.Label7->text(), "1 map listed");
  EXPECT_TRUE(form.Label3->text().startsWith("Chart directory : "));

  // "All Maps" hides the sort box and sorts.
  form.TabControl1->setCurrentIndex(0);
  EXPECT_TRUE(form.CheckBox1->isHidden());
  EXPECT_EQ(form.Label7->text(), "4 maps listed");
  form.TabControl1->setCurrentIndex(2);
  EXPECT_FALSE(form.CheckBox1->isHidden());
  EXPECT_EQ(CatalogueLineEntry(Lines(form)[0]), "n1.bmp");
  form.CheckBox1->click();
  EXPECT_EQ(CatalogueLineEntry(Lines(form)[0]), "n0.bmp");

  // A click selects; a double click opens unless browse-only.
  form.ListClicked(form.TabListBox1->item(0));
  EXPECT_EQ(form.SelectedMap(), "n0.bmp");
  EXPECT_EQ(form.StatusPanel0->text(), "Selected map : n0.bmp");
  form.SetBrowseOnly();
  EXPECT_TRUE(form.OpenButton->isHidden());
  EXPECT_EQ(form.TabListBox1->toolTip(), "Right Mouse Button for properties");
  // The form has to be visible before the double click, or the check that it stays open would
  // prove nothing.
  form.show();
  form.ListDoubleClicked(form.TabListBox1->item(1));
  EXPECT_TRUE(form.isVisible());
  // Browse-only stops the opening, not the selecting.
  EXPECT_EQ(form.SelectedMap(), "n1.bmp");
}

// A chart catalogued with nothing but its file: the browse-only list of
// "Map set available" shows it by that file on both tabs, not as a blank row.
TEST_F(Catalogue, AChartWithoutDataIsListedByItsFile) {
  MapRec work;
  // The record holds the full path, while the list shows the name relative to ChartDir.
  work.MapName = ChartDir + "plain.bmp";
  ASSERT_TRUE(WriteMapCalibration(work, MapGroupDescription));
  TMapSetsForm form;
  form.SetBrowseOnly();
  form.FillCatalogue("");
  for (const int tab : {1, 0}) {
    SCOPED_TRACE(tab);
    form.TabControl1->setCurrentIndex(tab);
    const std::vector<std::string> lines = Lines(form);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "plain.bmp");
    EXPECT_EQ(form.Label7->text(), "1 map listed");
  }
}

TEST_F(Catalogue, WithoutACatalogueTheListStaysEmpty) {
  TMapSetsForm form;
  form.FillCatalogue("");
  EXPECT_EQ(form.TabListBox1->count(), 0);
  EXPECT_EQ(form.Label7->text(), "no maps for this section found");
  // The two fixed tabs, "All Maps" and "Default", are there even without a catalogue.
  EXPECT_EQ(form.TabControl1->count(), 2);
}

TEST_F(Catalogue, IntegrityCheckOneAtATime) {
  Write(kSets);
  // All four charts that have a MapName exist, so the only file to be reported missing is the
  // neighbour "sub/gone.bmp".
  Touch("a.bmp");
  Touch("n1.bmp");
  Touch("n0.bmp");
  Touch("sub/b1.bmp");  // a chart in a sub-folder is found
  TMapSetsForm form;
  form.show();
  FakeEventWait wait;
  int steps = 0;
  // Runs while the check is under way, at each of its waits, so it sees the dialog as a user would
  // who clicks during the check.
  wait.onStep = [&] {
    ++steps;
    EXPECT_FALSE(form.IntegrityButton->isEnabled());
    form.IntegrityCheckClick();  // a second check is refused meanwhile
  };
  form.IntegrityCheckClick();
  // As many steps as kSets has sections, while the memo counts 5 entries because info is not a
  // chart.
  EXPECT_EQ(steps, 6);
  const std::string memo = FromQ(form.Memo1->toPlainText());
  EXPECT_NE(memo.find("--> start integrity check, 5 entries (charts)"), std::string::npos);
  EXPECT_NE(memo.find("    + lost.bmp is an empty entry"), std::string::npos);
  EXPECT_EQ(memo.find("info is an empty entry"), std::string::npos);
  EXPECT_EQ(memo.find("b1.bmp is an empty entry"), std::string::npos);
  EXPECT_NE(memo.find("    + " + ChartDir + "sub/gone.bmp file not found"), std::string::npos);
  EXPECT_EQ(memo.find("a.bmp file not found"), std::string::npos);
  EXPECT_NE(memo.find("--> end of check"), std::string::npos);
  // The phrase in the heading starts before offset 10, so a hit from there on would come from a
  // second run.
  EXPECT_EQ(memo.find("start integrity check", 10), std::string::npos);  // one run only
  EXPECT_TRUE(form.IntegrityButton->isEnabled());
  EXPECT_FALSE(form.CheckCloseButton->isHidden());

  // Closing the dialog ends a running check.
  steps = 0;
  wait.onStep = [&] {
    if (++steps == 2) form.reject();
  };
  form.IntegrityCheckClick();
  EXPECT_EQ(steps, 2);
  // The first run did write this line in the same memo, so its absence also shows that a new check
  // starts with an empty memo.
  EXPECT_EQ(FromQ(form.Memo1->toPlainText()).find("--> end of check"), std::string::npos);
}

TEST(MapProperties, PathSplitTypeAndChoice) {
  const std::string path = "/home/sailor/charts/waddenzee/west/1811_vlieland_oost.bmp";  // 57
  std::string first, second;
  // The path is longer than 50, so it is cut after its last slash into parts of 35 and 22
  // characters. A path that fits stays whole with an empty second part, and 60 characters without
  // a slash cannot be split, which gives false.
  ASSERT_TRUE(SplitPathText(path, 50, first, second));
  EXPECT_EQ(first, "/home/sailor/charts/waddenzee/west/");
  EXPECT_EQ(second, "1811_vlieland_oost.bmp");
  ASSERT_TRUE(SplitPathText("/short.bmp", 50, first, second));
  EXPECT_EQ(second, "");
  EXPECT_FALSE(SplitPathText(std::string(60, 'x'), 50, first, second));
  EXPECT_EQ(ImageTypeText("a/b.bmp"), "BMP");
  EXPECT_EQ(ImageTypeText("a/b.jpeg"), "unknown");
  EXPECT_EQ(ImageTypeText("a/b"), "unknown");
}

TEST_F(Catalogue, PickChartFileStaysInsideTheChartFolder) {
  Touch("x.bmp");
  TMapPropertiesForm form;
  const std::string inside = ChartDir + "x.bmp";
  prompts.FileAnswer(true, inside);
  EXPECT_EQ(form.PickChartFile(""), inside);
  // A folder that differs only by case is another folder.
  std::string other = ChartDir;
  // The last character is the slash, so the one before it is the final letter of "charts".
  other[other.size() - 2] = 'S';  // ".../chartS/"
  prompts.FileAnswer(true, other + "x.bmp");
  prompts.Expect(prompt::Answer::Ok, "Chart is outside the ChartDirectory system");
  EXPECT_EQ(form.PickChartFile(inside), inside);
  // Another extension or a cancelled dialog keep the current path.
  prompts.FileAnswer(true, ChartDir + "x.png");
  // No prompt is queued for a wrong extension or a cancel: unlike a chart outside the folder,
  // these keep the path without a message.
  EXPECT_EQ(form.PickChartFile(inside), inside);
  prompts.FileAnswer(false, "");
  EXPECT_EQ(form.PickChartFile(inside), inside);
  // Nothing left in the queue means that each scripted answer was asked for, the warning included.
  EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(Catalogue, PropertiesRoundTrip) {
  MapRec map;
  map.MapName = ChartDir + "x.bmp";
  Touch("x.bmp");
  map.scaletype = 1;
  map.ChartLabel = "1810";
  // The line break must survive the way through the edit field: the stored text is compared with
  // "\r\n" still in it.
  map.Description = "line one\r\nline two";
  map.PublicationYear = "2019";
  map.NorthMap = ChartDir + "n.bmp";
  map.zoomindex = 5;
  map.hs = 640;
  map.xpixels = 800;
  map.ypixels = 600;
  TMapPropertiesForm form;
  EXPECT_EQ(form.windowTitle(), "MapPropertiesForm");
  EXPECT_EQ(form.YearEdit->inputMask(), "9999");
  EXPECT_NE(form.findChild<QPushButton*>("WestButton"), nullptr);
  form.LoadFromMapRec(map);
  EXPECT_EQ(form.Label24->text(), "nonlinear");
  EXPECT_EQ(form.Label10->text(), "640 pixels");
  EXPECT_EQ(form.PixelSizeLabel->text(), "800 x 600 pixels");
  EXPECT_EQ(form.TypeLabel->text(), "BMP");
  EXPECT_TRUE(form.SizeLabel->text().endsWith(" Mb (file size)"));
  // A fresh record, so the values compared below can only have come through the form.
  MapRec back;
  form.StoreToMapRec(back);
  EXPECT_EQ(back.Description, map.Description);
  EXPECT_EQ(back.NorthMap, map.NorthMap);
  EXPECT_EQ(back.zoomindex, 5);
  EXPECT_EQ(back.PublicationYear, "2019");
}

TEST_F(Catalogue, FrameDialogColourAndErase) {
  SubFrameRec frame;
  frame.ChartFile = ChartDir + "detail.bmp";
  frame.BorderColour = 255;
  TSubFrameForm form;
  form.LoadFrame(frame, 7);
  EXPECT_EQ(form.windowTitle(), "Frame properties of frame : 7");
  EXPECT_EQ(form.EraseButton->toolTip(), "If name is erased the frame will be deleted !");
  // Cancelling the colour dialog leaves the colour.
  prompts.ColourAnswer(false, 65280);
  form.ColorPanelClick();
  EXPECT_EQ(form.Colour, 255);
  prompts.ColourAnswer(true, 65280);
  form.ColorPanelClick();
  EXPECT_EQ(form.Colour, 65280);
  // The name goes only after a Yes; with No the field keeps its text.
  prompts.Expect(prompt::Answer::No, "Erase the current Map name ?");
  form.EraseClick();
  EXPECT_FALSE(form.NameEdit->text().isEmpty());
  prompts.Expect(prompt::Answer::Yes, "Erase the current Map name ?");
  form.EraseClick();
  // Erasing empties the chart file alone: the colour chosen earlier is still stored, and it is the
  // empty name that marks the frame for deletion, as the tooltip says.
  SubFrameRec back;
  form.StoreFrame(back);
  EXPECT_TRUE(back.ChartFile.empty());
  EXPECT_EQ(back.BorderColour, 65280);
}

}  // namespace

/*
 * Checks how a sail plan code is split into a main sail and a fore sail entry, joined again and
 * chosen in a dialog. The code is ten times the main entry plus the head entry. The form tests
 * share the global SailPlanChoice, which outlives a form, so a test sets it before creating one or
 * reads what an earlier form left there. Entry and Checked find the radio buttons by their visible
 * text.
 */
#include "records/sailplan.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "QtTestSupport.h"
#include "ui/ModalRun.h"

namespace {

QRadioButton* Entry(QGroupBox* box, const QString& text) {
  for (QRadioButton* b : box->findChildren<QRadioButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no entry " << text.toStdString();
  return nullptr;
}

QString Checked(QGroupBox* box) {
  for (QRadioButton* b : box->findChildren<QRadioButton*>())
    if (b->isChecked()) return b->text();
  return {};
}

TEST(SailPlanEntries, CodesSelectTheirEntries) {
  // 23 gives main 2 and head 3. Codes outside 0 to 39, such as 45 and -5, give 0 and 0, so joining
  // them again yields 0 and not the code put in.
  struct Case {
    int32_t code, main, head;
  } cases[] = {{23, 2, 3}, {45, 0, 0}, {40, 0, 0}, {7, 0, 7}, {11, 1, 1},
               {20, 2, 0}, {39, 3, 9}, {0, 0, 0},  {-5, 0, 0}};
  for (const Case& c : cases) {
    // -1 is no valid entry, so an output that is left unset shows up.
    int32_t m = -1, h = -1;
    SailPlanEntries(c.code, m, h);
    EXPECT_EQ(m, c.main) << c.code;
    EXPECT_EQ(h, c.head) << c.code;
    EXPECT_EQ(SailPlanCodeOf(m, h), c.code >= 0 && c.code < 40 ? c.code : 0);
  }
  EXPECT_EQ(MainSailEntries().size(), 4u);
  EXPECT_EQ(HeadSailEntries().size(), 10u);
}

TEST(SailPlanForm, ControlsAndTheFormsOwnSelection) {
  ScriptedPrompt prompt;
  SailPlanChoice = 33;
  TSailPlanForm form;
  EXPECT_EQ(form.windowTitle(), "Sail Plan");
  auto* main = Child<QGroupBox>(&form, "RadioGroup1");
  auto* head = Child<QGroupBox>(&form, "RadioGroup2");
  auto* close = Child<QPushButton>(&form, "BitBtn1");
  ASSERT_TRUE(main && head && close);
  EXPECT_EQ(main->title(), "Main Sail");
  EXPECT_EQ(head->title(), "Fore Sail");
  EXPECT_EQ(close->text(), "Close");
  // These two entries would join to 10, yet SailPlanCode still reports the 33 set before.
  EXPECT_EQ(Checked(main), "max");
  EXPECT_EQ(Checked(head), "none");
  // Creating the form chooses nothing: the previous use's code stays.
  EXPECT_EQ(form.SailPlanCode(), 33);
  Entry(head, "140 % Genua50 %");
  Entry(head, "Spi");
}

TEST(SailPlanForm, LoadShowAndClose) {
  struct Case {
    int32_t code;
    const char* main;
    const char* head;
    int32_t result;
  } cases[] = {{23, "reef 1", "105 % Genua50 %", 23},
               {45, "none", "none", 0},
               {7, "none", "Code Zero", 7},
               {10, "max", "none", 10}};
  for (const Case& c : cases) {
    ScriptedPrompt prompt;
    // 99 matches no result in the table, so the final check shows that Close wrote the joined
    // code.
    SailPlanChoice = 99;
    TSailPlanForm form;
    form.LoadSailPlan(c.code);
    EXPECT_EQ(Checked(form.RadioGroup1), c.main) << c.code;
    EXPECT_EQ(Checked(form.RadioGroup2), c.head) << c.code;
    prompt.ModalAnswer([](void* w) {
      auto* dialog = static_cast<QDialog*>(w);
      Child<QPushButton>(dialog, "BitBtn1")->click();
      return dialog->result();
    });
    EXPECT_EQ(RunDialog(form), QDialog::Accepted);
    EXPECT_EQ(form.SailPlanCode(), c.result) << c.code;
  }
}

TEST(SailPlanForm, UserChoiceIsKeptAfterTheDialog) {
  ScriptedPrompt prompt;
  {
    TSailPlanForm form;
    form.LoadSailPlan(11);
    // A click writes the choice at once: reef 2 is entry 3, so 11 becomes 31.
    Entry(form.RadioGroup1, "reef 2")->click();
    EXPECT_EQ(SailPlanChoice, 31);
    Entry(form.RadioGroup2, "Reacher")->click();
    EXPECT_EQ(SailPlanChoice, 38);
  }
  // Closed without "Close": the caller reads the last choice.
  TSailPlanForm next;
  EXPECT_EQ(next.SailPlanCode(), 38);
}

}  // namespace

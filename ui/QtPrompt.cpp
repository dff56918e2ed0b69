/*
 * Asks the user through modal Qt dialogs on behalf of core code that knows only the prompt
 * interface. Core texts are converted to QString on the way in and answers back on the way out,
 * with paths going through their own conversion. The open, save and picture choices share one
 * routine, which reads its settings from the FileChoice and writes the result into it. A cancelled
 * dialog returns false and leaves the previous answer in place.
 */
#include "ui/QtPrompt.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/QtText.h"

namespace {
// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* Parent() { return QApplication::activeWindow(); }

// The pair "\r\n" must go first: replacing '\r' alone first would turn each pair into two line
// breaks.
QString BoxText(const std::string& text) {
  QString s = MessageToQ(text);
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}
}  // namespace

// The text is read as pairs of name and patterns, so a last name without patterns is dropped.
// "Text|*.txt;*.c" becomes "Text (*.[tT][xX][tT] *.[cC])": Qt separates patterns by spaces, and
// each letter with two cases becomes a set of both.
QStringList QtFilterList(const std::string& filter) {
  QStringList parts = ToQ(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // File names are case-sensitive here: "*.jpg" also lists "X.JPG".
    QString patterns;
    for (QChar c : parts[i + 1]) {
      if (c == ';') patterns += ' ';
      else if (c.isLetter() && c.toLower() != c.toUpper()) patterns += QString("[") + c.toLower() + c.toUpper() + "]";
      else patterns += c;
    }
    out << parts[i] + " (" + patterns + ")";
  }
  // Reached for an empty filter too, since splitting it gives one part and no pair.
  if (out.isEmpty()) out << "All files (*)";
  return out;
}

prompt::Answer QtPrompt::Message(prompt::Kind kind, const std::string& caption, const std::string& text,
                                 unsigned buttons) {
  QMessageBox box(Parent());
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(ToQ(caption));
  box.setText(BoxText(text));
  switch (kind) {
    case prompt::Kind::Information: box.setIcon(QMessageBox::Information); break;
    case prompt::Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case prompt::Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case prompt::Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
  QMessageBox::StandardButtons sb;
  if (buttons & prompt::Ok) sb |= QMessageBox::Ok;
  if (buttons & prompt::Cancel) sb |= QMessageBox::Cancel;
  if (buttons & prompt::Yes) sb |= QMessageBox::Yes;
  if (buttons & prompt::No) sb |= QMessageBox::No;
  // A mask with none of the four known buttons still gets a button to close the box with.
  if (!sb) sb = QMessageBox::Ok;
  // The buttons must exist before setDefaultButton can pick one of them.
  box.setStandardButtons(sb);
  // Enter answers as the seam says: a destructive question keeps.
  switch (prompt::EnterAnswer(buttons)) {
    case prompt::Answer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case prompt::Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case prompt::Answer::No: box.setDefaultButton(QMessageBox::No); break;
    case prompt::Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
  }
  int r = box.exec();
  switch (r) {
    case QMessageBox::Ok: return prompt::Answer::Ok;
    case QMessageBox::Yes: return prompt::Answer::Yes;
    case QMessageBox::No: return prompt::Answer::No;
    // Any other result counts as Cancel.
    default: return prompt::Answer::Cancel;
  }
}

// value is the initial text and changes only on OK; an empty entry confirmed with OK also returns
// true.
bool QtPrompt::InputQuery(const std::string& caption, const std::string& label, std::string& value) {
  bool ok = false;
  QString v = QInputDialog::getText(Parent(), ToQ(caption), ToQ(label), QLineEdit::Normal, ToQ(value), &ok);
  if (ok) value = FromQ(v);
  return ok;
}

static bool RunFileDialog(prompt::FileChoice& choice, QFileDialog::AcceptMode mode) {
  QFileDialog dlg(Parent(), ToQ(choice.caption), PathToQ(choice.folder));
  dlg.setAcceptMode(mode);
  dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters = QtFilterList(choice.filter);
  dlg.setNameFilters(filters);
  // filterIndex counts from 1; an index outside the list leaves the dialog's own first choice.
  if (choice.filterIndex >= 1 && choice.filterIndex <= filters.size())
    dlg.selectNameFilter(filters[choice.filterIndex - 1]);
  if (!choice.defaultExt.empty()) dlg.setDefaultSuffix(ToQ(choice.defaultExt));
  if (!choice.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!choice.fileName.empty()) dlg.selectFile(PathToQ(choice.fileName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  choice.fileName = PathFromQ(dlg.selectedFiles().first());
  // Back to counting from 1: the second filter has position 1 and gives 2. A filter not found
  // gives -1 + 1 = 0, which the next line raises to 1.
  choice.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (choice.filterIndex < 1) choice.filterIndex = 1;
  return true;
}

bool QtPrompt::OpenFile(prompt::FileChoice& choice) { return RunFileDialog(choice, QFileDialog::AcceptOpen); }
bool QtPrompt::SaveFile(prompt::FileChoice& choice) { return RunFileDialog(choice, QFileDialog::AcceptSave); }

bool QtPrompt::ChoosePicture(prompt::FileChoice& choice) {
  if (choice.filter.empty()) choice.filter = "Pictures (*.jpg;*.jpeg;*.bmp;*.png)|*.jpg;*.jpeg;*.bmp;*.png";
  return RunFileDialog(choice, QFileDialog::AcceptOpen);
}

// Red sits in the low byte, then green, then blue: 33023 is 255 + 256 * 128, so red 255, green
// 128, blue 0. Cancelling gives an invalid QColor and leaves colour alone.
bool QtPrompt::ChooseColour(int32_t& colour) {
  QColor initial(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  QColor c = QColorDialog::getColor(initial, Parent());
  if (!c.isValid()) return false;
  colour = c.red() + 256 * c.green() + 65536 * c.blue();
  return true;
}

bool QtPrompt::ChooseFolder(const std::string& caption, std::string& folder) {
  QString d = QFileDialog::getExistingDirectory(Parent(), ToQ(caption), PathToQ(folder));
  if (d.isEmpty()) return false;
  folder = PathFromQ(d);
  return true;
}

// window must have been a QDialog* when it became void*, as RunDialog passes it, because the cast
// back cannot check the type. Null returns 0, the same value as QDialog::Rejected.
int QtPrompt::RunModal(void* window, const std::string&) {
  auto* dlg = static_cast<QDialog*>(window);
  if (!dlg) return 0;
  return dlg->exec();
}

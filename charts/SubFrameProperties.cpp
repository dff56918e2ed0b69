/*
 * Lets the user choose a sub-frame's chart file and border colour. LoadFrame copies a SubFrameRec
 * into the dialog, the buttons and the colour panel change only that copy, and StoreFrame writes
 * it back. The name lives in NameEdit and the colour in Colour, which ShowColour must repaint
 * after each change. An empty name stands for a frame without a chart.
 */
#include "charts/SubFrameProperties.h"

#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "charts/MapProperties.h"
#include "core/NumText.h"
#include "core/Paths.h"
#include "core/UserPrompt.h"

// Points to the dialog constructed last; the destructor resets it only if it still points to the
// one being destroyed.
TSubFrameForm* SubFrameForm = nullptr;

namespace {
// The colour dialog starts with the colour chosen last (black at first).
int32_t g_lastColour = 0;
}  // namespace

TSubFrameForm::TSubFrameForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SubFrameForm"));
  setWindowTitle(QStringLiteral("Frame Properties"));
  SubFrameForm = this;
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->setReadOnly(true);
  FileButton = new QPushButton(QStringLiteral("..."), this);
  FileButton->setObjectName(QStringLiteral("FileButton"));
  auto* row = new QHBoxLayout;
  row->addWidget(NameEdit, 1);
  row->addWidget(FileButton);
  f->addRow(QStringLiteral("Map name"), row);
  ColorPanel = new QLabel(this);
  ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
  ColorPanel->setAutoFillBackground(true);
  ColorPanel->setMinimumSize(60, 20);
  // A QLabel has no clicked signal, so mouse presses on the panel are caught in eventFilter.
  ColorPanel->installEventFilter(this);
  f->addRow(QStringLiteral("Frame border color"), ColorPanel);
  v->addLayout(f);
  EraseButton = new QPushButton(QStringLiteral("Erase Map name"), this);
  EraseButton->setObjectName(QStringLiteral("EraseButton"));
  EraseButton->setToolTip(QStringLiteral("If name is erased the frame will be deleted !"));
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(EraseButton);
  buttons->addWidget(OKButton);
  v->addLayout(buttons);
  // Accepting only closes the dialog with its result; no frame changes until StoreFrame is called.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(EraseButton, &QPushButton::clicked, this, &TSubFrameForm::EraseClick);
  connect(FileButton, &QPushButton::clicked, this, [this] {
    const std::string current = QFile::encodeName(NameEdit->text()).toStdString();
    const std::string chosen = PickChartFile(current);
    // An unchanged name returns before the "@" test, so a name already in the field is not refused
    // here.
    if (chosen == current) return;
    // The frame's entry in the catalogue joins its items with "@".
    if (chosen.find('@') != std::string::npos) {
      prompt::Error("The chart " + paths::ExtractFileName(chosen) +
                    " cannot be a sub-frame: its name holds a \"@\", which the catalogue cannot keep. Rename the file.");
      return;
    }
    NameEdit->setText(QFile::decodeName(chosen.c_str()));
  });
  ShowColour();
}

TSubFrameForm::~TSubFrameForm() {
  if (SubFrameForm == this) SubFrameForm = nullptr;
}

// Colour holds red in its lowest byte, then green, then blue: 0x0080FF shows as red 255, green
// 128, blue 0.
void TSubFrameForm::ShowColour() {
  QPalette pal = ColorPanel->palette();
  pal.setColor(QPalette::Window, QColor(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF));
  ColorPanel->setPalette(pal);
}

// The slot is used for the title only and is not kept, so the caller must hand StoreFrame the
// matching frame.
void TSubFrameForm::LoadFrame(const SubFrameRec& frame, int32_t slot) {
  setWindowTitle(QString::fromStdString("Frame properties of frame : " + num::FormatInt(slot)));
  NameEdit->setText(QFile::decodeName(frame.ChartFile.c_str()));
  Colour = frame.BorderColour;
  ShowColour();
}

// Writes just these two fields; the frame's corners stay as they were. After an erase ChartFile
// becomes empty, which FreeSubFrameSlot takes as a free slot.
void TSubFrameForm::StoreFrame(SubFrameRec& frame) const {
  frame.ChartFile = QFile::encodeName(NameEdit->text()).toStdString();
  frame.BorderColour = Colour;
}

std::string TSubFrameForm::PickChartFile(const std::string& current) { return PickChartFileFrom(current); }

void TSubFrameForm::ColorPanelClick() {
  // The dialog works on a local copy, so a cancelled choice leaves both the remembered colour and
  // the frame's colour alone. It starts from the colour chosen last in any frame, not from this
  // frame's own.
  int32_t colour = g_lastColour;
  prompt::UserPrompt* p = prompt::Current();
  if (!p || !p->ChooseColour(colour)) return;
  g_lastColour = colour;
  if (colour != Colour) {
    Colour = colour;
    ShowColour();
  }
}

// Clears the text field after a Yes; the colour is kept, and the frame itself keeps its chart
// until StoreFrame.
void TSubFrameForm::EraseClick() {
  if (prompt::Ask(prompt::Kind::Confirmation, "Erase the current Map name ?", prompt::Yes | prompt::No | prompt::Destructive) ==
      prompt::Answer::Yes)
    NameEdit->clear();
}

void TSubFrameForm::keyPressEvent(QKeyEvent* event) {
  // Escape is the erase button here.
  if (event->key() == Qt::Key_Escape) {
    EraseClick();
    // Escape must not reach QDialog, which would reject and close the dialog.
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TSubFrameForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ColorPanel && event->type() == QEvent::MouseButtonPress) {
    ColorPanelClick();
    // Returning true consumes the press, so the label does not handle it as well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

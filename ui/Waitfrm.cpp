/*
 * Builds and drives the progress window of a long operation. The constructor lays out the
 * controls, registers the window in the global WaitForm and shows it; Setup then fits it to one
 * operation, ShowStep reports progress, and the destructor clears the global. Cancelling is only a
 * flag: button, Escape and window close all lead to RequestCancel, and the operation has to read
 * CancelRequested and stop by itself.
 */
#include "ui/Waitfrm.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "ui/QtText.h"

TWaitForm* WaitForm = nullptr;

namespace {
constexpr int kDefaultWidth = 250;
constexpr int kBarMargin = 25;
constexpr int kHeight = 90;
constexpr int kBarHeight = 18;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 80;
}  // namespace

TWaitForm::TWaitForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("WaitForm");
  setWindowTitle("Wait");
  // An accepted close deletes the object, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  MessagePanel = new QLabel(this);
  MessagePanel->setObjectName("MessagePanel");
  MessagePanel->setTextFormat(Qt::PlainText);
  MessagePanel->setAlignment(Qt::AlignCenter);
  MessagePanel->setWordWrap(true);
  QFont font("Arial");
  font.setBold(true);
  MessagePanel->setFont(font);
  QPalette pal = MessagePanel->palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  MessagePanel->setPalette(pal);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->hide();
  connect(CancelButton, &QPushButton::clicked, this, &TWaitForm::RequestCancel);
  setFixedSize(kDefaultWidth, kHeight);
  PlaceControls();
  CentreOnScreen();
  WaitForm = this;
  show();
}

TWaitForm::~TWaitForm() {
  // When a later window has taken over the global, the end of this one must not clear it.
  if (WaitForm == this) WaitForm = nullptr;
}

void TWaitForm::Setup(int width, int maximum, const std::string& hint) {
  const int w = width == 0 ? kDefaultWidth : width;
  setFixedSize(w, HeightNeeded());
  PlaceControls();
  CentreOnScreen();
  ProgressBar1->setValue(0);
  MessagePanel->clear();
  // A maximum of 0 is not passed on, since a range of 0 to 0 turns a QProgressBar into a busy
  // indicator.
  if (maximum != 0) ProgressBar1->setMaximum(maximum);
  ProgressBar1->setToolTip(hint.empty() ? QString() : ToQ(hint));
}

void TWaitForm::ShowStep(const std::string& message, int position) {
  MessagePanel->setText(ToQ(message));
  ProgressBar1->setValue(position);
  // Paints now instead of waiting for the event loop, which a long operation may not reach between
  // two steps.
  repaint();
}

void TWaitForm::OfferCancel(bool on) {
  cancelOffered_ = on;
  cancelRequested_ = false;
  CancelButton->setText("Cancel");
  CancelButton->setEnabled(true);
  CancelButton->setVisible(on);
  setFixedSize(width(), HeightNeeded());
  PlaceControls();
}

void TWaitForm::RequestCancel() {
  if (!cancelOffered_) return;
  cancelRequested_ = true;
  CancelButton->setText("Stopping");
  CancelButton->setEnabled(false);
}

void TWaitForm::closeEvent(QCloseEvent* event) {
  if (cancelOffered_) {
    // The operation goes on until it stops: the window stays with it.
    RequestCancel();
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TWaitForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && cancelOffered_) {
    RequestCancel();
    return;
  }
  QWidget::keyPressEvent(event);
}

int TWaitForm::HeightNeeded() const { return cancelOffered_ ? kHeight + kButtonHeight + 8 : kHeight; }

void TWaitForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

void TWaitForm::PlaceControls() {
  const int w = width();
  const int barWidth = w - kBarMargin;
  const int below = cancelOffered_ ? kButtonHeight + 8 : 0;
  // Plain window of 250 by 90: the bar is 225 wide at x 12, y 66. With the button the height is
  // 124 and 34 are kept free below, so the bar stays at y 66 and the button lies at y 92.
  ProgressBar1->setGeometry((w - barWidth) / 2, height() - below - kBarHeight - 6, barWidth, kBarHeight);
  MessagePanel->setGeometry(0, 0, w, height() - below - kBarHeight - 8);
  CancelButton->setGeometry((w - kButtonWidth) / 2, height() - kButtonHeight - 6, kButtonWidth, kButtonHeight);
}

void TWaitForm::CentreOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  move(area.center().x() - width() / 2, area.center().y() - height() / 2);
}

/*
 * Gives core code its waits, program starts and sounds on top of Qt. Waits run a nested event
 * loop, so windows repaint and timers fire before the call returns. Programs that nobody waits for
 * start detached, while waited ones and held children go to the sys functions. InstallQtServices
 * registers these services together with the prompt.
 */
#include "ui/QtServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "core/Clock.h"
#include "core/UserPrompt.h"
#include "ui/QtPrompt.h"
#include "ui/QtText.h"

void QtEventWait::DelayMs(int32_t ms) {
  if (ms <= 0) {
    ProcessEvents();
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::AllEvents);
}

// done is tested before the clock, so it gets at least one call even with a timeout of 0. It is
// polled about every 10 ms: with a limit of 25 the tests fall near 0, 10, 20 and 30, and the last
// one may still succeed.
bool QtEventWait::WaitUntil(const std::function<bool()>& done, int32_t timeoutMs) {
  const int64_t end = clk::MonotonicMs() + timeoutMs;
  while (!done()) {
    if (clk::MonotonicMs() >= end) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
  }
  return true;
}

void QtEventWait::ProcessEvents() { QCoreApplication::processEvents(); }

sys::StartResult QtSystem::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                        const sys::StartOptions& options) {
  sys::StartResult r;
  QStringList qargs;
  for (const auto& a : args) qargs << PathToQ(a);
  if (!options.wait) {
    QProcess p;
    p.setProgram(PathToQ(program));
    p.setArguments(qargs);
    if (!options.workingDir.empty()) p.setWorkingDirectory(PathToQ(options.workingDir));
    // Without either option the child simply inherits this program's environment.
    if (options.hidden || !options.environment.empty()) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      if (options.hidden) env.insert("QT_QPA_PLATFORM", "offscreen");
      // Applied after the hidden setting, so an entry for the same variable wins. The first '='
      // splits: "A=b=c" sets A to "b=c", and an entry without a name is skipped.
      for (const std::string& entry : options.environment) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0)
          env.insert(QString::fromStdString(entry.substr(0, eq)), QString::fromStdString(entry.substr(eq + 1)));
      }
      p.setProcessEnvironment(env);
    }
    qint64 pid = 0;
    r.started = p.startDetached(&pid);
    r.pid = static_cast<int>(pid);
    return r;
  }
  // A wait keeps the event loop running and ends the child at the limit.
  return sys::SpawnProgram(program, args, options);
}

std::unique_ptr<sys::ChildProcess> QtSystem::StartChild(const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const sys::StartOptions& options) {
  return sys::SpawnChild(program, args, options);
}

bool QtSystem::OpenWithShell(const std::string& target) {
  QString t = PathToQ(target);
  QUrl url = QUrl::fromUserInput(t, QString(), QUrl::AssumeLocalFile);
  // An existing file wins over any reading of the target as a URL; a relative name is taken from
  // the current directory.
  if (QFileInfo::exists(t)) url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
  return QDesktopServices::openUrl(url);
}

void QtSystem::Beep() { QApplication::beep(); }

void QtSystem::PlaySound(const std::string& wavFile) {
  // One effect is reused, created at the first sound because its parent qApp must exist by then.
  static QSoundEffect* effect = nullptr;
  if (!effect) effect = new QSoundEffect(qApp);
  effect->setSource(QUrl::fromLocalFile(PathToQ(wavFile)));
  effect->play();
  const int64_t length = sys::WavLengthMs(wavFile);
  // The end is computed from the clock: a 1500 ms file started at 10000 counts as playing until
  // 11500. A length of 0 or less counts as over at once.
  soundEndMs_ = clk::MonotonicMs() + (length > 0 ? length : 0);
}

bool QtSystem::SoundPlaying() { return clk::MonotonicMs() < soundEndMs_; }

void InstallQtServices() {
  // Statics, so the installed pointers stay valid after this function returns.
  static QtPrompt qtPrompt;
  static QtEventWait qtWait;
  static QtSystem qtSystem;
  prompt::Install(&qtPrompt);
  ewait::Install(&qtWait);
  sys::Install(&qtSystem);
}

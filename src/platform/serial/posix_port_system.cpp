#include "platform/serial/posix_port_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

#include "core/support/runtime.h"
#include "platform/serial/device.h"
#include "platform/serial/posix_comm_port.h"

int PortNumber(const QString& name) {
  const QString trimmed = name.trimmed();
  if (!trimmed.startsWith(QLatin1String("com"), Qt::CaseInsensitive)) return -1;
  const QString digits = trimmed.mid(3);
  if (digits.isEmpty() || digits.size() > 2) return -1;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
  }
  if (digits.size() == 2 && digits[0] == QLatin1Char('0')) return -1;
  return digits.toInt();
}

namespace {

// The folder's entry for a port: "com5" as written, else an entry whose name matches
// it in another letter case ("COM5").
QString FolderEntry(const QString& folder, int number) {
  const QString name = QStringLiteral("com%1").arg(number);
  const QString exact = QDir(folder).filePath(name);
  if (QFileInfo(exact).isSymLink() || QFileInfo::exists(exact)) return exact;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(entry);
  }
  return exact;
}

}  // namespace

TPosixPortSystem::TPosixPortSystem(TPortOptions options, ISysCalls& sys)
    : options_(std::move(options)), sys_(sys), watch_(sys) {}

QByteArray TPosixPortSystem::DevicePath(const QString& name) const {
  const int number = PortNumber(name);
  if (number < 0) return {};
  QString path;
  if (!options_.device.isEmpty()) {
    if (number != 0) return {};
    path = options_.device;
  } else if (!options_.portsFolder.isEmpty()) {
    path = FolderEntry(options_.portsFolder, number);
  } else if (number < 32) {
    path = QStringLiteral("/dev/ttyS%1").arg(number);
  } else if (number < 64) {
    path = QStringLiteral("/dev/ttyUSB%1").arg(number - 32);
  } else {
    path = QStringLiteral("/dev/ttyACM%1").arg(number - 64);
  }
  return QFile::encodeName(path);
}

std::unique_ptr<TCommPort> TPosixPortSystem::Open(const QString& name) {
  const QByteArray path = DevicePath(name);
  auto port = std::make_unique<TPosixCommPort>(name, path, sys_, &watch_, &claim_);
  // The port's message has said why: the search does not say it again, and says when
  // the device is available again.
  if (!path.isEmpty() && !port->OpenProblem().isEmpty()) shown_[path] = port->OpenProblem();
  return port;
}

void TPosixPortSystem::Tell(const QByteArray& path, const QString& problem) {
  const auto known = shown_.constFind(path);
  if (problem.isEmpty()) {
    if (known == shown_.constEnd()) return;
    shown_.remove(path);
    Messages().ShowTimedMessage(QCoreApplication::translate("TPosixPortSystem", "port %1 available again").arg(QFile::decodeName(path)), 10);
    return;
  }
  if (known != shown_.constEnd() && *known == problem) return;
  shown_[path] = problem;
  Messages().ShowTimedMessage(QStringLiteral("port %1: %2").arg(QFile::decodeName(path), problem), 10);
}

bool TPosixPortSystem::PortAvailable(const QString& name) {
  if (!name.startsWith(QLatin1String("com"), Qt::CaseInsensitive)) return false;
  const QByteArray path = DevicePath(name);
  if (path.isEmpty()) return false;
  // A device whose lock file names a live process is not even opened: opening it
  // would set the exclusive mode on another program's terminal.
  const TDeviceHolder locker = TDeviceClaim::LockFileHolder(path, options_.lockFolder);
  if (locker.pid > 0) {
    HeldByOther(path, locker);
    return false;
  }
  QStringList holders;
  const int fd = OpenDevice(sys_, path, &holders, &watch_, &claim_);
  if (fd < 0) {
    const int error = errno;
    if (error == EBUSY) {
      const TDeviceHolder holder = TDeviceClaim::FindHolder(path, options_.lockFolder);
      if (holder.pid > 0) {
        HeldByOther(path, holder);
        return false;
      }
    }
    const bool configured = !options_.device.isEmpty();
    const bool listed = configured || !options_.portsFolder.isEmpty();
    if (configured || error == EBUSY || (listed && (error == EACCES || error == EPERM)))
      Tell(path, DeviceProblem(error, holders));
    return false;
  }
  Tell(path, QString());
  if (CloseDevice(sys_, fd) != 0) ShowSystemError(QStringLiteral("CloseHandle ..."));
  return true;
}

void TPosixPortSystem::HeldByOther(const QByteArray& path, const TDeviceHolder& holder) {
  if (holder.sameProgram && !options_.device.isEmpty() && OnHeldByOther) {
    OnHeldByOther(QStringLiteral("the port %1 is held by another %2; end that one first, or give this one "
                                 "another port")
                      .arg(QFile::decodeName(path), holder.Describe()));
    return;
  }
  const bool searched = options_.device.isEmpty();
  const QString mark = holder.lockFile.isEmpty()
                           ? QString()
                           : QStringLiteral(" (its lock file %1)").arg(QFile::decodeName(holder.lockFile));
  Tell(path, QStringLiteral("held by %1%2%3")
                 .arg(holder.Describe(), mark,
                      searched ? QStringLiteral(", passed over")
                               : QStringLiteral("; tried again every cycle until it lets go")));
}

bool TPosixPortSystem::Hold(const QString& name) {
  const QByteArray path = DevicePath(name);
  if (path.isEmpty()) return true;
  struct stat st{};
  if (stat(path.constData(), &st) == 0 && claim_.Covers(st.st_rdev)) return true;
  if (claim_.Take(path, options_.lockFolder)) {
    if (!claim_.Note().isEmpty() && !lockNoteShown_) {
      lockNoteShown_ = true;
      Messages().ShowTimedMessage(claim_.Note(), 10);
    }
    return true;
  }
  if (claim_.Holder().pid == 0) return true;
  HeldByOther(path, claim_.Holder());
  return false;
}

std::unique_ptr<IPortSystem> MakePosixPortSystem(const QString& device,
                                                 const QString& portsFolder) {
  return std::make_unique<TPosixPortSystem>(TPortOptions{portsFolder, device});
}

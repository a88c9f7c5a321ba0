/*
 * Drives a serial device through termios without blocking; the descriptor fd_ alone tells whether
 * the link is open. open() stores it only once the device is fully configured, and reopen()
 * repeats that on the remembered path. The transfer calls return 0 when nothing can move just now
 * and -1 on a device fault, whose text they leave in error_.
 */
#include "core/seriallink.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TermiosSerialLink::~TermiosSerialLink() { close(); }

void TermiosSerialLink::setErrno(const char* what) {
  error_ = QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

bool TermiosSerialLink::open(const QString& path) {
  close();
  // Kept even when the open below fails, so that reopen() can try the same device later.
  path_ = path;
  const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  termios tio;
  if (tcgetattr(fd, &tio) != 0) {
    // The text is taken before ::close, which may change errno.
    error_ = QStringLiteral("not a terminal: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return false;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    error_ = QStringLiteral("cannot configure: ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return false;
  }
  // Drops input and unsent output queued up to here, so the first read does not return stale
  // bytes.
  tcflush(fd, TCIOFLUSH);
  fd_ = fd;
  error_.clear();
  return true;
}

void TermiosSerialLink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TermiosSerialLink::reopen() { return !path_.isEmpty() && open(path_); }

int TermiosSerialLink::bytesWaiting() {
  if (fd_ < 0) return 0;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0) {
    setErrno("bytes waiting");
    return -1;
  }
  return n;
}

int TermiosSerialLink::read(unsigned char* data, int max) {
  if (fd_ < 0 || max <= 0) return fd_ < 0 ? -1 : 0;
  const ssize_t n = ::read(fd_, data, static_cast<size_t>(max));
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    setErrno("read");
    return -1;
  }
  return static_cast<int>(n);
}

int TermiosSerialLink::write(const unsigned char* data, int len) {
  if (fd_ < 0) return -1;
  const ssize_t n = ::write(fd_, data, static_cast<size_t>(len));
  if (n < 0) {
    // A full output queue is not a fault of the device: nothing was taken.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    setErrno("write");
    return -1;
  }
  // May be less than len: the caller has to send the rest itself.
  return static_cast<int>(n);
}

#pragma once

#include <QString>

// A byte link to the IO board. The real side is a serial device driven
// through termios; in tests and the demo that device is the slave end of a
// pseudo-terminal whose master is a board emulator.
//
// Ownership and threads: opened before the IO thread that is handed it
// starts (the monitor's by ComInit, on the GUI thread), then used by that
// thread alone, which also closes it after an error and opens it again. Nothing
// here blocks: reads return what is waiting, writes what the driver takes at
// once; the IO thread waits on pollFd() between its passes.
class SerialLink {
 public:
  virtual ~SerialLink() = default;
  virtual bool isOpen() const = 0;
  // Bytes waiting to be read; 0 when none or the link is not open, -1 when
  // the device reports an error.
  virtual int bytesWaiting() = 0;
  // Reads at most max bytes; the count read, 0 when nothing, -1 on error.
  virtual int read(unsigned char* data, int max) = 0;
  // Writes len bytes in one call; the count written (0 when the driver
  // takes nothing just now), -1 on error or when the link is not open.
  virtual int write(const unsigned char* data, int len) = 0;

  // After an error: closes the link. Default: nothing to close.
  virtual void close() {}
  // Opens the link again as it was first opened; false when it cannot be
  // (default: a link that cannot be reopened).
  virtual bool reopen() { return false; }
  // Device the link was opened on, and what went wrong last (for the log).
  virtual QString path() const { return QString(); }
  virtual QString error() const { return QString(); }
  // Descriptor that poll(2) reports readable when bytes arrive (and hung up
  // when the device goes away); -1 when the link is not open or has none.
  virtual int pollFd() const { return -1; }
};

// Serial device through termios: 115200 baud, 8 data bits, no parity, 1 stop
// bit, no flow control, raw, non-blocking.
class TermiosSerialLink : public SerialLink {
 public:
  TermiosSerialLink() = default;
  ~TermiosSerialLink() override;
  TermiosSerialLink(const TermiosSerialLink&) = delete;
  TermiosSerialLink& operator=(const TermiosSerialLink&) = delete;

  // Opens and configures path (remembered for reopen, also when the open
  // fails); on failure error() tells why.
  bool open(const QString& path);
  void close() override;
  bool reopen() override;
  QString path() const override { return path_; }
  QString error() const override { return error_; }

  bool isOpen() const override { return fd_ >= 0; }
  int pollFd() const override { return fd_; }
  int bytesWaiting() override;
  int read(unsigned char* data, int max) override;
  int write(const unsigned char* data, int len) override;

 private:
  void setErrno(const char* what);

  int fd_ = -1;
  QString path_;
  QString error_;
};

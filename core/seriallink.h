#pragma once

#include <QString>

// A byte link to the IO board. The real side is a serial device driven
// through termios; in tests and the demo that device is the slave end of a
// pseudo-terminal whose master is a board emulator.
//
// Ownership and threads: opened on the GUI thread by ComInit before the IO
// thread starts, then used by the IO thread alone. Nothing here blocks: reads
// return what is waiting, writes what the driver takes at once.
class SerialLink {
 public:
  virtual ~SerialLink() = default;
  virtual bool isOpen() const = 0;
  // Bytes waiting to be read; 0 when none or the link is not open.
  virtual int bytesWaiting() = 0;
  // Reads at most max bytes; the count read, 0 when nothing, -1 on error.
  virtual int read(unsigned char* data, int max) = 0;
  // Writes len bytes in one call; the count written, -1 on error.
  virtual int write(const unsigned char* data, int len) = 0;
};

// Serial device through termios: 115200 baud, 8 data bits, no parity, 1 stop
// bit, no flow control, raw, non-blocking.
class TermiosSerialLink : public SerialLink {
 public:
  TermiosSerialLink() = default;
  ~TermiosSerialLink() override;
  TermiosSerialLink(const TermiosSerialLink&) = delete;
  TermiosSerialLink& operator=(const TermiosSerialLink&) = delete;

  // Opens and configures path; on failure error() tells why.
  bool open(const QString& path);
  void close();
  QString error() const { return error_; }

  bool isOpen() const override { return fd_ >= 0; }
  int bytesWaiting() override;
  int read(unsigned char* data, int max) override;
  int write(const unsigned char* data, int len) override;

 private:
  int fd_ = -1;
  QString error_;
};

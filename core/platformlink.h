#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>

// The plant data platform link as the core sends to it: operation records,
// the settings in force and result pictures. The link itself (CNT_Net,
// network/network.h) implements it above the core; the core reaches the one
// the monitor uses (gpNet) through Current() and never names the link's
// class.
//
// A caller sends only while MaySend allows it: a record needs the link
// switched on (WizardPara::cntNetEnable of gpWPara) and open; every other
// message also needs the platform client connected (needHeart).
//
// Thread: the flags are written on the GUI thread; the sends may be called
// from the GUI thread and the image-saving thread (the link guards them).
class PlatformLink {
 public:
  virtual ~PlatformLink() = default;

  bool isOpen = false;  // the link was switched on at start-up and its server started
  // The platform client is connected and its heartbeat current; written on
  // the GUI thread, read by the link's sender and by senders on any thread.
  std::atomic<bool> isHeartOk{false};

  // An operation record entry (time, login level text, text).
  virtual void CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text) = 0;
  // The settings in force.
  virtual void CNT_SendParam() = 0;
  // A result image was written completely at path.
  virtual void CNT_SendAlarmPic(const QString& path) = 0;

  // True when a caller may send: there is a link, it is switched on in
  // gpWPara and open; with needHeart also the client connected.
  static bool MaySend(bool needHeart);

  // The link the monitor uses, null while there is none. The link's library
  // installs the lookup (it returns gpNet); without a lookup there is none.
  using Lookup = PlatformLink* (*)();
  static void SetLookup(Lookup lookup);
  static PlatformLink* Current();
};

#pragma once

#include <QByteArray>
#include <QString>

// Messages the platform client sends: head lines separated by "\r\n", an
// empty line, then a body ("<head>\r\n\r\n<body>"), one message per read of
// the socket. Pure functions, apart from any socket.

// What the first head line says (case-sensitive substrings, checked in
// this order): "/back/" an acknowledgement of the message at the head of
// the send queue, "/heart/" a heartbeat, "/reline/" a request to start the
// client again; anything else is a reply.
enum class ClientReply { Ack, Heart, Reline, Session };

struct ClientMessage {
  bool valid = false;  // the text split into exactly a head and a body
  ClientReply kind = ClientReply::Session;
  // For a reply: the number after the colon of the last head line that
  // contains "SessionId" and splits at ":" into exactly two parts (blanks
  // around the number allowed; 0 when it is no number or there is no line).
  int session = 0;
  QString body;
};

// The text of one read: the bytes up to the first zero byte, as UTF-8.
QString DecodeClientRead(const QByteArray& bytes);

// Interprets one message. A text that does not split at "\r\n\r\n" into
// exactly two parts (two messages in one read, no blank line, a body that
// itself holds "\r\n\r\n") is not valid.
ClientMessage ParseClientMessage(const QString& text);
